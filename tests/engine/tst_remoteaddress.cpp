// Remote port addresses, and the reasons a connection to one fails.
#include "platform/remote/RemoteAddress.h"
#include "platform/Event.h"
#include "platform/remote/RemoteConnect.h"
#include "platform/remote/RemoteWatcher.h"
#include "platform/SystemError.h"

#include "HostileServer.h"
#include "LoopbackPorts.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <netdb.h>

using platform::RemoteAddress;
Q_DECLARE_METATYPE(RemoteAddress::Kind)
Q_DECLARE_METATYPE(platform::ConnectFailure::Reason)

namespace {

RemoteAddress Loopback(quint16 port)
{
    return {RemoteAddress::Kind::Rfc2217, "127.0.0.1", port};
}

} // namespace

class tst_RemoteAddress : public QObject {
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void devicePathsAreNotRemote();
    void closedPort();
    void unknownName();
    void unansweredConnect_data();
    void unansweredConnect();
    void watcherStopsWhileConnecting();
    void watcherBacksOff();
};

void tst_RemoteAddress::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<RemoteAddress::Kind>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("hostPort");
    using K = RemoteAddress::Kind;
    QTest::newRow("name") << "rfc2217://bench-3.lab:4001" << K::Rfc2217 << "bench-3.lab" << 4001 << "bench-3.lab:4001";
    QTest::newRow("IPv4") << "rfc2217://192.168.1.20:2217" << K::Rfc2217 << "192.168.1.20" << 2217 << "192.168.1.20:2217";
    QTest::newRow("IPv6") << "rfc2217://[fe80::1]:2217" << K::Rfc2217 << "fe80::1" << 2217 << "[fe80::1]:2217";
    QTest::newRow("raw TCP") << "tcp://localhost:7000" << K::Tcp << "localhost" << 7000 << "localhost:7000";
    QTest::newRow("raw TCP, IPv6 loopback") << "tcp://[::1]:1" << K::Tcp << "::1" << 1 << "[::1]:1";
    QTest::newRow("scheme in capitals") << "RFC2217://esp-link:23" << K::Rfc2217 << "esp-link" << 23 << "esp-link:23";
    QTest::newRow("highest port") << "tcp://a_b:65535" << K::Tcp << "a_b" << 65535 << "a_b:65535";
}

void tst_RemoteAddress::accepted()
{
    QFETCH(QString, text);
    QFETCH(QString, hostPort);
    QVERIFY(platform::IsRemoteAddress(text.toStdString()));
    const auto address = platform::ParseRemoteAddress(text.toStdString());
    QVERIFY(address);
    QTEST(address->kind, "kind");
    QTEST(QString::fromStdString(address->host), "host");
    QTEST(int(address->port), "port");
    QCOMPARE(QString::fromStdString(platform::HostPort(*address)), hostPort);
    // The text written back reads as the same address.
    QCOMPARE(platform::ParseRemoteAddress(platform::AddressText(*address)), address);
}

void tst_RemoteAddress::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no port") << "rfc2217://bench";
    QTest::newRow("empty port") << "rfc2217://bench:";
    QTest::newRow("port 0") << "tcp://bench:0";
    QTest::newRow("port too high") << "tcp://bench:65536";
    QTest::newRow("port not decimal") << "tcp://bench:0x10";
    QTest::newRow("port signed") << "tcp://bench:+23";
    QTest::newRow("no host") << "rfc2217://:2217";
    QTest::newRow("IPv6 without brackets") << "rfc2217://fe80::1:2217";
    QTest::newRow("IPv6 not closed") << "rfc2217://[fe80::1:2217";
    QTest::newRow("not IPv6 in brackets") << "rfc2217://[bench]:2217";
    QTest::newRow("IPv4 out of range") << "tcp://192.168.1.300:23";
    QTest::newRow("path after the port") << "tcp://bench:23/ttyS0";
    QTest::newRow("user name") << "tcp://me@bench:23";
    QTest::newRow("space in host") << "tcp://my bench:23";
    QTest::newRow("double dot") << "tcp://bench..lab:23";
    QTest::newRow("nothing after scheme") << "tcp://";
}

void tst_RemoteAddress::refused()
{
    QFETCH(QString, text);
    // Still a remote address, so it is refused as one rather than opened as a file.
    QVERIFY(platform::IsRemoteAddress(text.toStdString()));
    QVERIFY(!platform::ParseRemoteAddress(text.toStdString()));
}

void tst_RemoteAddress::devicePathsAreNotRemote()
{
    for (const char *path : {"/dev/ttyUSB0", "/dev/pts/3", "ttyS0", "telnet://bench:23", "rfc2217:/bench:1", ""}) {
        QVERIFY2(!platform::IsRemoteAddress(path), path);
        QVERIFY2(!platform::ParseRemoteAddress(path), path);
    }
}

void tst_RemoteAddress::closedPort()
{
    const ClosedPort closed;
    QVERIFY(closed.port() != 0);
    const RemoteAddress remote = Loopback(closed.port());

    platform::ConnectFailure failure;
    QCOMPARE(platform::ConnectTcp(remote, platform::kConnectTimeoutMs, &failure), -1);
    QCOMPARE(failure.reason, platform::ConnectFailure::Reason::System);
    QCOMPARE(failure.error, ECONNREFUSED);
    QCOMPARE(platform::ConnectFailureText(remote, failure),
             QStringLiteral("无法连接 127.0.0.1:%1：拒绝连接").arg(remote.port));
}

void tst_RemoteAddress::unknownName()
{
    // .invalid never resolves (RFC 6761).
    const RemoteAddress remote{RemoteAddress::Kind::Tcp, "no-such-bench.invalid", 2217};
    platform::ConnectFailure failure;
    QCOMPARE(platform::ConnectTcp(remote, platform::kConnectTimeoutMs, &failure), -1);
    QCOMPARE(failure.reason, platform::ConnectFailure::Reason::NameNotFound);
    QCOMPARE(platform::ConnectFailureText(remote, failure),
             QStringLiteral("无法连接 no-such-bench.invalid:2217：") + platform::ChineseResolverText(failure.error));
}

void tst_RemoteAddress::unansweredConnect_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<platform::ConnectFailure::Reason>("reason");
    QTest::addColumn<int>("error");
    QTest::newRow("time-out") << 300 << false << platform::ConnectFailure::Reason::TimedOut << ETIMEDOUT;
    QTest::newRow("cancelled") << platform::kConnectTimeoutMs << true << platform::ConnectFailure::Reason::System
                               << ECANCELED;
}

void tst_RemoteAddress::unansweredConnect()
{
    QFETCH(int, timeoutMs);
    QFETCH(bool, cancelled);
    QFETCH(platform::ConnectFailure::Reason, reason);
    QFETCH(int, error);
    const SilentServer server;
    QVERIFY(server.port() != 0);
    const std::unique_ptr<platform::Event> cancel = platform::Event::Create();
    QVERIFY(cancel);
    if (cancelled)
        cancel->Set();

    platform::ConnectFailure failure;
    QCOMPARE(platform::ConnectTcp(Loopback(server.port()), timeoutMs, &failure, cancel->fd()), -1);
    QCOMPARE(failure.reason, reason);
    QCOMPARE(failure.error, error);
}

void tst_RemoteAddress::watcherStopsWhileConnecting()
{
    // Closing the port or the window stops the watch for a server that went
    // away: the window's thread must not wait out the connection's time-out.
    const SilentServer server;
    QVERIFY(server.port() != 0);
    platform::RemoteWatcher watcher;
    QSignalSpy answered(&watcher, &platform::RemoteWatcher::Answered);
    QCOMPARE(watcher.Watch(Loopback(server.port())), 0);
    // The delay grows as the attempt begins.
    QTRY_VERIFY(watcher.DelayMs() > platform::RemoteWatcher::kFirstDelayMs);
    QElapsedTimer timer;
    timer.start();
    watcher.Stop();
    QVERIFY2(timer.elapsed() < platform::kConnectTimeoutMs / 2, QByteArray::number(timer.elapsed()));
    QVERIFY(!watcher.IsWatching());
    QCoreApplication::processEvents();
    QCOMPARE(answered.count(), 0);
}

void tst_RemoteAddress::watcherBacksOff()
{
    // A server that accepts and at once closes answers every attempt; what
    // the owner does with the answer decides the next wait.
    using platform::RemoteWatcher;
    HostileServer server;
    QVERIFY(server.port() != 0);
    server.SetMode(HostileServer::Mode::Drop);
    const RemoteAddress address = Loopback(server.port());
    RemoteWatcher watcher;
    QSignalSpy answered(&watcher, &RemoteWatcher::Answered);
    QElapsedTimer timer;
    // Answered no sooner than `delayMs` after the timer starts.
    const auto answeredAfter = [&](int delayMs) {
        const qsizetype count = answered.count();
        return QTest::qWaitFor([&] { return answered.count() > count; }, 15000) && timer.elapsed() >= delayMs;
    };

    timer.start();
    QCOMPARE(watcher.Watch(address), 0);
    QVERIFY(!watcher.Retrying());
    QVERIFY(answeredAfter(RemoteWatcher::kFirstDelayMs));
    // The owner's connection failed (the negotiation found it closed).
    timer.restart();
    watcher.Rearm();
    QVERIFY(answeredAfter(2 * RemoteWatcher::kFirstDelayMs));
    // The owner's connection opened and dropped at once: still failing.
    watcher.Stop();
    watcher.Connected();
    timer.restart();
    QCOMPARE(watcher.Watch(address), 0);
    QVERIFY(watcher.Retrying());
    QVERIFY(answeredAfter(4 * RemoteWatcher::kFirstDelayMs));
    // Resting after the answer: the next wait is set.
    QCOMPARE(watcher.DelayMs(), 8 * RemoteWatcher::kFirstDelayMs);

    // A connection that held starts the back-off again.
    watcher.Stop();
    watcher.Connected();
    QTest::qWait(RemoteWatcher::kHeldMs);
    // At most one attempt can have been made since (the watch then rests):
    // the delay is the first one or its double, far from the last one.
    QCOMPARE(watcher.Watch(address), 0);
    QVERIFY(!watcher.Retrying());
    QVERIFY(watcher.DelayMs() <= 2 * RemoteWatcher::kFirstDelayMs);
    // So does a connection the owner made by itself (the user's open).
    QVERIFY(answeredAfter(0));
    watcher.Rearm();
    QTRY_VERIFY(watcher.DelayMs() == 4 * RemoteWatcher::kFirstDelayMs);
    watcher.Stop();
    QCOMPARE(watcher.Watch(address), 0);
    QVERIFY(!watcher.Retrying());
    QVERIFY(watcher.DelayMs() <= 2 * RemoteWatcher::kFirstDelayMs);
}

QTEST_GUILESS_MAIN(tst_RemoteAddress)
#include "tst_remoteaddress.moc"
