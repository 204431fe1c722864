// A remote port as COM1 against a server that turns hostile: one that
// accepts every connection and closes it at once (ser2net while the device
// behind it is missing), and one that floods negotiations and reads nothing.
// The window loses the connection once, says so once, and tries again at a
// pace that costs neither side anything.
#include "HostileServer.h"
#include "PortWindow.h"

#include "ControlIds.h"
#include "platform/remote/RemoteWatcher.h"
#include "platform/SystemError.h"

#include <QElapsedTimer>
#include <QTest>

#include <cerrno>
#include <memory>

using Mode = HostileServer::Mode;

class tst_Hostile : public QObject {
    Q_OBJECT

    std::unique_ptr<HostileServer> s;
    std::unique_ptr<PortWindow> w;

    bool StartOn(const QByteArray &scheme)
    {
        w = std::make_unique<PortWindow>();
        w->com1Path = scheme + "://127.0.0.1:" + QByteArray::number(s->port());
        return w->Start() && QTest::qWaitFor([this] { return w->Picture() == QLatin1String("open"); })
               && w->boxes.empty();
    }

private slots:
    void init()
    {
        s = std::make_unique<HostileServer>();
        QVERIFY(s->port() != 0);
    }
    void cleanup()
    {
        w.reset();
        s.reset();
    }

    void acceptAndDropBacksOff_data()
    {
        QTest::addColumn<QByteArray>("scheme");
        QTest::newRow("rfc2217") << QByteArray("rfc2217");
        QTest::newRow("raw tcp") << QByteArray("tcp");
    }

    // Each attempt is two connections (the probe and the open). Three
    // attempts wait 0.5 + 1 + 2 s at least, whether the open fails (RFC
    // 2217: the negotiation finds the connection closed) or the connection
    // opens and drops at once (raw TCP): one box for the first loss, and
    // the status line says the window is reconnecting.
    void acceptAndDropBacksOff()
    {
        QFETCH(QByteArray, scheme);
        QVERIFY(StartOn(scheme));
        const int before = s->connections();
        QElapsedTimer timer;
        timer.start();
        s->SetMode(Mode::Drop);
        QTRY_COMPARE(w->boxes.size(), std::size_t(1));
        QCOMPARE(w->boxes.back().text,
                 QStringLiteral("WARNING:  WaitCommEvent() Failed with the following error: \nInput/output error\nPort: 1\n"));
        QTRY_VERIFY_WITH_TIMEOUT(s->connections() >= before + 6, 20000);
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed >= 3000, QByteArray::number(elapsed));
        QTRY_COMPARE(w->Status(), QStringLiteral("COM1状态：正在重新连接…"));
        QCOMPARE(w->Picture(), QStringLiteral("closed"));
        QCOMPARE(w->boxes.size(), std::size_t(1));

        // Served again: reconnected within the longest wait.
        s->SetMode(Mode::Serve);
        QTRY_COMPARE_WITH_TIMEOUT(w->Picture(), QStringLiteral("open"), 15000);
        QVERIFY(w->Status().startsWith(QStringLiteral("COM1状态：打开，9600,N,8,1")));
        QCOMPARE(w->boxes.size(), std::size_t(1));
    }

    // A server that negotiates without end and reads nothing is dropped
    // long before its flood is through, as a protocol error; it is then
    // reconnected like any other loss once it serves again.
    void negotiationFloodDropped()
    {
        QVERIFY(StartOn("rfc2217"));
        qint64 floodedAtBox = -1;
        w->onBox = [&] { floodedAtBox = s->flooded(); };
        s->SetMode(Mode::Flood);
        QTRY_COMPARE_WITH_TIMEOUT(w->boxes.size(), std::size_t(1), 20000);
        QVERIFY2(floodedAtBox < 32 * 1024 * 1024, QByteArray::number(floodedAtBox));
        QCOMPARE(w->boxes.back().text,
                 QStringLiteral("WARNING:  WaitCommEvent() Failed with the following error: \n%1\nPort: 1\n")
                     .arg(platform::SystemText(EPROTO)));
        QCOMPARE(w->boxes.back().informativeText,
                 QStringLiteral("与 127.0.0.1:%1 的连接已断开：服务器不停地发送 Telnet 协商，却不接收 Vorlan 的应答（协议错误）。"
                                "该地址重新应答后，Vorlan 会用相同的设置自动重新连接，除非您在此之前点击了“关闭串口”。")
                     .arg(s->port()));
        QTRY_VERIFY(s->floodEnded());
        QCOMPARE(w->Status(), QStringLiteral("COM1状态：正在重新连接…"));

        s->SetMode(Mode::Serve);
        QTRY_COMPARE_WITH_TIMEOUT(w->Picture(), QStringLiteral("open"), 15000);
        QCOMPARE(w->boxes.size(), std::size_t(1));
    }
};

QTEST_MAIN(tst_Hostile)
#include "tst_hostile.moc"
