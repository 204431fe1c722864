// Opening a port server's port without waiting for it: BeginInitialise
// returns at once, the outcome comes as WM_PORT_OPENED, and a port whose
// settings did not reach the far side is not open. Against ser2net, a port
// that never answers a connection and one that accepts and never speaks.
#include "BoxRecorder.h"
#include "LoopbackPorts.h"
#include "PtyDevice.h"
#include "RecordingOwner.h"
#include "Ser2net.h"
#include "serial/SerialPort.h"

#include "platform/PortNames.h"

#include <QTest>

#include <memory>
#include <termios.h>

using Reason = platform::ConnectFailure::Reason;

namespace {

QByteArray Address(const char *scheme, quint16 port)
{
    return QByteArray(scheme) + "://127.0.0.1:" + QByteArray::number(port);
}

CSerialPort::OpenResult Begin(CSerialPort &port, RecordingOwner &owner, int baud = 9600)
{
    return port.BeginInitialise(&owner, 1, baud, 'N', 8, 1, EV_RXCHAR | EV_RXFLAG, 512);
}

} // namespace

class tst_RemoteOpen : public QObject {
    Q_OBJECT

    std::unique_ptr<Ser2net> m_server;
    bool m_haveServer = false;

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<Ser2net>();
        m_haveServer = m_server->Start();
    }
    void cleanup() { qunsetenv("VORLAN_COM1"); }

    // A local tty opens at once, as Initialise opens it: nothing is left
    // to come.
    void localTtyOpensAtOnce()
    {
        PtyDevice device(1);
        QVERIFY(device.IsValid());
        RecordingOwner owner;
        CSerialPort port;
        QCOMPARE(Begin(port, owner), CSerialPort::OpenResult::Opened);
        QVERIFY(port.IsOpen());
        QVERIFY(!port.Connecting());
        qputenv("VORLAN_COM1", "/nonexistent/ttyX");
        QCOMPARE(Begin(port, owner), CSerialPort::OpenResult::Failed);
        QVERIFY(!port.Connecting());
        QCOMPARE(port.GetOpenFailure().problem, platform::OpenProblem::NoDevice);
        qputenv("VORLAN_COM1", "rfc2217://127.0.0.1:99999");
        QCOMPARE(Begin(port, owner), CSerialPort::OpenResult::Failed);
        QCOMPARE(port.GetOpenFailure().problem, platform::OpenProblem::BadAddress);
        QCoreApplication::processEvents();
        QCOMPARE(owner.count(WM_PORT_OPENED), 0);
    }

    void outcome_data()
    {
        QTest::addColumn<QByteArray>("scheme");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("reason");
        QTest::newRow("ser2net, RFC 2217") << QByteArray("rfc2217") << "rfc2217" << true << int(Reason::None);
        QTest::newRow("ser2net, raw TCP") << QByteArray("tcp") << "tcp" << true << int(Reason::None);
        QTest::newRow("Telnet without the com port option")
            << QByteArray("rfc2217") << "telnet" << false << int(Reason::NoComPort);
        QTest::newRow("accepts, never answers") << QByteArray("rfc2217") << "mute" << false << int(Reason::NoAnswer);
        // Raw TCP asks the server nothing: bytes are all it carries.
        QTest::newRow("accepts, never answers, raw TCP") << QByteArray("tcp") << "mute" << true << int(Reason::None);
        QTest::newRow("refused") << QByteArray("rfc2217") << "closed" << false << int(Reason::System);
    }

    // The outcome comes once, when it is known; the failures close the
    // connection, and show no engine box: the owner's box says why.
    void outcome()
    {
        QFETCH(QByteArray, scheme);
        QFETCH(QString, server);
        QFETCH(bool, opened);
        QFETCH(int, reason);
        if (server != "mute" && server != "closed" && !m_haveServer)
            QSKIP("ser2net is not installed or would not start");
        MuteServer mute;
        ClosedPort closed;
        const Ser2net::Kind kind = server == "telnet" ? Ser2net::Telnet
                                   : server == "tcp"  ? Ser2net::Tcp
                                                      : Ser2net::Rfc2217;
        const quint16 at = server == "mute" ? mute.port() : server == "closed" ? closed.port() : m_server->port(kind);
        qputenv("VORLAN_COM1", Address(scheme, at));

        BoxRecorder boxes;
        RecordingOwner owner;
        CSerialPort port;
        QCOMPARE(Begin(port, owner, 19200), CSerialPort::OpenResult::Connecting);
        QVERIFY(port.Connecting());
        QVERIFY(!port.IsOpen());
        QCOMPARE(QByteArray::fromStdString(port.GetTarget().path), Address(scheme, at));
        const int accepted = server == "mute" ? mute.Accept() : -1;
        QTRY_COMPARE_WITH_TIMEOUT(owner.count(WM_PORT_OPENED), 1, 15000);
        QCOMPARE(owner.messages.back().wParam, std::uintptr_t(opened));
        QCOMPARE(owner.messages.back().lParam, std::intptr_t(1));
        QVERIFY(!port.Connecting());
        QCOMPARE(port.IsOpen(), opened);
        QCOMPARE(int(port.GetOpenFailure().connect.reason), reason);
        QCOMPARE(boxes.count(), std::size_t(0));
        if (opened) {
            QCOMPARE(port.GetOpenFailure().problem, platform::OpenProblem::None);
            QCOMPARE(port.GetPortDcb().BaudRate, 19200u);
        } else {
            QCOMPARE(port.GetOpenFailure().problem, platform::OpenProblem::NoConnection);
        }
        if (server == "rfc2217") {
            termios tio{};
            QCOMPARE(::tcgetattr(m_server->master(Ser2net::Rfc2217), &tio), 0);
            QCOMPARE(::cfgetospeed(&tio), speed_t(B19200));
        }
        if (accepted >= 0) {
            QCOMPARE(MuteServer::ClosedByPeer(accepted, 100), !opened);
            ::close(accepted);
        }
    }

    void cancelled_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("StopMonitor") << "stop";
        QTest::newRow("another port opened") << "other";
        QTest::newRow("the engine's end") << "end";
    }

    // Whatever ends an attempt ends it at once, long before the server's
    // time is out: the connection is let go and no outcome ever comes.
    void cancelled()
    {
        QFETCH(QString, how);
        MuteServer mute;
        PtyDevice device(2);
        QVERIFY(device.IsValid());
        qputenv("VORLAN_COM1", Address("rfc2217", mute.port()));
        RecordingOwner owner;
        auto port = std::make_unique<CSerialPort>();
        QCOMPARE(Begin(*port, owner), CSerialPort::OpenResult::Connecting);
        const int accepted = mute.Accept();
        QVERIFY(accepted >= 0);
        if (how == "stop") {
            port->StopMonitor();
        } else if (how == "other") {
            QVERIFY(port->Initialise(&owner, 2, 9600, 'N', 8, 1, EV_RXCHAR, 512));
            QVERIFY(port->IsOpen());
        } else {
            port.reset();
        }
        if (port)
            QVERIFY(!port->Connecting());
        // Well within the server's answer time, which would end it anyway.
        QVERIFY(MuteServer::ClosedByPeer(accepted, platform::kAnswerTimeoutMs / 2));
        ::close(accepted);
        // The attempt's thread has let its connection go, and with it its
        // outcome: nothing is left to come.
        QCoreApplication::processEvents();
        QCOMPARE(owner.count(WM_PORT_OPENED), 0);
    }

    // A connection that is never answered at all is given up as soon as it
    // is asked to be, and the next opening is the one that reports.
    void unansweredConnectionCancelled()
    {
        SilentServer silent;
        QVERIFY(silent.port() != 0);
        PtyDevice device(2);
        QVERIFY(device.IsValid());
        qputenv("VORLAN_COM1", Address("tcp", silent.port()));
        RecordingOwner owner;
        CSerialPort port;
        QCOMPARE(Begin(port, owner), CSerialPort::OpenResult::Connecting);
        QCOMPARE(Begin(port, owner), CSerialPort::OpenResult::Connecting);
        port.StopMonitor();
        QVERIFY(!port.Connecting());
        QCOMPARE(port.BeginInitialise(&owner, 2, 9600, 'N', 8, 1, EV_RXCHAR, 512), CSerialPort::OpenResult::Opened);
        QCoreApplication::processEvents();
        QCOMPARE(owner.count(WM_PORT_OPENED), 0);
    }
};

QTEST_GUILESS_MAIN(tst_RemoteOpen)
#include "tst_remoteopen.moc"
