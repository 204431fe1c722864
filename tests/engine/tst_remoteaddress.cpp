// Remote port addresses, and the reasons a connection to one fails.
#include "platform/RemoteAddress.h"
#include "platform/Event.h"
#include "platform/RemoteConnect.h"
#include "platform/RemoteWatcher.h"
#include "platform/SystemError.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using platform::RemoteAddress;
Q_DECLARE_METATYPE(RemoteAddress::Kind)
Q_DECLARE_METATYPE(platform::ConnectFailure::Reason)

namespace {

// A server on 127.0.0.1 that never answers a connection: its queue of one is
// taken, so the system drops every further attempt's first packet and the
// attempt waits, as for a host that has gone from the network.
class SilentServer {
public:
    SilentServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_filler, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    bool IsValid() const { return m_port != 0; }
    RemoteAddress Address() const { return {RemoteAddress::Kind::Rfc2217, "127.0.0.1", m_port}; }

private:
    int m_listener = -1;
    int m_filler = -1;
    std::uint16_t m_port = 0;
};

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
    // A port of 127.0.0.1 that was free a moment ago and has no listener.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
    ::close(fd);
    const RemoteAddress remote{RemoteAddress::Kind::Rfc2217, "127.0.0.1", ntohs(address.sin_port)};

    platform::ConnectFailure failure;
    QCOMPARE(platform::ConnectTcp(remote, platform::kConnectTimeoutMs, &failure), -1);
    QCOMPARE(failure.reason, platform::ConnectFailure::Reason::System);
    QCOMPARE(failure.error, ECONNREFUSED);
    QCOMPARE(platform::ConnectFailureText(remote, failure),
             QStringLiteral("无法连接 127.0.0.1:%1：%2").arg(remote.port).arg(platform::SystemText(ECONNREFUSED)));
}

void tst_RemoteAddress::unknownName()
{
    // .invalid never resolves (RFC 6761).
    const RemoteAddress remote{RemoteAddress::Kind::Tcp, "no-such-bench.invalid", 2217};
    platform::ConnectFailure failure;
    QCOMPARE(platform::ConnectTcp(remote, platform::kConnectTimeoutMs, &failure), -1);
    QCOMPARE(failure.reason, platform::ConnectFailure::Reason::NameNotFound);
    QCOMPARE(platform::ConnectFailureText(remote, failure),
             QStringLiteral("无法连接 no-such-bench.invalid:2217：") + QString::fromLocal8Bit(::gai_strerror(failure.error)));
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
    QVERIFY(server.IsValid());
    const std::unique_ptr<platform::Event> cancel = platform::Event::Create();
    QVERIFY(cancel);
    if (cancelled)
        cancel->Set();

    platform::ConnectFailure failure;
    QCOMPARE(platform::ConnectTcp(server.Address(), timeoutMs, &failure, cancel->fd()), -1);
    QCOMPARE(failure.reason, reason);
    QCOMPARE(failure.error, error);
}

void tst_RemoteAddress::watcherStopsWhileConnecting()
{
    // Closing the port or the window stops the watch for a server that went
    // away: the window's thread must not wait out the connection's time-out.
    const SilentServer server;
    QVERIFY(server.IsValid());
    platform::RemoteWatcher watcher;
    QSignalSpy answered(&watcher, &platform::RemoteWatcher::Answered);
    QCOMPARE(watcher.Watch(server.Address()), 0);
    QElapsedTimer timer;
    timer.start();
    watcher.Stop();
    QVERIFY2(timer.elapsed() < platform::kConnectTimeoutMs / 2, QByteArray::number(timer.elapsed()));
    QVERIFY(!watcher.IsWatching());
    QCoreApplication::processEvents();
    QCOMPARE(answered.count(), 0);
}

QTEST_GUILESS_MAIN(tst_RemoteAddress)
#include "tst_remoteaddress.moc"
