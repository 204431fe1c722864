// Unplug and return: the window shows a port whose device went away as
// closed, and reopens the same device with the same settings when it comes
// back, unless the user has closed the port or chosen anew meanwhile.
#include "PortWindow.h"

#include "ControlIds.h"
#include "platform/Termios2.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>

namespace {

// A device that can be pulled out and plugged in again under one path: a
// symbolic link to a pseudo-terminal, as udev keeps a stable name.
class LinkedDevice {
public:
    explicit LinkedDevice(const QString &link) : m_link(link.toLocal8Bit()) {}
    ~LinkedDevice() { Unplug(); }

    QByteArray path() const { return m_link; }
    PtyDevice &pty() { return *m_pty; }

    bool PlugIn()
    {
        // COM9 is never looked up: the variable the pty sets is unused.
        m_pty.emplace(9);
        return m_pty->IsValid() && ::symlink(m_pty->slavePath().toLocal8Bit().constData(), m_link.constData()) == 0;
    }
    void Unplug()
    {
        ::unlink(m_link.constData());
        m_pty.reset();
    }

private:
    QByteArray m_link;
    std::optional<PtyDevice> m_pty;
};

int CountEntries(const char *folder)
{
    return int(QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// inotify instances this process holds.
int CountWatches()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        count += QFile::symLinkTarget(fds.filePath(name)).contains(QLatin1String("inotify"));
    return count;
}

const QString kUnplugBox = QStringLiteral("WARNING:  WaitCommEvent() Failed with the following error: \nInput/output error\nPort: 1\n");
const QString kUnplugNote = QStringLiteral(
    "设备已断开。设备重新接入后，Vorlan 会用相同的设置自动重新打开它，除非您在此之前点击了“关闭串口”。");

} // namespace

class tst_Reconnect : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<LinkedDevice> d;
    std::unique_ptr<PortWindow> w;

    // COM1 the linked device, open at 19200 with 2 stop bits.
    bool StartOpen()
    {
        d = std::make_unique<LinkedDevice>(m_dir.filePath(QStringLiteral("ttyLinked")));
        w = std::make_unique<PortWindow>();
        w->com1Path = d->path();
        return d->PlugIn() && w->Start() && w->Choose(IDC_BAUD, 6) && w->Choose(IDC_STOP_BITS, 1) && w->boxes.empty()
               && w->Status() == QStringLiteral("状态：COM1 打开，19200,N,8,2");
    }

    bool ShowsClosedAfterUnplug()
    {
        const std::size_t before = w->boxes.size();
        d->Unplug();
        return QTest::qWaitFor([&] { return w->Picture() == QLatin1String("closed") && w->boxes.size() > before; })
               && w->Status() == QStringLiteral("COM1状态：关闭，19200,N,8,2") && w->boxes.size() == before + 1
               && w->boxes.back().text == kUnplugBox && w->boxes.back().informativeText == kUnplugNote
               && !w->dlg().GetPort().IsOpen();
    }

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup()
    {
        w.reset();
        d.reset();
    }

    // Back under the same path: reopened with the settings chosen before,
    // and bytes flow again.
    void unplugAndReturn()
    {
        QVERIFY(StartOpen());
        QVERIFY(ShowsClosedAfterUnplug());
        QCOMPARE(w->boxes.back().picture, QStringLiteral("closed")); // the closed picture, then the box

        QVERIFY(d->PlugIn());
        QTRY_COMPARE(w->Picture(), QStringLiteral("open"));
        QCOMPARE(w->Status(), QStringLiteral("COM1状态：打开，19200,N,8,2"));
        QVERIFY(w->dlg().GetPort().IsOpen());
        std::uint32_t baud = 0;
        QCOMPARE(platform::GetExactBaud(d->pty().master(), &baud), 0);
        QCOMPARE(baud, 19200u);
        termios tio;
        QVERIFY(d->pty().SlaveTermios(&tio));
        QVERIFY(tio.c_cflag & CSTOPB);

        w->Type(IDC_SEND_AREA, QStringLiteral("41 42"));
        w->Click(IDC_MANUAL_SEND);
        QCOMPARE(d->pty().Read(2), QByteArray("AB"));
        // And what the device sends is received again.
        const std::int32_t before = g_nReceived;
        QVERIFY(d->pty().Write("back"));
        QTRY_COMPARE(g_nReceived, before + 4);
        QCOMPARE(w->boxes.size(), std::size_t(1));
    }

    // A recording goes on through a change of the line settings and through
    // an unplug and return: every byte the device sent is in the file.
    void recordingGoesOn()
    {
        QVERIFY(StartOpen());
        const QString path = m_dir.filePath(QStringLiteral("through.log"));
        QVERIFY(w->dlg().StartRecording(path));
        const auto receive = [&](const QByteArray &bytes) {
            const std::int32_t expected = g_nReceived + std::int32_t(bytes.size());
            return d->pty().Write(bytes) && QTest::qWaitFor([&] { return g_nReceived == expected; });
        };
        QVERIFY(receive("one "));
        QVERIFY(ShowsClosedAfterUnplug());
        QVERIFY(d->PlugIn());
        QTRY_COMPARE(w->Picture(), QStringLiteral("open"));
        QVERIFY(receive("two "));
        QVERIFY(w->Choose(IDC_BAUD, 7));
        QCOMPARE(w->Picture(), QStringLiteral("open"));
        QVERIFY(receive("three"));
        QCOMPARE(w->dlg().RecordingPath(), path);
        // The file's own writer gets there soon after.
        const auto recorded = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_COMPARE(recorded(), QByteArray("one two three"));
    }

    // The device comes back while the unplug's box is still up: it is
    // reopened at once with its settings, behind the box, and works.
    void returnWhileBoxIsUp()
    {
        QVERIFY(StartOpen());
        bool inBox = false;
        bool reopened = false;
        bool receives = false;
        QString status;
        w->onBox = [&] {
            if (std::exchange(inBox, true))
                return;
            // A fresh pseudo-terminal runs at 38400 until the port is set up.
            std::uint32_t baud = 0;
            reopened = d->PlugIn() && QTest::qWaitFor(
                           [&] { return platform::GetExactBaud(d->pty().master(), &baud) == 0 && baud == 19200; }, 1000);
            status = w->Status();
            const std::int32_t before = g_nReceived;
            receives = reopened && d->pty().Write("back")
                       && QTest::qWaitFor([&] { return g_nReceived == before + 4; }, 5000);
        };
        d->Unplug();
        QTRY_VERIFY(inBox);
        QVERIFY(reopened);
        QCOMPARE(status, QStringLiteral("COM1状态：打开，19200,N,8,2"));
        QVERIFY(receives);
        QCOMPARE(w->Picture(), QStringLiteral("open"));
        QCOMPARE(w->boxes.size(), std::size_t(1));
        QCOMPARE(w->boxes.back().text, kUnplugBox);
    }

    void userChoiceEndsWait_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::newRow("port closed with its button") << "close";
        QTest::newRow("baud rate chosen") << "list";
    }

    // Whatever the user does to the port while its device is away ends the
    // wait: the device coming back is left alone.
    void userChoiceEndsWait()
    {
        QFETCH(QString, choice);
        QVERIFY(StartOpen());
        const int watchesBefore = CountWatches();
        QVERIFY(ShowsClosedAfterUnplug());
        QCOMPARE(CountWatches(), watchesBefore + 1);
        if (choice == "close") {
            w->Click(IDC_OPEN_CLOSE);
            QCOMPARE(w->Status(), QStringLiteral("串口状态：关闭"));
        } else {
            QVERIFY(w->Choose(IDC_BAUD, 7));
            QCOMPARE(w->boxes.back().text, QStringLiteral("没有成功，请重试"));
        }
        QCOMPARE(CountWatches(), watchesBefore);

        QVERIFY(d->PlugIn());
        // Whatever the device's return would set off is served here.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(w->Picture(), QStringLiteral("closed"));
        QVERIFY(!w->dlg().GetPort().IsOpen());
        QVERIFY(PortIsFree(QString::fromLocal8Bit(d->path())));

        // The user opens it again.
        if (choice == "close")
            w->Click(IDC_OPEN_CLOSE);
        else
            QVERIFY(w->Choose(IDC_BAUD, 6));
        QCOMPARE(w->Picture(), QStringLiteral("open"));
        QVERIFY(w->dlg().GetPort().IsOpen());
    }

    // Many unplugs and returns leave no thread, descriptor or watch behind.
    void repeatedUnplugLeavesNothing()
    {
        QVERIFY(StartOpen());
        const int threads = CountEntries("/proc/self/task");
        const int fds = CountEntries("/proc/self/fd");
        for (int cycle = 0; cycle < 10; ++cycle) {
            QVERIFY2(ShowsClosedAfterUnplug(), qPrintable(QString::number(cycle)));
            QVERIFY(d->PlugIn());
            QTRY_COMPARE(w->Picture(), QStringLiteral("open"));
            QCOMPARE(w->Status(), QStringLiteral("COM1状态：打开，19200,N,8,2"));
        }
        QVERIFY(d->pty().Write("x")); // the port works after the last return
        QTRY_COMPARE(CountEntries("/proc/self/task"), threads);
        QCOMPARE(CountEntries("/proc/self/fd"), fds);
        QCOMPARE(w->boxes.size(), std::size_t(10));
    }
};

QTEST_MAIN(tst_Reconnect)
#include "tst_reconnect.moc"
