// A remote port as COM1: the window works a serial port served by ser2net,
// over RFC 2217 and over raw TCP, as it works a local one.
#include "PortWindow.h"
#include "LoopbackPorts.h"
#include "Ser2net.h"

#include "ControlIds.h"
#include "platform/remote/RemoteDevice.h"
#include "platform/SystemError.h"

#include <QElapsedTimer>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTest>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>

#include <memory>
#include <utility>

namespace {

QByteArray Address(const char *scheme, quint16 port)
{
    return QByteArray(scheme) + "://127.0.0.1:" + QByteArray::number(port);
}

QByteArray AllBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

QString Hex(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes)
        text += QString::asprintf("%02X ", unsigned(static_cast<unsigned char>(c)));
    return text;
}

// What the device behind a server's port receives until count bytes have
// come, the window's events served meanwhile (its timer ticks among them).
QByteArray ReadServing(int master, qsizetype count)
{
    QByteArray out;
    (void)QTest::qWaitFor([&] {
        char buffer[256];
        ssize_t n;
        while (out.size() < count && (n = ::read(master, buffer, size_t(count - out.size()))) > 0)
            out.append(buffer, n);
        return out.size() >= count;
    });
    return out;
}

// Counts the timer events an object is sent.
class TimerTicks : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

} // namespace

class tst_Remote : public QObject {
    Q_OBJECT

    std::unique_ptr<Ser2net> s;
    std::unique_ptr<PortWindow> w;

    bool StartOn(Ser2net::Kind kind)
    {
        w = std::make_unique<PortWindow>();
        w->com1Path = Address(kind == Ser2net::Tcp ? "tcp" : "rfc2217", s->port(kind));
        // The window is up at once; the connection follows.
        return w->Start() && QTest::qWaitFor([this] { return w->Picture() == QLatin1String("open") || !w->boxes.empty(); })
               && w->boxes.empty() && w->Picture() == QLatin1String("open");
    }

    // COM2 becomes the address, and is chosen in the port list with COM1
    // open on ser2net.
    bool ChooseCom2(const QByteArray &address)
    {
        if (!StartOn(Ser2net::Rfc2217))
            return false;
        qputenv("VORLAN_COM2", address);
        return w->Choose(IDC_PORT, 1);
    }

    static QString Connecting(int com, quint16 port)
    {
        return QStringLiteral("COM%1状态：正在连接 127.0.0.1:%2…").arg(com).arg(port);
    }

private slots:
    void init()
    {
        s = std::make_unique<Ser2net>();
        if (!s->Start())
            QSKIP("ser2net is not installed or would not start");
    }
    void cleanup()
    {
        w.reset();
        s.reset();
    }

    void allBytesBothWays_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("rfc2217") << int(Ser2net::Rfc2217);
        QTest::newRow("raw tcp") << int(Ser2net::Tcp);
    }

    // Every byte value, 0xFF among them, goes out and comes in exactly.
    void allBytesBothWays()
    {
        QFETCH(int, kind);
        QVERIFY(StartOn(Ser2net::Kind(kind)));
        const int master = s->master(Ser2net::Kind(kind));
        const QByteArray all = AllBytes();

        QVERIFY(w->Ctl<QCheckBox>(IDC_HEX_SEND)->isChecked());
        w->Type(IDC_SEND_AREA, Hex(all).trimmed());
        w->Click(IDC_MANUAL_SEND);
        QCOMPARE(Ser2net::Read(master, all.size()), all);

        w->Ctl<QCheckBox>(IDC_HEX_DISPLAY)->setChecked(true);
        QVERIFY(Ser2net::Write(master, all));
        QTRY_COMPARE(w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA)->toPlainText(), Hex(all));
        QCOMPARE(g_nReceived, 256);
        QVERIFY(w->boxes.empty());
    }

    // The server going away mid-stream is an unplug: one box, the port shown
    // closed; once it serves again the port is reconnected with its settings.
    void serverStoppedAndRestarted()
    {
        QVERIFY(StartOn(Ser2net::Rfc2217));
        QVERIFY(w->Choose(IDC_BAUD, 6));
        const int master = s->master(Ser2net::Rfc2217);
        const QByteArray chunk(4096, 'x');
        QVERIFY(QTest::qWaitFor([&] {
            if (::write(master, chunk.constData(), std::size_t(chunk.size())) < 0 && errno != EAGAIN)
                return false;
            return g_nReceived >= 64 * 1024;
        }));
        s->Stop();
        QTRY_COMPARE(w->Picture(), QStringLiteral("closed"));
        QTRY_COMPARE(w->boxes.size(), std::size_t(1));
        QCOMPARE(w->boxes.back().text,
                 QStringLiteral("WARNING:  WaitCommEvent() Failed with the following error: \nInput/output error\nPort: 1\n"));
        QVERIFY(w->boxes.back().informativeText.startsWith(
            QStringLiteral("与 127.0.0.1:%1 的连接已断开。").arg(s->port(Ser2net::Rfc2217))));
        QCOMPARE(w->Status(), QStringLiteral("COM1状态：正在重新连接…"));

        QVERIFY(s->Start());
        QTRY_COMPARE_WITH_TIMEOUT(w->Picture(), QStringLiteral("open"), 15000);
        QCOMPARE(w->Status(), QStringLiteral("COM1状态：打开，19200,N,8,1"));
        termios tio{};
        QCOMPARE(::tcgetattr(master, &tio), 0);
        QCOMPARE(::cfgetospeed(&tio), speed_t(B19200));
        const std::int32_t before = g_nReceived;
        QVERIFY(Ser2net::Write(master, "back"));
        QTRY_COMPARE(g_nReceived, before + 4);
        QCOMPARE(w->boxes.size(), std::size_t(1));
    }

    void serverBackWhileBoxIsUp_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("rfc2217") << int(Ser2net::Rfc2217);
        QTest::newRow("raw tcp") << int(Ser2net::Tcp);
    }

    // The server goes away and comes back while the box about it is still
    // up (nobody at the desk): the port is reconnected behind the box, and
    // what the device sends is received, before the box is answered.
    void serverBackWhileBoxIsUp()
    {
        QFETCH(int, kind);
        QVERIFY(StartOn(Ser2net::Kind(kind)));
        const int master = s->master(Ser2net::Kind(kind));
        bool inBox = false;
        bool restarted = false;
        bool reconnected = false;
        bool receives = false;
        w->onBox = [&] {
            if (std::exchange(inBox, true))
                return;
            restarted = s->Start();
            reconnected = restarted && QTest::qWaitFor([&] { return w->Picture() == QLatin1String("open"); }, 15000);
            // A raw connection is up before the server has opened the line
            // behind it, which drops what came before: sent until received.
            const std::int32_t before = g_nReceived;
            receives = reconnected && QTest::qWaitFor([&] {
                return Ser2net::Write(master, "b", 100) && g_nReceived > before;
            }, 5000);
        };
        s->Stop();
        QTRY_VERIFY_WITH_TIMEOUT(inBox, 10000);
        QVERIFY(restarted);
        QVERIFY(reconnected);
        QVERIFY(receives);
        QCOMPARE(w->boxes.size(), std::size_t(1));
    }

    void tooltips_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("rawNote");
        QTest::newRow("rfc2217") << int(Ser2net::Rfc2217) << "rfc2217" << false;
        QTest::newRow("raw tcp") << int(Ser2net::Tcp) << "tcp" << true;
    }

    // The port list and the status line name the address; over raw TCP the
    // status line says the settings have no effect on the far side.
    void tooltips()
    {
        QFETCH(int, kind);
        QFETCH(QString, scheme);
        QFETCH(bool, rawNote);
        QVERIFY(StartOn(Ser2net::Kind(kind)));
        const QString address = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(s->port(Ser2net::Kind(kind)));
        const QString rawText = QStringLiteral("原始 TCP 连接：这里的线路设置对远端串口不起作用。");

        const QStringList status = ToolTipOf(w->Ctl<QLabel>(IDC_STATUS)).split(u'\n');
        QCOMPARE(status.value(0), address);
        QCOMPARE(status.contains(rawText), rawNote);

        auto *combo = w->Ctl<QComboBox>(IDC_PORT);
        combo->showPopup();
        QVERIFY(QTest::qWaitFor([combo] { return combo->view()->isVisible(); }));
        QCOMPARE(combo->itemData(0, Qt::ToolTipRole).toString(), address);
        combo->hidePopup();
    }

    void statusMarksLocalSettings_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("mark");
        QTest::newRow("rfc2217") << int(Ser2net::Rfc2217) << QString();
        QTest::newRow("raw tcp") << int(Ser2net::Tcp) << QStringLiteral("（本地）");
    }

    // Over raw TCP the settings the status line shows are not those of the
    // far port: they are marked as kept here.
    void statusMarksLocalSettings()
    {
        QFETCH(int, kind);
        QFETCH(QString, mark);
        QVERIFY(StartOn(Ser2net::Kind(kind)));
        QCOMPARE(w->Status(), QStringLiteral("COM1状态：打开，9600,N,8,1") + mark);
        // Each change connects again; the next waits for it.
        QVERIFY(w->Choose(IDC_BAUD, 11));
        QTRY_COMPARE(w->Status(), QStringLiteral("COM1状态： 打开，115200,N,8,1") + mark);
        QVERIFY(w->Choose(IDC_PARITY, 2));
        QTRY_COMPARE(w->Status(), QStringLiteral("COM1状态：打开，115200,E,8,1") + mark);
        QVERIFY(w->boxes.empty());
    }

    // A break goes to the server, which confirms it, and is ended again
    // without anyone waiting for it.
    void breakConfirmed()
    {
        QVERIFY(StartOn(Ser2net::Rfc2217));
        // What the break item of the modem menu calls, for its answer.
        auto &port = const_cast<CSerialPort &>(w->dlg().GetPort());
        QElapsedTimer answered;
        answered.start();
        QCOMPARE(port.SendBreak(), 0);
        // An unanswered break would have waited out the server's time.
        QVERIFY(answered.elapsed() < platform::kAnswerTimeoutMs);
        const int master = s->master(Ser2net::Rfc2217);
        QVERIFY(Ser2net::Write(master, "after"));
        QTRY_COMPARE(g_nReceived, 5);
        QVERIFY(w->boxes.empty());
    }

    // A line setting chosen in the window is the setting of the line behind
    // the server.
    void settingReachesTheLine()
    {
        QVERIFY(StartOn(Ser2net::Rfc2217));
        // Each choice connects afresh, with all the settings chosen so far.
        QVERIFY(w->Choose(IDC_BAUD, 6));
        QTRY_COMPARE(w->Status(), QStringLiteral("COM1状态： 打开，19200,N,8,1"));
        QVERIFY(w->Choose(IDC_STOP_BITS, 1));
        QTRY_COMPARE(w->Status(), QStringLiteral("状态：COM1 打开，19200,N,8,2"));
        QVERIFY(w->boxes.empty());
        termios tio{};
        QCOMPARE(::tcgetattr(s->master(Ser2net::Rfc2217), &tio), 0);
        QCOMPARE(::cfgetospeed(&tio), speed_t(B19200));
        QVERIFY(tio.c_cflag & CSTOPB);
    }

    void settingsNotApplied_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("reason");
        const QString noAnswer = QStringLiteral(
            "127.0.0.1:%1 接受了连接，但 3 秒内没有应答 RFC 2217 的协商或串口设置，串口设置无法生效，连接已关闭。"
            "请确认服务器在这个端口上提供 RFC 2217（例如 ser2net 的 telnet(rfc2217)）。");
        const QString noComPort = QStringLiteral(
            "127.0.0.1:%1 不支持 RFC 2217 的串口控制，串口设置无法生效，连接已关闭。"
            "请在服务器上为这个端口启用 RFC 2217（例如 ser2net 的 telnet(rfc2217)）。");
        QTest::newRow("never answers, at start") << "mute" << true << "没有发现此串口" << noAnswer;
        QTest::newRow("never answers, chosen in the list") << "mute" << false << "没有发现此串口或被占用" << noAnswer;
        QTest::newRow("no com port option, at start") << "telnet" << true << "没有发现此串口" << noComPort;
        QTest::newRow("no com port option, chosen in the list")
            << "telnet" << false << "没有发现此串口或被占用" << noComPort;
    }

    // A server that accepts but does not take the line settings (it never
    // answers, or it speaks Telnet without the com port option) gives a
    // port that is not open: one box with the reason, the connection
    // closed, and the window saying so. A click made while it connected
    // stays made.
    void settingsNotApplied()
    {
        QFETCH(QString, server);
        QFETCH(bool, atStart);
        QFETCH(QString, box);
        QFETCH(QString, reason);
        MuteServer mute;
        const quint16 port = server == "mute" ? mute.port() : s->port(Ser2net::Telnet);
        const int com = atStart ? 1 : 2;
        if (atStart) {
            w = std::make_unique<PortWindow>();
            w->com1Path = Address("rfc2217", port);
            QVERIFY(w->Start());
        } else {
            QVERIFY(ChooseCom2(Address("rfc2217", port)));
        }
        int accepted = -1;
        if (server == "mute") {
            QCOMPARE(w->Status(), Connecting(com, port));
            w->Click(IDC_STOP_DISPLAY);
            QCOMPARE(w->Ctl<QPushButton>(IDC_STOP_DISPLAY)->text(), QStringLiteral("继续显示"));
            accepted = mute.Accept();
            QVERIFY(accepted >= 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(w->boxes.size(), std::size_t(1), 15000);
        QCOMPARE(w->boxes.back().text, box);
        QCOMPARE(w->boxes.back().informativeText, reason.arg(port));
        QCOMPARE(w->boxes.back().picture, QStringLiteral("closed"));
        QCOMPARE(w->Status(), QStringLiteral("COM%1状态：打开失败").arg(com));
        QCOMPARE(w->Picture(), QStringLiteral("closed"));
        QCOMPARE(w->Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), QStringLiteral("打开串口"));
        QVERIFY(!w->dlg().GetPort().IsOpen());
        if (accepted >= 0) {
            QVERIFY(MuteServer::ClosedByPeer(accepted, 1000));
            ::close(accepted);
            QCOMPARE(w->Ctl<QPushButton>(IDC_STOP_DISPLAY)->text(), QStringLiteral("继续显示"));
        }
    }

    void connectingEnds_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QString>("end");
        QTest::newRow("at start, closed") << true << "close";
        QTest::newRow("at start, another port") << true << "port";
        QTest::newRow("chosen in the list, closed") << false << "close";
        QTest::newRow("chosen in the list, another port") << false << "port";
    }

    // While a port server that never answers is connected to, the window is
    // up, answers and says what it is doing; closing the port or choosing
    // another ends the attempt at once, and no box comes of it.
    void connectingEnds()
    {
        QFETCH(bool, atStart);
        QFETCH(QString, end);
        SilentServer silent;
        QVERIFY(silent.port() != 0);
        const int com = atStart ? 1 : 2;
        if (atStart) {
            w = std::make_unique<PortWindow>();
            w->com1Path = Address("rfc2217", silent.port());
            QVERIFY(w->Start());
        } else {
            QVERIFY(ChooseCom2(Address("tcp", silent.port())));
        }
        QCOMPARE(w->Status(), Connecting(com, silent.port()));
        QCOMPARE(w->Picture(), QStringLiteral("closed"));
        QCOMPARE(w->Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), QStringLiteral("关闭串口"));
        QVERIFY(w->dlg().GetPort().Connecting());
        w->Click(IDC_STOP_DISPLAY);
        QCOMPARE(w->Ctl<QPushButton>(IDC_STOP_DISPLAY)->text(), QStringLiteral("继续显示"));

        if (end == "close") {
            w->Click(IDC_OPEN_CLOSE);
            QCOMPARE(w->Status(), QStringLiteral("串口状态：关闭"));
            QCOMPARE(w->Picture(), QStringLiteral("closed"));
            QCOMPARE(w->Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), QStringLiteral("打开串口"));
        } else {
            // COM2 is a pseudo-terminal at start; COM1 is ser2net in the list.
            QVERIFY(w->Choose(IDC_PORT, atStart ? 1 : 0));
            const int other = atStart ? 2 : 1;
            QTRY_COMPARE(w->Status(), QStringLiteral("COM%1状态： 打开，9600,N,8,1").arg(other));
            QCOMPARE(w->Picture(), QStringLiteral("open"));
        }
        QVERIFY(!w->dlg().GetPort().Connecting());
        QVERIFY(w->boxes.empty());
    }

    // Periodic sending waits while another port is connected to, and goes
    // on once one is open again.
    void autoSendWaitsForConnect()
    {
        QVERIFY(StartOn(Ser2net::Rfc2217));
        w->TypePeriod("20");
        w->Type(IDC_SEND_AREA, "41");
        w->ClickCheckBox(IDC_AUTO_SEND);
        QVERIFY(w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        QCOMPARE(w->BoxTexts(), QStringList());
        const int master = s->master(Ser2net::Rfc2217);
        QCOMPARE(ReadServing(master, 1), QByteArray("A"));

        SilentServer silent;
        qputenv("VORLAN_COM2", Address("tcp", silent.port()));
        QVERIFY(w->Choose(IDC_PORT, 1));
        QVERIFY(w->dlg().GetPort().Connecting());
        // Ticks come and go while it connects.
        TimerTicks ticks;
        w->dlg().installEventFilter(&ticks);
        QTRY_VERIFY(ticks.count >= 3);
        QVERIFY(w->boxes.empty());
        QVERIFY(w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());

        QVERIFY(w->Choose(IDC_PORT, 0));
        ::tcflush(master, TCIFLUSH);
        QCOMPARE(ReadServing(master, 2), QByteArray("AA"));
        QVERIFY(w->boxes.empty());
    }

    // Ending the program while it connects lets the connection go at once.
    void exitWhileConnecting()
    {
        MuteServer mute;
        w = std::make_unique<PortWindow>();
        w->com1Path = Address("rfc2217", mute.port());
        QVERIFY(w->Start());
        const int accepted = mute.Accept();
        QVERIFY(accepted >= 0);
        w->dlg().close();
        w.reset();
        // Well before the server's answer time would have ended it.
        QVERIFY(MuteServer::ClosedByPeer(accepted, platform::kAnswerTimeoutMs / 2));
        ::close(accepted);
    }

    void unreachable_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QString>("reason");
        static ClosedPort closed;
        const QByteArray hostPort = "127.0.0.1:" + QByteArray::number(closed.port());
        QTest::newRow("closed port") << "rfc2217://" + hostPort
                                     << QStringLiteral("无法连接 %1：拒绝连接").arg(QLatin1String(hostPort));
        // Offline, the resolver may say it could not ask rather than that the name is unknown.
        QTest::newRow("name not found") << QByteArray("tcp://no-such-host.invalid:2217")
                                        << QStringLiteral("无法连接 no-such-host.invalid:2217：");
        QTest::newRow("not an address") << QByteArray("rfc2217://127.0.0.1:99999")
                                        << QStringLiteral("rfc2217://127.0.0.1:99999 不是有效的远程串口地址。请写成 "
                                                          "rfc2217://主机:端口 或 tcp://主机:端口。");
    }

    // A port that cannot be reached says why beneath the usual failure.
    void unreachable()
    {
        QFETCH(QByteArray, address);
        QFETCH(QString, reason);
        QVERIFY(StartOn(Ser2net::Rfc2217));
        w->Click(IDC_OPEN_CLOSE);
        qputenv("VORLAN_COM1", address);
        w->Click(IDC_OPEN_CLOSE);
        QTRY_COMPARE_WITH_TIMEOUT(w->boxes.size(), std::size_t(1), 10000);
        QCOMPARE(w->boxes.back().text, QStringLiteral("没有此串口或被占用"));
        const QString shown = w->boxes.back().informativeText;
        if (reason.endsWith(u'：')) {
            QVERIFY2(shown == reason + QStringLiteral("未知的名称或服务")
                         || shown == reason + QStringLiteral("域名解析暂时失败"),
                     qPrintable(shown));
        } else {
            QCOMPARE(shown, reason);
        }
        QCOMPARE(w->Picture(), QStringLiteral("closed"));
        QCOMPARE(w->Status(), QStringLiteral("COM1状态：打开失败"));
        QCOMPARE(w->Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), QStringLiteral("打开串口"));
    }
};

QTEST_MAIN(tst_Remote)
#include "tst_remote.moc"
