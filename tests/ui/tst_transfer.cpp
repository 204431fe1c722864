// File transfer with XMODEM, YMODEM and ZMODEM from the real window, against
// lrzsz on the other end of a pair of pseudo-terminals joined like a cable
// (or with a ser2net port between, COM1 being remote): a file sent and one
// received through the window, a transfer cancelled with the port left
// usable, and the way of sending preset by the command line.
#include "FileBytes.h"
#include "FolderAnswer.h"
#include "PortWindow.h"
#include "PtyBridge.h"
#include "PtyPeer.h"
#include "Ser2net.h"

#include "ControlIds.h"
#include "app/CommandLine.h"
#include "platform/gui/OpenFileDialog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

using transfer::Protocol;

namespace {

// How COM1 reaches the far end: its own pseudo-terminal, or a port of ser2net.
enum class Line { Local, Rfc2217, Tcp };

QByteArray Pattern(qsizetype size) { return RandomBytes(size, 0x2468ace1); }

// The number a counter label shows.
qint64 CountOf(const QString &label)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(\\d+)$")).match(label);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

QString FieldText(PortWindow &w)
{
    return w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text();
}

// The file chooser answers with `path`.
void ChooseFile(PortWindow &w, const QString &path)
{
    platform::SetOpenFileHandler([path](const platform::OpenFileRequest &) { return path; });
    w.Click(IDC_CHOOSE_SEND_FILE);
    platform::SetOpenFileHandler(nullptr);
}

// Every text the file field shows from now on.
QStringList *RecordField(PortWindow &w, QObject *owner)
{
    auto *shown = new QStringList;
    QObject::connect(w.Ctl<QLineEdit>(IDC_SEND_FILE_PATH), &QLineEdit::textChanged, owner,
                     [shown](const QString &text) { shown->append(text); });
    return shown;
}

} // namespace

Q_DECLARE_METATYPE(Line)

class TestTransfer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sendToLrzsz_data();
    void sendToLrzsz();
    void receiveFromSz_data();
    void receiveFromSz();
    void cancel_data();
    void cancel();
    void menuPreset_data();
    void menuPreset();

private:
    // A ser2net for a remote line; false when it cannot run here.
    bool StartServer(Line line)
    {
        if (line == Line::Local)
            return true;
        m_server = std::make_unique<Ser2net>();
        return m_server->Start();
    }

    // Starts the window with COM1 on the line, open: the master the far
    // end's program is to be joined to, or -1.
    int StartOn(PortWindow &w, Line line)
    {
        if (line == Line::Local)
            return w.Start() ? w.device(1).master() : -1;
        const Ser2net::Kind kind = line == Line::Tcp ? Ser2net::Tcp : Ser2net::Rfc2217;
        w.com1Path = QByteArray(line == Line::Tcp ? "tcp" : "rfc2217") + "://127.0.0.1:"
                     + QByteArray::number(m_server->port(kind));
        // The window is up at once; the connection follows.
        const bool open = w.Start() && QTest::qWaitFor([&w] {
                              return w.Picture() == QLatin1String("open") || !w.boxes.empty();
                          }) && w.boxes.empty();
        return open ? m_server->master(kind) : -1;
    }

    // The save folder (1027) becomes `folder`.
    static void ChooseSaveFolder(PortWindow &w, const QString &folder)
    {
        FolderAnswer chooser;
        chooser.Answer(folder);
        w.Click(IDC_CHOOSE_SAVE_PATH);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QStringList> m_shown;
    std::unique_ptr<Ser2net> m_server;
};

void TestTransfer::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("sz")).isEmpty())
        QSKIP("lrzsz is not installed (tools/install-deps installs it)");
}

void TestTransfer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char *folder : {"from", "peer", "save"})
        QVERIFY(QDir(m_dir->path()).mkpath(QString::fromLatin1(folder)));
}

void TestTransfer::cleanup()
{
    m_shown.reset();
    m_server.reset();
    m_dir.reset();
}

void TestTransfer::sendToLrzsz_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<QStringList>("receiver");
    QTest::addColumn<QString>("shown"); // the progress as the field shows it
    QTest::addColumn<Line>("line");
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("ymodem to rb") << Protocol::Ymodem << QStringList{"rb", "-q", "-b"}
                                  << "^YMODEM 发送 fw\\.bin \\d+%  \\d+ KB/s$" << Line::Local << qsizetype(300001);
    QTest::newRow("zmodem to rz") << Protocol::Zmodem << QStringList{"rz", "-q", "-b"}
                                  << "^ZMODEM 发送 fw\\.bin \\d+%  \\d+ KB/s$" << Line::Local << qsizetype(300001);
    // COM1 remote: the file's 0xFF bytes go doubled to ser2net. rb empties
    // its output queue as it exits, and on a pseudo-terminal the end block's
    // ACK may go with it: the window then waits out two short answer times.
    QTest::newRow("ymodem to rb, rfc2217")
        << Protocol::Ymodem << QStringList{"rb", "-q", "-b"} << "^YMODEM 发送 fw\\.bin \\d+%  \\d+ KB/s$"
        << Line::Rfc2217 << qsizetype(100000);
}

void TestTransfer::sendToLrzsz()
{
    QFETCH(Protocol, protocol);
    QFETCH(QStringList, receiver);
    QFETCH(QString, shown);
    QFETCH(Line, line);
    QFETCH(qsizetype, size);
    if (!StartServer(line))
        QSKIP("ser2net is not installed or would not start");
    const QByteArray data = Pattern(size);
    const QString path = m_dir->filePath(QStringLiteral("from/fw.bin"));
    QVERIFY(WriteFile(path, data));

    PortWindow w;
    w.startOptions.protocol = protocol;
    const int master = StartOn(w, line);
    QVERIFY(master >= 0);
    ChooseFile(w, path);
    m_shown.reset(RecordField(w, this));
    PtyPeer peer(receiver, m_dir->filePath(QStringLiteral("peer")));
    QVERIFY(peer.IsValid());
    PtyBridge bridge(master, peer.master());

    w.Click(IDC_SEND_FILE);
    QTRY_COMPARE_WITH_TIMEOUT(FieldText(w), QStringLiteral("发送完毕!"), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!peer.IsRunning(), 10000);
    QCOMPARE(peer.exitCode(), 0);
    QCOMPARE(ReadFileBytes(QFile::encodeName(m_dir->filePath(QStringLiteral("peer/fw.bin")))), data);
    QCOMPARE(CountOf(w.SendCount()), qint64(data.size()));
    QVERIFY2(!m_shown->filter(QRegularExpression(shown)).isEmpty(), qPrintable(m_shown->join(u'|')));
    QVERIFY(w.boxes.empty());
    // The path again after a while, and the controls back.
    QTRY_COMPARE_WITH_TIMEOUT(FieldText(w), path, 10000);
    QVERIFY(w.Ctl(IDC_SEND_FILE)->isEnabled());
    QCOMPARE(w.Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), QStringLiteral("关闭串口"));
}

void TestTransfer::receiveFromSz_data()
{
    QTest::addColumn<Line>("line");
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("local") << Line::Local << qsizetype(500003);
    // COM1 remote; over RFC 2217 every 0xFF of the file comes doubled.
    QTest::newRow("raw tcp") << Line::Tcp << qsizetype(100000);
    QTest::newRow("rfc2217") << Line::Rfc2217 << qsizetype(100000);
}

void TestTransfer::receiveFromSz()
{
    // Received by itself when sz starts, into the save folder, where a file
    // of that name is kept; the transfer's bytes are recorded, neither shown
    // nor counted as received data.
    QFETCH(Line, line);
    QFETCH(qsizetype, size);
    if (!StartServer(line))
        QSKIP("ser2net is not installed or would not start");
    const QByteArray data = Pattern(size);
    QVERIFY(WriteFile(m_dir->filePath(QStringLiteral("from/data.bin")), data));
    const QString save = m_dir->filePath(QStringLiteral("save"));
    QVERIFY(WriteFile(save + QStringLiteral("/data.bin"), "older"));

    PortWindow w;
    w.startOptions.zmodemAuto = true;
    const int master = StartOn(w, line);
    QVERIFY(master >= 0);
    ChooseSaveFolder(w, save);
    const QString log = m_dir->filePath(QStringLiteral("session.log"));
    QVERIFY(w.dlg().StartRecording(log));
    PtyPeer peer({"sz", "-q", "-b", "data.bin"}, m_dir->filePath(QStringLiteral("from")));
    QVERIFY(peer.IsValid());
    PtyBridge bridge(master, peer.master());

    QTRY_COMPARE_WITH_TIMEOUT(FieldText(w), QStringLiteral("接收完毕: data.bin.1"), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!peer.IsRunning(), 10000);
    QCOMPARE(peer.exitCode(), 0);
    QCOMPARE(ReadFileBytes(QFile::encodeName(save + QStringLiteral("/data.bin.1"))), data);
    QCOMPARE(ReadFileBytes(QFile::encodeName(save + QStringLiteral("/data.bin"))), QByteArray("older"));
    const qint64 received = CountOf(w.Ctl<QLabel>(IDC_RECEIVE_COUNT)->text());
    // The file, and what sz said before its header ("rz\r").
    QVERIFY2(received >= data.size() && received < data.size() + 64, qPrintable(QString::number(received)));
    QVERIFY(w.Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA)->toPlainText().size() < 200);
    w.dlg().StopRecording();
    QVERIFY(QFileInfo(log).size() > data.size());
    QVERIFY(w.boxes.empty());
}

void TestTransfer::cancel_data()
{
    QTest::addColumn<bool>("sending");
    QTest::addColumn<bool>("escape"); // else 停止
    QTest::newRow("send, 停止") << true << false;
    QTest::newRow("receive, Escape") << false << true;
}

void TestTransfer::cancel()
{
    QFETCH(bool, sending);
    QFETCH(bool, escape);
    const QByteArray data = Pattern(32 << 20);
    QVERIFY(WriteFile(m_dir->filePath(QStringLiteral("from/big.bin")), data));
    const QString save = m_dir->filePath(QStringLiteral("save"));

    PortWindow w;
    w.startOptions.protocol = Protocol::Ymodem;
    w.startOptions.zmodemAuto = !sending;
    QVERIFY(w.Start());
    ChooseSaveFolder(w, save);
    ChooseFile(w, m_dir->filePath(QStringLiteral("from/big.bin")));
    m_shown.reset(RecordField(w, this));
    {
        PtyPeer peer(sending ? QStringList{"rb", "-q", "-b"} : QStringList{"sz", "-q", "-b", "big.bin"},
                     m_dir->filePath(sending ? QStringLiteral("peer") : QStringLiteral("from")));
        QVERIFY(peer.IsValid());
        PtyBridge bridge(w.device(1).master(), peer.master());
        if (sending)
            w.Click(IDC_SEND_FILE);
        // Under way: some of the file is across.
        const QRegularExpression underWay(QStringLiteral(" [1-9]\\d*%"));
        QTRY_VERIFY_WITH_TIMEOUT(underWay.match(FieldText(w)).hasMatch(), 60000);
        QCOMPARE(w.Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), QStringLiteral("停止"));
        if (escape)
            QTest::keyClick(w.Ctl(IDC_RECEIVE_AREA), Qt::Key_Escape);
        else
            w.Click(IDC_OPEN_CLOSE);
        QTRY_VERIFY2_WITH_TIMEOUT(m_shown->contains(QStringLiteral("传输已取消")), qPrintable(m_shown->join(u'|')),
                                  10000);
        // The other side hears of it and gives up.
        QTRY_VERIFY_WITH_TIMEOUT(!peer.IsRunning(), 30000);
        QVERIFY(peer.exitCode() != 0);
    }
    // Nothing half-received is left, and the port is open and takes bytes.
    QVERIFY(w.dlg().isVisible());
    QCOMPARE(QDir(save).entryList(QDir::Files | QDir::Hidden), QStringList{});
    QCOMPARE(w.Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), QStringLiteral("关闭串口"));
    QCOMPARE(w.Picture(), QStringLiteral("open"));
    QVERIFY(w.Ctl(IDC_SEND_FILE)->isEnabled());
    QVERIFY(w.boxes.empty());
    // What was still on its way when the transfer ended comes as received
    // data; then ours, shown in hex.
    QVERIFY(w.device(1).Write("VORLAN-OK"));
    QTRY_VERIFY_WITH_TIMEOUT(w.Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA)->toPlainText().contains(
                                 QStringLiteral("56 4F 52 4C 41 4E 2D 4F 4B")),
                             10000);
}

void TestTransfer::menuPreset_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<bool>("zmodemAuto");
    QTest::newRow("none") << QStringList{} << "原始数据" << false;
    QTest::newRow("xmodem") << QStringList{"--protocol", "xmodem"} << "XMODEM" << false;
    QTest::newRow("xmodem-1k") << QStringList{"--protocol=xmodem-1k"} << "XMODEM-1K" << false;
    QTest::newRow("ymodem") << QStringList{"--protocol", "ymodem"} << "YMODEM" << false;
    QTest::newRow("zmodem, auto") << QStringList{"--protocol", "zmodem", "--zmodem-auto"} << "ZMODEM" << true;
}

void TestTransfer::menuPreset()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, ticked);
    QFETCH(bool, zmodemAuto);
    const app::CommandLine command = app::ParseCommandLine(QStringList{QStringLiteral("Vorlan")} + arguments);
    QVERIFY(command.start);
    PortWindow w;
    w.startOptions = command.options;
    QVERIFY(w.Start());
    // Both the field and its button offer the choice, ticked as given.
    for (const int id : {IDC_SEND_FILE_PATH, IDC_SEND_FILE}) {
        QMenu *menu = w.ContextMenu(id);
        QVERIFY(menu);
        for (const char *name : {"原始数据", "XMODEM", "XMODEM-1K", "YMODEM", "ZMODEM"}) {
            QAction *item = PortWindow::MenuItem(menu, QStringLiteral("发送方式/") + QString::fromUtf8(name));
            QVERIFY2(item && item->isCheckable(), name);
            QCOMPARE(item->isChecked(), ticked == QString::fromUtf8(name));
        }
        menu->close();
    }
    QMenu *menu = w.ContextMenu(IDC_RECEIVE_AREA);
    QVERIFY(menu);
    QAction *autoReceive = PortWindow::MenuItem(menu, QStringLiteral("自动接收 ZMODEM"));
    QVERIFY(autoReceive && autoReceive->isCheckable());
    QCOMPARE(autoReceive->isChecked(), zmodemAuto);
    QVERIFY(PortWindow::MenuItem(menu, QStringLiteral("接收文件/YMODEM")));
    menu->close();
}

QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
