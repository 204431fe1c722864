// A remote port as COM1: the window works a serial port served by ser2net,
// over RFC 2217 and over raw TCP, as it works a local one.
#include "PortWindow.h"
#include "LoopbackPorts.h"
#include "Ser2net.h"

#include "ControlIds.h"
#include "platform/RemoteDevice.h"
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

} // namespace

class tst_Remote : public QObject {
    Q_OBJECT

    std::unique_ptr<Ser2net> s;
    std::unique_ptr<PortWindow> w;

    bool StartOn(Ser2net::Kind kind)
    {
        w = std::make_unique<PortWindow>();
        w->com1Path = Address(kind == Ser2net::Tcp ? "tcp" : "rfc2217", s->port(kind));
        return w->Start() && w->boxes.empty() && w->Picture() == QLatin1String("open");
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
        QCOMPARE(w->Status(), QStringLiteral("COM1状态：关闭，19200,N,8,1"));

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
        QVERIFY(w->Choose(IDC_BAUD, 6));
        QVERIFY(w->Choose(IDC_STOP_BITS, 1));
        QCOMPARE(w->Status(), QStringLiteral("状态：COM1 打开，19200,N,8,2"));
        QVERIFY(w->boxes.empty());
        termios tio{};
        QCOMPARE(::tcgetattr(s->master(Ser2net::Rfc2217), &tio), 0);
        QCOMPARE(::cfgetospeed(&tio), speed_t(B19200));
        QVERIFY(tio.c_cflag & CSTOPB);
    }

    // A server without the com port option refuses every line setting: the
    // window's usual failure box says so, and the bytes still flow.
    void settingRefused()
    {
        w = std::make_unique<PortWindow>();
        w->com1Path = Address("rfc2217", s->port(Ser2net::Telnet));
        QVERIFY(w->Start());
        QTRY_COMPARE(w->BoxTexts(),
                 QStringList{QStringLiteral("WARNING:  SetCommState() Failed with the following error: \n%1\nPort: 1\n")
                                 .arg(platform::SystemText(ENOTSUP))});
        QCOMPARE(w->Picture(), QStringLiteral("open"));
        QVERIFY(Ser2net::Write(s->master(Ser2net::Telnet), "ok"));
        QTRY_COMPARE(g_nReceived, 2);
    }

    void unreachable_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QString>("reason");
        static ClosedPort closed;
        const QByteArray hostPort = "127.0.0.1:" + QByteArray::number(closed.port());
        QTest::newRow("closed port") << "rfc2217://" + hostPort
                                     << QStringLiteral("无法连接 %1：Connection refused").arg(QLatin1String(hostPort));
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
        QCOMPARE(w->boxes.size(), std::size_t(1));
        QCOMPARE(w->boxes.back().text, QStringLiteral("没有此串口或被占用"));
        const QString shown = w->boxes.back().informativeText;
        if (reason.endsWith(u'：')) {
            QVERIFY2(shown == reason + QString::fromLocal8Bit(::gai_strerror(EAI_NONAME))
                         || shown == reason + QString::fromLocal8Bit(::gai_strerror(EAI_AGAIN)),
                     qPrintable(shown));
        } else {
            QCOMPARE(shown, reason);
        }
        QCOMPARE(w->Picture(), QStringLiteral("closed"));
    }
};

QTEST_MAIN(tst_Remote)
#include "tst_remote.moc"
