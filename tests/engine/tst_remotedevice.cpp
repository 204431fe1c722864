// A remote port against a real ser2net on 127.0.0.1, with pseudo-terminals
// as the devices behind it.
#include "platform/remote/RemoteDevice.h"
#include "platform/Termios2.h"

#include "HostileServer.h"
#include "Ser2net.h"

#include <QTest>

#include <cerrno>
#include <memory>
#include <poll.h>
#include <termios.h>

using platform::RemoteAddress;
using platform::RemoteDevice;

namespace {

QByteArray AllByteValues()
{
    QByteArray data;
    for (int i = 0; i < 256; ++i)
        data.append(char(i));
    // IACs in a row and IACs before what would be commands.
    data.append("\xff\xff\xff\xff\xf0\xff\xfa\xff", 8);
    return data;
}

// Reads until count data bytes have come, or the deadline passes.
QByteArray ReadFrom(RemoteDevice *device, qsizetype count, int timeoutMs = 5000)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    char buffer[4096];
    while (out.size() < count && !deadline.hasExpired()) {
        if (!device->HasPending()) {
            pollfd pfd{device->fd(), POLLIN, 0};
            ::poll(&pfd, 1, 20);
        }
        std::size_t got = 0;
        if (device->Read(buffer, sizeof buffer, &got) != 0)
            break;
        out.append(buffer, qsizetype(got));
    }
    return out;
}

bool WriteTo(RemoteDevice *device, const QByteArray &data, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    qsizetype done = 0;
    while (done < data.size() && !deadline.hasExpired()) {
        std::size_t written = 0;
        if (device->WriteSome(data.constData() + done, std::size_t(data.size() - done), &written) != 0)
            return false;
        done += qsizetype(written);
        if (done < data.size()) {
            pollfd pfd{device->fd(), POLLOUT, 0};
            ::poll(&pfd, 1, 20);
        }
    }
    return done == data.size();
}

} // namespace

class tst_RemoteDevice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bytesBothWays_data();
    void bytesBothWays();
    void floodWithIacs();
    void purgeDropsWhatCame_data();
    void purgeDropsWhatCame();
    void settingReachesDevice_data();
    void settingReachesDevice();
    void settingsRefusedWithoutComPort();
    void unansweredSettingFails();
    void rawTcpKeepsSettingsHere();
    void serverGoneIsHangUp();
    void negotiationFloodDropped_data();
    void negotiationFloodDropped();
    void dataBeforeAnswerBounded();

private:
    std::unique_ptr<RemoteDevice> Open(Ser2net::Kind kind)
    {
        const RemoteAddress address{kind == Ser2net::Tcp ? RemoteAddress::Kind::Tcp : RemoteAddress::Kind::Rfc2217,
                                    "127.0.0.1", m_server.port(kind)};
        int error = 0;
        platform::ConnectFailure failure;
        auto device = RemoteDevice::Open(address, &error, &failure);
        if (!device)
            qWarning() << platform::ConnectFailureText(address, failure);
        return device;
    }

    Ser2net m_server;
};

void tst_RemoteDevice::initTestCase()
{
    QVERIFY2(m_server.Start(), "ser2net did not start (is it installed?)");
}

void tst_RemoteDevice::bytesBothWays_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("RFC 2217") << int(Ser2net::Rfc2217);
    QTest::newRow("raw TCP") << int(Ser2net::Tcp);
}

void tst_RemoteDevice::bytesBothWays()
{
    QFETCH(int, kind);
    auto device = Open(Ser2net::Kind(kind));
    QVERIFY(device);
    const int master = m_server.master(Ser2net::Kind(kind));
    const QByteArray data = AllByteValues();
    // Out first: once the bytes are at the device, ser2net has it open and
    // nothing the device sends can be flushed by the opening.
    QVERIFY(WriteTo(device.get(), data));
    QCOMPARE(Ser2net::Read(master, data.size()).toHex(), data.toHex());
    QVERIFY(Ser2net::Write(master, data));
    QCOMPARE(ReadFrom(device.get(), data.size()).toHex(), data.toHex());
}

void tst_RemoteDevice::floodWithIacs()
{
    // Far more than the socket and the pseudo-terminal hold, a third of it
    // IACs: writes end at every point, also between the two halves of an
    // escaped IAC, and each byte still arrives once.
    auto device = Open(Ser2net::Rfc2217);
    QVERIFY(device);
    const int master = m_server.master(Ser2net::Rfc2217);
    QByteArray data(4 << 20, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = i % 3 == 0 ? char(0xFF) : char(i * 7);
    QByteArray received;
    qsizetype done = 0;
    QDeadlineTimer deadline(60000);
    char buffer[65536];
    while (received.size() < data.size() && !deadline.hasExpired()) {
        std::size_t written = 0;
        if (done < data.size())
            QCOMPARE(device->WriteSome(data.constData() + done, std::size_t(data.size() - done), &written), 0);
        done += qsizetype(written);
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0)
            received.append(buffer, n);
        if (written == 0 && n <= 0) {
            pollfd pfds[] = {{device->fd(), short(done < data.size() ? POLLOUT : 0), 0}, {master, POLLIN, 0}};
            ::poll(pfds, 2, 20);
        }
    }
    QCOMPARE(done, data.size());
    QCOMPARE(received.size(), data.size());
    QVERIFY(received == data);
}

void tst_RemoteDevice::purgeDropsWhatCame_data()
{
    bytesBothWays_data();
}

void tst_RemoteDevice::purgeDropsWhatCame()
{
    QFETCH(int, kind);
    auto device = Open(Ser2net::Kind(kind));
    QVERIFY(device);
    const int master = m_server.master(Ser2net::Kind(kind));
    QVERIFY(WriteTo(device.get(), "open"));
    QCOMPARE(Ser2net::Read(master, 4), QByteArray("open"));
    // What the server answered to the opening's requests is dropped: what
    // waits below is the device's.
    QCOMPARE(device->Purge(), 0);
    QVERIFY(Ser2net::Write(master, "old"));
    QTRY_VERIFY([&] {
        std::size_t waiting = 0;
        return device->InQueue(&waiting) == 0 && waiting >= 3;
    }());
    QCOMPARE(device->Purge(), 0);
    QVERIFY(Ser2net::Write(master, "new"));
    QCOMPARE(ReadFrom(device.get(), 3), QByteArray("new"));
}

void tst_RemoteDevice::settingReachesDevice_data()
{
    QTest::addColumn<uint>("baud");
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("stop");
    // A pseudo-terminal keeps 8 data bits and no parity enable whatever it
    // is told; the rate, the stop bits and the odd-parity flag it keeps.
    QTest::newRow("19200") << 19200u << 'N' << 1;
    QTest::newRow("43000, no Bxxx") << 43000u << 'N' << 1;
    QTest::newRow("115200, 2 stop bits") << 115200u << 'N' << 2;
    QTest::newRow("4000000, odd parity") << 4000000u << 'O' << 1;
}

void tst_RemoteDevice::settingReachesDevice()
{
    QFETCH(uint, baud);
    QFETCH(char, parity);
    QFETCH(int, stop);
    auto device = Open(Ser2net::Rfc2217);
    QVERIFY(device);
    platform::Dcb dcb;
    QCOMPARE(device->GetState(&dcb), 0);
    dcb.BaudRate = baud;
    dcb.Parity = parity;
    dcb.StopBits = stop;
    dcb.ByteSize = 7;
    QCOMPARE(device->SetState(dcb), 0);

    const int master = m_server.master(Ser2net::Rfc2217);
    std::uint32_t exact = 0;
    QCOMPARE(platform::GetExactBaud(master, &exact), 0);
    QCOMPARE(exact, baud);
    termios tio{};
    QCOMPARE(::tcgetattr(master, &tio), 0);
    QCOMPARE(bool(tio.c_cflag & CSTOPB), stop == 2);
    QCOMPARE(bool(tio.c_cflag & PARODD), parity == 'O');

    platform::Dcb state;
    QCOMPARE(device->GetState(&state), 0);
    QCOMPARE(state.BaudRate, baud);
    QCOMPARE(state.Parity, parity);
    QCOMPARE(state.ByteSize, 7);
    QCOMPARE(state.StopBits, stop);
}

void tst_RemoteDevice::settingsRefusedWithoutComPort()
{
    // Telnet without RFC 2217: the server refuses the com port option.
    auto device = Open(Ser2net::Telnet);
    QVERIFY(device);
    platform::Dcb before;
    device->GetState(&before);
    platform::Dcb dcb = before;
    dcb.BaudRate = 57600;
    QCOMPARE(device->SetState(dcb), ENOTSUP);
    platform::Dcb after;
    device->GetState(&after);
    QCOMPARE(after.BaudRate, before.BaudRate);
}

void tst_RemoteDevice::unansweredSettingFails()
{
    // A pseudo-terminal has no DTR: ser2net never answers for it.
    auto device = Open(Ser2net::Rfc2217);
    QVERIFY(device);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(device->SetDtr(true), ETIMEDOUT);
    QVERIFY(timer.elapsed() >= platform::kAnswerTimeoutMs - 100);
    // The connection goes on.
    QVERIFY(WriteTo(device.get(), "after"));
    QCOMPARE(Ser2net::Read(m_server.master(Ser2net::Rfc2217), 5), QByteArray("after"));
}

void tst_RemoteDevice::rawTcpKeepsSettingsHere()
{
    auto device = Open(Ser2net::Tcp);
    QVERIFY(device);
    const int master = m_server.master(Ser2net::Tcp);
    QVERIFY(WriteTo(device.get(), "open"));
    QCOMPARE(Ser2net::Read(master, 4), QByteArray("open"));
    platform::Dcb dcb;
    device->GetState(&dcb);
    dcb.BaudRate = 115200;
    dcb.Parity = 'E';
    dcb.ByteSize = 7;
    dcb.StopBits = 2;
    dcb.fRtsControl = platform::RTS_CONTROL_ENABLE;
    QCOMPARE(device->SetState(dcb), 0);
    QCOMPARE(device->SetDtr(true), 0);
    platform::Dcb state;
    device->GetState(&state);
    QCOMPARE(state.BaudRate, 115200u);
    QCOMPARE(state.StopBits, 2);
    // The far side keeps what ser2net was configured with.
    std::uint32_t exact = 0;
    QCOMPARE(platform::GetExactBaud(master, &exact), 0);
    QCOMPARE(exact, 9600u);
}

void tst_RemoteDevice::serverGoneIsHangUp()
{
    auto device = Open(Ser2net::Rfc2217);
    QVERIFY(device);
    // What the server answered to the opening's requests is dropped: what
    // the socket holds from now on is the server's going.
    QCOMPARE(device->Purge(), 0);
    m_server.Stop();
    pollfd pfd{device->fd(), POLLIN, 0};
    QCOMPARE(::poll(&pfd, 1, 5000), 1);
    std::size_t waiting = 0;
    QCOMPARE(device->InQueue(&waiting), EIO);
    char byte = 0;
    std::size_t got = 0;
    QCOMPARE(device->Read(&byte, 1, &got), EIO);
}

void tst_RemoteDevice::negotiationFloodDropped_data()
{
    QTest::addColumn<bool>("fromStart");
    QTest::newRow("while opening") << true;
    QTest::newRow("once open") << false;
}

// A server that sends negotiations, each wanting an answer, and reads none
// of the answers: what waits for it is bounded, and going past the bound
// is a protocol error that ends the connection, long before the flood
// would have filled the memory.
void tst_RemoteDevice::negotiationFloodDropped()
{
    QFETCH(bool, fromStart);
    HostileServer server;
    QVERIFY(server.port() != 0);
    if (fromStart)
        server.SetMode(HostileServer::Mode::Flood);
    const RemoteAddress address{RemoteAddress::Kind::Rfc2217, "127.0.0.1", server.port()};
    int openError = 0;
    platform::ConnectFailure failure;
    auto device = RemoteDevice::Open(address, &openError, &failure);
    if (fromStart) {
        QVERIFY(!device);
        QCOMPARE(failure.reason, platform::ConnectFailure::Reason::System);
        QCOMPARE(failure.error, EPROTO);
    } else {
        QVERIFY(device);
        server.SetMode(HostileServer::Mode::Flood);
        int error = 0;
        QDeadlineTimer deadline(30000);
        char buffer[65536];
        while (!error && !deadline.hasExpired()) {
            pollfd pfd{device->fd(), POLLIN, 0};
            ::poll(&pfd, 1, 20);
            std::size_t got = 0;
            error = device->Read(buffer, sizeof buffer, &got);
            QCOMPARE(got, std::size_t(0)); // negotiation only, no data
        }
        QCOMPARE(error, EPROTO);
        // From then on the connection is not used again.
        std::size_t waiting = 0;
        QCOMPARE(device->InQueue(&waiting), EPROTO);
        std::size_t written = 0;
        QCOMPARE(device->WriteSome("x", 1, &written), EPROTO);
        device.reset();
    }
    QVERIFY2(server.flooded() < 32 * 1024 * 1024, QByteArray::number(server.flooded()));
    QTRY_VERIFY(server.floodEnded());
}

// A server that streams data and never answers a request: what is kept
// while the answer is awaited is bounded, the request fails as unanswered
// as soon as the bound is reached, and no byte of the stream is lost.
void tst_RemoteDevice::dataBeforeAnswerBounded()
{
    HostileServer server;
    QVERIFY(server.port() != 0);
    const RemoteAddress address{RemoteAddress::Kind::Rfc2217, "127.0.0.1", server.port()};
    int error = 0;
    platform::ConnectFailure failure;
    auto device = RemoteDevice::Open(address, &error, &failure);
    QVERIFY(device);
    server.SetMode(HostileServer::Mode::Stream);
    QCOMPARE(device->SetDtr(true), ETIMEDOUT);
    std::size_t kept = 0;
    QCOMPARE(device->InQueue(&kept), 0);
    QVERIFY2(kept <= 2 * 1024 * 1024, QByteArray::number(qulonglong(kept)));
    const QByteArray all = ReadFrom(device.get(), HostileServer::kStreamBytes, 60000);
    QCOMPARE(all.size(), HostileServer::kStreamBytes);
    QVERIFY(all == QByteArray(HostileServer::kStreamBytes, 'x'));
}

QTEST_GUILESS_MAIN(tst_RemoteDevice)
#include "tst_remotedevice.moc"
