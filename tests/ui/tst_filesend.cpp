// File sending from the real window: a file goes out whole and is counted,
// field 1031 and the buttons go through their three states, and a send that
// is stopped or cut short never reads as finished.
#include "PortWindow.h"

#include "ControlIds.h"
#include "platform/gui/OpenFileDialog.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <climits>
#include <poll.h>
#include <thread>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

class TestFileSend : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fileGoesOutWhole_data();
    void fileGoesOutWhole();
    void nothingToSend_data();
    void nothingToSend();
    void onlyRegularFilesAreSent_data();
    void onlyRegularFilesAreSent();
    void fileOver2GBGoesOut();
    void chooserOffersTextFirst();
    void autoSendKeepsFileBuffer();
    void stoppedSendIsNotFinished_data();
    void stoppedSendIsNotFinished();
    void closingTheWindowDuringASend();
    void longSendShowsProgress();
    void fileChangedDuringTheSend_data();
    void fileChangedDuringTheSend();
    void echoedFileIsCounted();
    void laterChoiceWins();
    void clearDuringSendShowsPath_data();
    void clearDuringSendShowsPath();

private:
    // A file of `size` bytes, no two neighbours alike.
    QString MakeFile(qsizetype size, QByteArray *content = nullptr)
    {
        QByteArray bytes(size, 0);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i * 31 + 7);
        const QString path = m_dir->filePath(QStringLiteral("f%1.bin").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
            return {};
        if (content)
            *content = bytes;
        return path;
    }
    // The file chooser answers with `path`.
    void Choose(PortWindow &w, const QString &path)
    {
        platform::SetOpenFileHandler([path](const platform::OpenFileRequest &) { return path; });
        w.Click(IDC_CHOOSE_SEND_FILE);
        platform::SetOpenFileHandler(nullptr);
    }
    static bool SendControlsEnabled(PortWindow &w)
    {
        return w.Ctl(IDC_MANUAL_SEND)->isEnabled() && w.Ctl(IDC_AUTO_SEND)->isEnabled()
               && w.Ctl(IDC_SEND_FILE)->isEnabled();
    }
    static bool SendControlsDisabled(PortWindow &w)
    {
        return !w.Ctl(IDC_MANUAL_SEND)->isEnabled() && !w.Ctl(IDC_AUTO_SEND)->isEnabled()
               && !w.Ctl(IDC_SEND_FILE)->isEnabled();
    }
    // The device has bytes of the write waiting: the send is under way.
    static bool WriteUnderWay(PortWindow &w)
    {
        return QTest::qWaitFor([&] {
            int queued = 0;
            return ::ioctl(w.device(1).master(), FIONREAD, &queued) == 0 && queued > 0;
        });
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    int m_files = 0;
};

void TestFileSend::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileSend::cleanup()
{
    platform::SetOpenFileHandler(nullptr);
    m_dir.reset();
}

void TestFileSend::fileGoesOutWhole_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("closedByUser");
    QTest::newRow("1000 bytes") << 1000 << false;
    QTest::newRow("3 bytes, less than the engine's four") << 3 << false;
    QTest::newRow("the port closed by the user first") << 1000 << true;
}

// The file arrives exactly; "正在发送......" with the controls greyed, then
// "发送完毕!" and the count, and three seconds later the path, the controls and
// a 512-byte send buffer again.
void TestFileSend::fileGoesOutWhole()
{
    QFETCH(int, size);
    QFETCH(bool, closedByUser);
    PortWindow w;
    QVERIFY(w.Start());
    QByteArray content;
    const QString path = MakeFile(size, &content);
    Choose(w, path);
    QCOMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), path);
    if (closedByUser) {
        w.Click(IDC_OPEN_CLOSE);
        QCOMPARE(w.Status(), QStringLiteral("串口状态：关闭"));
    }

    w.Click(IDC_SEND_FILE);
    QCOMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), QStringLiteral("正在发送......"));
    QVERIFY(SendControlsDisabled(w));
    QVERIFY(w.Ctl(IDC_CHOOSE_SEND_FILE)->isEnabled());
    QCOMPARE(w.Status(), QStringLiteral("COM1状态：打开，9600,N,8,1"));
    QCOMPARE(w.dlg().GetPort().GetSendBufferSize(), size);
    QCOMPARE(w.Received(1, size), content);
    QTRY_COMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), QStringLiteral("发送完毕!"));
    QCOMPARE(w.SendCount(), QStringLiteral("发送计数：%1").arg(size));
    QVERIFY(SendControlsDisabled(w));
    if (closedByUser)
        QCOMPARE(w.Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), QStringLiteral("打开串口")); // not this part's business

    QTRY_VERIFY_WITH_TIMEOUT(SendControlsEnabled(w), 6000);
    QCOMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), path);
    QCOMPARE(w.Status(), QStringLiteral("COM1状态： 打开，9600,N,8,1"));
    QCOMPARE(w.dlg().GetPort().GetSendBufferSize(), 512);
    QCOMPARE(w.Picture(), QStringLiteral("open"));
    QCOMPARE(w.BoxTexts(), QStringList());
}

void TestFileSend::nothingToSend_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("no file chosen") << "none" << QStringList{QStringLiteral("您没有选择要发送的文件或文件打开失败!")};
    QTest::newRow("a file that is gone") << "gone" << QStringList{QStringLiteral("您没有选择要发送的文件或文件打开失败!")};
    QTest::newRow("an empty file") << "empty" << QStringList{};
}

// Nothing goes out, the port and the controls stay as they were.
void TestFileSend::nothingToSend()
{
    QFETCH(QString, what);
    PortWindow w;
    QVERIFY(w.Start());
    if (what == "gone") {
        const QString path = MakeFile(10);
        Choose(w, path);
        QFile::remove(path);
    } else if (what == "empty") {
        Choose(w, MakeFile(0));
    }
    w.Click(IDC_SEND_FILE);
    QTEST(w.BoxTexts(), "boxes");
    QVERIFY(SendControlsEnabled(w));
    QCOMPARE(w.SendCount(), QStringLiteral("发送计数：0"));
    QCOMPARE(w.Drain(1, 100), QByteArray());
}

void TestFileSend::onlyRegularFilesAreSent_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a named pipe") << "pipe" << QStringLiteral(" 是命名管道，不是普通文件。");
    QTest::newRow("a socket") << "socket" << QStringLiteral(" 是套接字，不是普通文件。");
    QTest::newRow("a folder") << "folder" << QStringLiteral(" 是文件夹，不是普通文件。");
    QTest::newRow("a device") << "device" << QStringLiteral(" 是设备，不是普通文件。");
}

// Chosen with "所有文件(*)", anything but a regular file is refused with the
// box and why beneath it; the window never waits on it (a named pipe opened
// to be read waits for a writer) and nothing goes out.
void TestFileSend::onlyRegularFilesAreSent()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    PortWindow w;
    QVERIFY(w.Start());
    QString path;
    int socket = -1;
    const auto closeSocket = qScopeGuard([&] {
        if (socket >= 0)
            ::close(socket);
    });
    if (what == "pipe") {
        path = m_dir->filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (what == "socket") {
        path = m_dir->filePath(QStringLiteral("socket"));
        socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
        QCOMPARE(::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    } else if (what == "folder") {
        path = m_dir->path();
    } else {
        path = QStringLiteral("/dev/null");
    }
    Choose(w, path);
    const QString status = w.Status();

    // Whoever opens the pipe to read is given a writer at once, so that a
    // window waiting in that open goes on, and is found out.
    std::atomic<bool> clicked{false};
    std::atomic<bool> openedToRead{false};
    std::thread writer([&, name = QFile::encodeName(path)] {
        while (what == "pipe" && !clicked.load()) {
            // Fails (ENXIO) while nobody has the pipe open to read.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                openedToRead = true;
                ::close(fd);
                return;
            }
            ::poll(nullptr, 0, 5);
        }
    });
    w.Click(IDC_SEND_FILE);
    clicked = true;
    writer.join();

    QVERIFY(!openedToRead.load());
    QCOMPARE(w.BoxTexts(), QStringList{QStringLiteral("您没有选择要发送的文件或文件打开失败!")});
    QCOMPARE(w.boxes.front().informativeText, path + reason + QStringLiteral("只能发送普通文件。"));
    QVERIFY(SendControlsEnabled(w));
    QCOMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), path);
    QCOMPARE(w.Status(), status);
    QCOMPARE(w.SendCount(), QStringLiteral("发送计数：0"));
    QCOMPARE(w.Drain(1, 100), QByteArray());
}

// A file over 2 GB goes out like any other, as the line takes it, its
// progress counted against its whole length; the engine is told the largest
// send-buffer size an int holds.
void TestFileSend::fileOver2GBGoesOut()
{
    PortWindow w;
    QVERIFY(w.Start());
    const QString path = MakeFile(0);
    QVERIFY(QFile(path).resize(3LL << 30)); // sparse: no disk taken, read as zeros
    Choose(w, path);
    w.Click(IDC_SEND_FILE);
    QCOMPARE(w.BoxTexts(), QStringList());
    QCOMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), QStringLiteral("正在发送......"));
    QVERIFY(SendControlsDisabled(w));
    QCOMPARE(w.dlg().GetPort().GetSendBufferSize(), INT_MAX);

    const QByteArray got = w.Received(1, 4 << 20, 20000);
    QVERIFY(got.size() >= 4 << 20);
    QCOMPARE(got.count('\0'), got.size());
    QTRY_VERIFY(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->toolTip().contains(QStringLiteral(" / 3221225472 字节")));

    // Not waited for to the end: closing the port ends it, as any send.
    w.Click(IDC_OPEN_CLOSE);
    QTRY_VERIFY(SendControlsEnabled(w));
    QCOMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), path);
    QCOMPARE(w.BoxTexts(), QStringList());
}

// The chooser starts in the save folder and offers text files first.
void TestFileSend::chooserOffersTextFirst()
{
    PortWindow w;
    QVERIFY(w.Start());
    platform::OpenFileRequest asked;
    platform::SetOpenFileHandler([&](const platform::OpenFileRequest &request) {
        asked = request;
        return QString(); // cancelled
    });
    const QString before = w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text();
    w.Click(IDC_CHOOSE_SEND_FILE);
    QCOMPARE(asked.directory, QDir::homePath() + QStringLiteral("/SerialData"));
    QCOMPARE(asked.filters, (QStringList{QStringLiteral("文本文件(*.txt)"), QStringLiteral("所有文件(*)")}));
    QCOMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), before);
}

// Periodic sending ticked before a file send is greyed meanwhile, hands
// nothing to the engine during it (the file arrives whole), and after it the
// engine keeps the file-sized buffer and the status line is left alone.
void TestFileSend::autoSendKeepsFileBuffer()
{
    PortWindow w;
    QVERIFY(w.Start());
    w.Type(IDC_SEND_AREA, QStringLiteral("AA"));
    w.TypePeriod(QStringLiteral("10"));
    w.ClickCheckBox(IDC_AUTO_SEND);
    QVERIFY(w.Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
    QByteArray content;
    const QString path = MakeFile(200000, &content);
    Choose(w, path);
    w.Click(IDC_SEND_FILE);
    QVERIFY(!w.Ctl(IDC_AUTO_SEND)->isEnabled());
    // Ticks before the send, then the file whole, then perhaps ticks again.
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += w.Drain(1, 1)).contains(content), 10000);
    const QByteArray before = got.left(got.indexOf(content));
    QCOMPARE(before, QByteArray(before.size(), char(0xAA)));
    QTRY_VERIFY_WITH_TIMEOUT(w.Ctl(IDC_AUTO_SEND)->isEnabled(), 8000);
    QCOMPARE(w.dlg().GetPort().GetSendBufferSize(), int(content.size()));
    QCOMPARE(w.Status(), QStringLiteral("COM1状态：打开，9600,N,8,1"));
    w.ClickCheckBox(IDC_AUTO_SEND);
}

void TestFileSend::stoppedSendIsNotFinished_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("port closed with its button") << "close";
    QTest::newRow("a list change") << "list";
    QTest::newRow("the device unplugged") << "unplug";
}

// A send to a device that does not read, ended before the file is out: the
// controls and the path come back at once, the field never says "发送完毕!".
void TestFileSend::stoppedSendIsNotFinished()
{
    QFETCH(QString, how);
    PortWindow w;
    QVERIFY(w.Start());
    Choose(w, MakeFile(1 << 20));
    const QString path = w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text();
    w.Click(IDC_SEND_FILE);
    QVERIFY(WriteUnderWay(w));
    QTRY_VERIFY(!w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->toolTip().isEmpty()); // the progress shows

    QStringList expectedBoxes;
    if (how == "close") {
        w.Click(IDC_OPEN_CLOSE);
    } else if (how == "list") {
        QVERIFY(w.Choose(IDC_BAUD, 6)); // 19200
    } else {
        w.device(1).CloseMaster();
        // One event, one box: the engine's, saying why the port closed.
        expectedBoxes << QStringLiteral("WARNING:  WaitCommEvent() Failed with the following error: \nInput/output error\nPort: 1\n");
    }
    QTRY_VERIFY(SendControlsEnabled(w));
    QCOMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), path);
    QVERIFY(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->toolTip().isEmpty());
    QTRY_COMPARE(w.BoxTexts(), expectedBoxes);
    // What went out before the unplug is counted.
    if (how == "unplug")
        QVERIFY(w.SendCount() != QStringLiteral("发送计数：0"));
    // The writing thread is done with the port (a list change waits for it):
    // whatever it could still hand over is waiting now. No late "发送完毕!".
    if (how != "list")
        QTRY_VERIFY(!w.dlg().GetPort().IsOpen());
    QCoreApplication::processEvents();
    QCOMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), path);
}

// Closing the window while a file waits for a device that never reads ends
// the program's part at once: the port is let go, and nothing hangs.
void TestFileSend::closingTheWindowDuringASend()
{
    auto w = std::make_unique<PortWindow>();
    QVERIFY(w->Start());
    Choose(*w, MakeFile(1 << 20));
    w->Click(IDC_SEND_FILE);
    QVERIFY(WriteUnderWay(*w));
    w->Click(IDC_EXIT); // Exit
    // The program lets go of its port at once, though the file never went out.
    QTRY_VERIFY(PortIsFree(w->device(1).slavePath()));
    w.reset(); // destroys the window and its engine
}

// A send that takes its time fills field 1031 as it goes, with the figures in
// its tooltip, and still ends as finished once the device has it all.
void TestFileSend::longSendShowsProgress()
{
    PortWindow w;
    QVERIFY(w.Start());
    QByteArray content;
    Choose(w, MakeFile(1 << 20, &content));
    w.Click(IDC_SEND_FILE);
    QVERIFY(WriteUnderWay(w));
    QTRY_VERIFY(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->toolTip().startsWith(QStringLiteral("已发送 ")));
    QVERIFY(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->toolTip().contains(QStringLiteral(" / 1048576 字节")));
    QVERIFY(!w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->styleSheet().isEmpty());
    QCOMPARE(w.Received(1, content.size(), 20000), content);
    QTRY_COMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), QStringLiteral("发送完毕!"));
    QVERIFY(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->toolTip().isEmpty());
    QCOMPARE(w.SendCount(), QStringLiteral("发送计数：1048576"));
    QCOMPARE(w.BoxTexts(), QStringList());
}

void TestFileSend::fileChangedDuringTheSend_data()
{
    QTest::addColumn<bool>("grown");
    QTest::newRow("grown") << true;
    QTest::newRow("shrunk to nothing") << false;
}

// The file is read as the line takes it: bytes added during the send do not
// go out, and a file cut short goes out as far as it still went; either way
// the send ends as finished and counts what went out.
void TestFileSend::fileChangedDuringTheSend()
{
    QFETCH(bool, grown);
    PortWindow w;
    QVERIFY(w.Start());
    QByteArray content;
    const QString path = MakeFile(1 << 20, &content);
    Choose(w, path);
    w.Click(IDC_SEND_FILE);
    QVERIFY(WriteUnderWay(w));
    QFile file(path);
    if (grown)
        QVERIFY(file.open(QIODevice::Append) && file.write(QByteArray(1000, 'x')) == 1000);
    else
        QVERIFY(file.resize(0));
    file.close();

    QByteArray got;
    const auto drainedUntilFinished = [&] {
        got += w.Drain(1, 1);
        return w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text() == QStringLiteral("发送完毕!");
    };
    QTRY_VERIFY_WITH_TIMEOUT(drainedUntilFinished(), 20000);
    got += w.Drain(1, 100); // what the driver still held
    if (grown)
        QVERIFY(got == content);
    else
        QVERIFY(got.size() < content.size() && got == content.left(got.size()));
    QCOMPARE(w.SendCount(), QStringLiteral("发送计数：%1").arg(got.size()));
    QCOMPARE(w.BoxTexts(), QStringList());
}

// A device that echoes what it gets: while the file goes out, every echoed
// byte comes back and is counted, and the send still ends as finished.
void TestFileSend::echoedFileIsCounted()
{
    PortWindow w;
    QVERIFY(w.Start());
    std::atomic<bool> stop{false};
    std::thread echo([&, master = w.device(1).master()] {
        char buffer[4096];
        while (!stop.load()) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                for (ssize_t done = 0; done < n && !stop.load();) {
                    const ssize_t m = ::write(master, buffer + done, size_t(n - done));
                    if (m > 0)
                        done += m;
                    else
                        QThread::usleep(200);
                }
            } else {
                pollfd pfd{master, POLLIN, 0};
                ::poll(&pfd, 1, 5);
            }
        }
    });
    const auto joiner = qScopeGuard([&] {
        stop = true;
        echo.join();
    });
    Choose(w, MakeFile(1 << 20));
    w.Click(IDC_SEND_FILE);
    // The echo keeps clearing the receive area, which puts the path back
    // over "发送完毕!": the count tells that the send has ended.
    QTRY_COMPARE_WITH_TIMEOUT(w.SendCount(), QStringLiteral("发送计数：1048576"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(w.Ctl<QLabel>(IDC_RECEIVE_COUNT)->text(), QStringLiteral("接收计数：:1048576"), 30000);
    QCOMPARE(g_nReceived, 1 << 20);
}

// Clearing the receive area during a send, by its button or by auto-clear,
// writes the path into field 1031 at once, over "正在发送......".
void TestFileSend::clearDuringSendShowsPath_data()
{
    QTest::addColumn<bool>("autoClear");
    QTest::newRow("清空接收") << false;
    QTest::newRow("auto-clear") << true;
}

void TestFileSend::clearDuringSendShowsPath()
{
    QFETCH(bool, autoClear);
    PortWindow w;
    QVERIFY(w.Start());
    const QString path = MakeFile(1 << 20);
    Choose(w, path);
    w.Click(IDC_SEND_FILE);
    QVERIFY(WriteUnderWay(w)); // the device reads nothing: the send stays under way
    QCOMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), QStringLiteral("正在发送......"));
    if (autoClear)
        QVERIFY(w.device(1).Write(QByteArray(2000, 'A')));
    else
        w.Click(IDC_CLEAR_RECEIVE);
    QTRY_COMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), path);
    if (autoClear) {
        QTRY_COMPARE(g_nReceived, 2000);
        QVERIFY(w.dlg().ReceivedText().size() < 2000 * 3);
    }
    QVERIFY(SendControlsDisabled(w));
}

// A file chosen while a send is under way is the one shown after it.
void TestFileSend::laterChoiceWins()
{
    PortWindow w;
    QVERIFY(w.Start());
    Choose(w, MakeFile(1000));
    w.Click(IDC_SEND_FILE);
    const QString later = MakeFile(5);
    Choose(w, later);
    // Shown at once, over the send's state.
    QCOMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), later);
    QTRY_VERIFY_WITH_TIMEOUT(SendControlsEnabled(w), 6000);
    QCOMPARE(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), later);
}

QTEST_MAIN(TestFileSend)
#include "tst_filesend.moc"
