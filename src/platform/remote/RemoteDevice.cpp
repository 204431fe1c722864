#include "platform/remote/RemoteDevice.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// What one read from the socket or one escaped write takes at most.
constexpr std::size_t kChunk = 64 * 1024;

// What may wait here to go to the server. The replies a server's
// negotiation needs, and our own commands, are a few hundred bytes: a
// server that makes more wait (it negotiates without end and reads nothing)
// is broken or hostile, and is dropped before it costs memory.
constexpr std::size_t kMaxQueuedForServer = 64 * 1024;

// Data that came while an answer was awaited is kept for Read up to this.
// An answer behind more data than that is not waited for: the request times
// out at once, and the rest stays in the socket (TCP holds the server back)
// until the engine reads it.
constexpr std::size_t kMaxReadAhead = 1024 * 1024;

// A connection that has gone reads as a hung-up device does, whatever
// ended it: the engine closes the port and waits for it to come back.
int ConnectionError(int error)
{
    switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ETIMEDOUT: // keep-alive found the server gone
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
        return EIO;
    default:
        return error;
    }
}

std::uint8_t ParityCode(char parity)
{
    switch (parity) {
    case 'O':
        return com::kParityOdd;
    case 'E':
        return com::kParityEven;
    default:
        return com::kParityNone;
    }
}

char ParityLetter(std::uint8_t code)
{
    return code == com::kParityOdd ? 'O' : code == com::kParityEven ? 'E' : 'N';
}

std::uint32_t BaudFromAnswer(const std::vector<std::uint8_t> &value)
{
    if (value.size() < 4)
        return 0;
    return std::uint32_t(value[0]) << 24 | std::uint32_t(value[1]) << 16 | std::uint32_t(value[2]) << 8 | value[3];
}

std::vector<std::uint8_t> BaudValue(std::uint32_t baud)
{
    return {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
            static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
}

// A port server's answer that never came to a control line: the server
// has no lines to drive there (ser2net on a pseudo-terminal), as a local
// device without modem lines.
int LineError(int error)
{
    return error == ETIMEDOUT || error == ENOTSUP ? ENOTTY : error;
}

} // namespace

RemoteDevice::RemoteDevice(int fd, RemoteAddress address)
    : Device(fd), m_address(std::move(address)), m_codec(m_address.kind == RemoteAddress::Kind::Rfc2217)
{
    // Until the server tells, the settings a port server starts with.
    m_dcb.BaudRate = 9600;
    m_dcb.Parity = 'N';
    m_dcb.ByteSize = 8;
    m_dcb.StopBits = 1;
}

RemoteDevice::~RemoteDevice()
{
    ::close(m_fd);
}

std::unique_ptr<RemoteDevice> RemoteDevice::Open(const RemoteAddress &address, int *error, ConnectFailure *failure,
                                                 int cancelFd)
{
    *error = 0;
    ConnectFailure reason;
    std::unique_ptr<RemoteDevice> device = Connect(address, &reason, cancelFd);
    if (failure)
        *failure = reason;
    if (!device) {
        *error = reason.reason == ConnectFailure::Reason::System && reason.error ? reason.error : EHOSTUNREACH;
        return nullptr;
    }
    // The input lines are reported as they change from now on.
    device->SetModemStateMask(com::kModemCd | com::kModemRi | com::kModemDsr | com::kModemCts);
    return device;
}

std::unique_ptr<RemoteDevice> RemoteDevice::Connect(const RemoteAddress &address, ConnectFailure *failure,
                                                    int cancelFd)
{
    const int fd = ConnectTcp(address, kConnectTimeoutMs, failure, cancelFd);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<RemoteDevice> device(new RemoteDevice(fd, address));
    device->SetCancelFd(cancelFd);
    if (device->IsRfc2217()) {
        if (const int error = device->Negotiate()) {
            *failure = error == ETIMEDOUT ? ConnectFailure{ConnectFailure::Reason::NoAnswer, error}
                                          : ConnectFailure{ConnectFailure::Reason::System, error};
            return nullptr;
        }
    }
    return device;
}

int RemoteDevice::Negotiate()
{
    m_codec.Start(&m_out);
    if (const int error = FlushOut())
        return error;
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    while (!m_codec.NegotiationSettled() && !deadline.hasExpired()) {
        const int error = Pump(deadline);
        if (error == ETIMEDOUT)
            break; // more data than may be kept came first: as if unanswered
        if (error)
            return error;
    }
    // The com port option neither taken nor refused in time: every setting
    // would wait for it in vain (a server that speaks no Telnet at all).
    if (!m_codec.ComPortDecided())
        return ETIMEDOUT;
    if (!m_codec.ComPortAccepted())
        return 0; // a plain Telnet server: data flows, settings will fail
    // Value 0 asks for the current setting.
    std::vector<std::vector<std::uint8_t>> answers;
    const int error = Exchange({{ComCommand::SetBaudRate, BaudValue(0)},
                                {ComCommand::SetDataSize, {0}},
                                {ComCommand::SetParity, {0}},
                                {ComCommand::SetStopSize, {0}}},
                               &answers, true);
    if (error == 0) {
        if (const std::uint32_t baud = BaudFromAnswer(answers[0]))
            m_dcb.BaudRate = baud;
        if (!answers[1].empty() && answers[1][0] >= 5 && answers[1][0] <= 8)
            m_dcb.ByteSize = answers[1][0];
        if (!answers[2].empty())
            m_dcb.Parity = ParityLetter(answers[2][0]);
        if (!answers[3].empty())
            m_dcb.StopBits = answers[3][0] == com::kStopTwo ? 2 : 1;
    } else if (error != ETIMEDOUT) {
        return error; // the connection failed
    }
    return 0;
}

int RemoteDevice::GetState(Dcb *dcb) const
{
    dcb->BaudRate = m_dcb.BaudRate;
    dcb->Parity = m_dcb.Parity;
    dcb->ByteSize = m_dcb.ByteSize;
    dcb->StopBits = m_dcb.StopBits;
    return 0;
}

int RemoteDevice::SetState(const Dcb &dcb)
{
    if (dcb.BaudRate == 0 || (dcb.Parity != 'N' && dcb.Parity != 'O' && dcb.Parity != 'E') || dcb.ByteSize < 5
        || dcb.ByteSize > 8 || (dcb.StopBits != 1 && dcb.StopBits != 2))
        return EINVAL;
    if (IsRfc2217()) {
        const std::uint8_t stop = dcb.StopBits == 2 ? com::kStopTwo : com::kStopOne;
        // In the order RFC 2217 recommends: a server may check each against
        // those before it.
        if (const int error = Exchange({{ComCommand::SetBaudRate, BaudValue(dcb.BaudRate)},
                                        {ComCommand::SetDataSize, {static_cast<std::uint8_t>(dcb.ByteSize)}},
                                        {ComCommand::SetParity, {ParityCode(dcb.Parity)}},
                                        {ComCommand::SetStopSize, {stop}},
                                        {ComCommand::SetControl, {com::kFlowNone}}}))
            return error;
        // RTS is raised where the line has it: a server whose device has no
        // modem lines (a pseudo-terminal) does not answer, as a local one
        // without them is not an error either.
        if (dcb.fRtsControl == RTS_CONTROL_ENABLE) {
            TelnetCodec::AppendCommand(ComCommand::SetControl, std::vector<std::uint8_t>{com::kRtsOn}, &m_out);
            if (const int error = FlushOut())
                return error;
        }
    }
    m_dcb.BaudRate = dcb.BaudRate;
    m_dcb.Parity = dcb.Parity;
    m_dcb.ByteSize = dcb.ByteSize;
    m_dcb.StopBits = dcb.StopBits;
    m_outputLines = (dcb.fDtrControl == DTR_CONTROL_ENABLE ? kLineDtr : 0u)
                    | (dcb.fRtsControl == RTS_CONTROL_ENABLE ? kLineRts : 0u);
    return 0;
}

int RemoteDevice::SetFlowControl(FlowControl flow)
{
    return flow == FlowControl::None || !IsRfc2217() ? 0 : EINVAL;
}

int RemoteDevice::GetModemLines(unsigned *lines) const
{
    if (!IsRfc2217())
        return ENOTTY;
    const std::uint8_t state = m_codec.ModemState();
    *lines = m_outputLines | ((state & com::kModemCts) ? kLineCts : 0u) | ((state & com::kModemDsr) ? kLineDsr : 0u)
             | ((state & com::kModemCd) ? kLineDcd : 0u) | ((state & com::kModemRi) ? kLineRi : 0u);
    return 0;
}

int RemoteDevice::SetModemLines(unsigned lines, bool up)
{
    if (!IsRfc2217())
        return ENOTTY;
    if (lines & kLineDtr) {
        if (const int error = SetDtr(up))
            return LineError(error);
    }
    if (lines & kLineRts) {
        if (const int error = SetRts(up))
            return LineError(error);
    }
    const unsigned driven = lines & (kLineDtr | kLineRts);
    m_outputLines = up ? (m_outputLines | driven) : (m_outputLines & ~driven);
    return 0;
}

int RemoteDevice::Control(std::uint8_t value)
{
    return IsRfc2217() ? Exchange({{ComCommand::SetControl, {value}}}) : 0;
}

int RemoteDevice::SetDtr(bool on)
{
    return Control(on ? com::kDtrOn : com::kDtrOff);
}

int RemoteDevice::SetRts(bool on)
{
    return Control(on ? com::kRtsOn : com::kRtsOff);
}

int RemoteDevice::SetBreak(bool on)
{
    return IsRfc2217() ? LineError(Control(on ? com::kBreakOn : com::kBreakOff)) : ENOTTY;
}

int RemoteDevice::SetModemStateMask(std::uint8_t mask)
{
    // Not waited for: servers tell the lines by NOTIFY-MODEMSTATE, and some
    // (ser2net) never answer the mask itself.
    if (!IsRfc2217() || !m_codec.ComPortAccepted())
        return 0;
    TelnetCodec::AppendCommand(ComCommand::SetModemStateMask, std::vector<std::uint8_t>{mask}, &m_out);
    return FlushOut();
}

int RemoteDevice::Exchange(const std::vector<Request> &requests, std::vector<std::vector<std::uint8_t>> *answers,
                           bool query)
{
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    while (!m_codec.ComPortDecided()) {
        if (deadline.hasExpired())
            return ETIMEDOUT;
        if (const int error = Pump(deadline))
            return error;
    }
    if (!m_codec.ComPortAccepted())
        return ENOTSUP;
    std::vector<std::uint32_t> before;
    for (const Request &request : requests) {
        before.push_back(m_codec.AnswerCount(request.command));
        TelnetCodec::AppendCommand(request.command, request.value, &m_out);
    }
    if (const int error = FlushOut())
        return error;
    // A request counts as confirmed when the latest answer since it went
    // equals it.
    const auto confirmed = [&](std::size_t i) {
        return m_codec.AnswerCount(requests[i].command) != before[i]
               && (query || m_codec.LastAnswer(requests[i].command) == requests[i].value);
    };
    const auto allConfirmed = [&] {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (!confirmed(i))
                return false;
        }
        return true;
    };
    // A line setting answered with another value is refused at once. A
    // SET-CONTROL answer may be a late one for an earlier request (RTS is
    // raised without waiting), so other values are waited past until the
    // deadline.
    const auto refused = [&] {
        bool other = false;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (m_codec.AnswerCount(requests[i].command) == before[i])
                return false;
            if (!confirmed(i)) {
                if (requests[i].command == ComCommand::SetControl)
                    return false;
                other = true;
            }
        }
        return other;
    };
    while (!allConfirmed() && !refused()) {
        if (deadline.hasExpired()) {
            for (std::size_t i = 0; i < requests.size(); ++i) {
                if (m_codec.AnswerCount(requests[i].command) == before[i])
                    return ETIMEDOUT;
            }
            break; // every one answered, some with another value: refused
        }
        if (const int error = Pump(deadline))
            return error;
    }
    if (answers) {
        answers->clear();
        for (const Request &request : requests)
            answers->push_back(m_codec.LastAnswer(request.command));
    }
    return allConfirmed() ? 0 : EINVAL;
}

int RemoteDevice::FlushOut()
{
    if (m_broken)
        return m_broken;
    std::size_t sent = 0;
    int error = 0;
    while (sent < m_out.size()) {
        const ssize_t n = ::send(m_fd, m_out.data() + sent, m_out.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            error = ConnectionError(errno);
        break;
    }
    m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(sent));
    return error;
}

int RemoteDevice::Decode(std::uint8_t *bytes, std::size_t length, std::size_t *data)
{
    *data = IsRfc2217() ? m_codec.Decode(bytes, length, &m_out) : length;
    // Replies to the server's negotiation go at once.
    if (const int error = m_out.empty() ? 0 : FlushOut())
        return error;
    if (m_out.size() > kMaxQueuedForServer) {
        // Never used again: every later call fails as this one, and the
        // engine takes the connection as lost.
        m_broken = EPROTO;
        std::vector<std::uint8_t>().swap(m_out);
        *data = 0;
        return m_broken;
    }
    return 0;
}

int RemoteDevice::Pump(const QDeadlineTimer &deadline)
{
    if (m_broken)
        return m_broken;
    if (m_input.size() - m_inputStart >= kMaxReadAhead)
        return ETIMEDOUT;
    pollfd fds[] = {{m_fd, static_cast<short>(POLLIN | (m_out.empty() ? 0 : POLLOUT)), 0}, {m_cancelFd, POLLIN, 0}};
    const int ready = ::poll(fds, m_cancelFd >= 0 ? 2 : 1,
                             static_cast<int>(std::min<qint64>(deadline.remainingTime(), INT_MAX)));
    if (ready < 0)
        return errno == EINTR ? 0 : errno;
    if (ready == 0)
        return 0;
    if (m_cancelFd >= 0 && fds[1].revents != 0)
        return ECANCELED;
    const pollfd &pfd = fds[0];
    if (pfd.revents & POLLOUT) {
        if (const int error = FlushOut())
            return error;
    }
    if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) {
        std::uint8_t buffer[kChunk];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            return EIO;
        if (n < 0)
            return errno == EAGAIN || errno == EINTR ? 0 : ConnectionError(errno);
        std::size_t data = 0;
        if (const int error = Decode(buffer, static_cast<std::size_t>(n), &data))
            return error;
        // Kept for Read, in the order it came.
        if (m_inputStart > 0 && m_inputStart == m_input.size())
            DropInput();
        m_input.insert(m_input.end(), buffer, buffer + data);
    }
    return 0;
}

void RemoteDevice::DropInput()
{
    m_input.clear();
    m_inputStart = 0;
}

int RemoteDevice::DropReceived()
{
    DropInput();
    if (m_broken)
        return m_broken;
    std::uint8_t buffer[kChunk];
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // A hang-up is left for Read to find: reading 0 takes nothing away.
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN ? 0 : ConnectionError(errno);
        }
        // Commands among the bytes still count; the data goes.
        std::size_t data = 0;
        if (const int error = Decode(buffer, static_cast<std::size_t>(n), &data))
            return error;
    }
}

int RemoteDevice::PurgeServer(std::uint8_t queues)
{
    // The server purges when it reads the command: what the device sends
    // after that must not be dropped, so the answer is waited for, and what
    // came before it is of the time before the purge.
    const int error = Exchange({{ComCommand::PurgeData, {queues}}});
    DropInput();
    return error;
}

int RemoteDevice::Purge()
{
    if (const int error = DropReceived())
        return error;
    if (!IsRfc2217() || !m_codec.ComPortAccepted())
        return 0;
    return PurgeServer(com::kPurgeBoth);
}

int RemoteDevice::PurgeInput()
{
    if (const int error = DropReceived())
        return error;
    if (!IsRfc2217() || !m_codec.ComPortAccepted())
        return 0;
    return PurgeServer(com::kPurgeReceive);
}

int RemoteDevice::InQueue(std::size_t *count) const
{
    *count = m_input.size() - m_inputStart;
    if (m_broken && *count == 0)
        return m_broken;
    if (*count > 0)
        return 0;
    int waiting = 0;
    if (::ioctl(m_fd, FIONREAD, &waiting) < 0)
        return errno;
    if (waiting > 0) {
        *count = static_cast<std::size_t>(waiting);
        return 0;
    }
    // A socket the server has closed is readable with nothing in it: tell
    // that from an empty one, as a tty's hang-up is told.
    char byte = 0;
    const ssize_t n = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0)
        return EIO;
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : ConnectionError(errno);
    *count = 1;
    return 0;
}

int RemoteDevice::Read(void *buffer, std::size_t capacity, std::size_t *got)
{
    *got = 0;
    if (HasPending()) {
        const std::size_t n = std::min(capacity, m_input.size() - m_inputStart);
        std::memcpy(buffer, m_input.data() + m_inputStart, n);
        m_inputStart += n;
        if (m_inputStart == m_input.size())
            DropInput();
        *got = n;
        return 0;
    }
    if (m_broken)
        return m_broken;
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, capacity, MSG_DONTWAIT);
        if (n == 0 && capacity > 0)
            return EIO;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN ? 0 : ConnectionError(errno);
        }
        return Decode(static_cast<std::uint8_t *>(buffer), static_cast<std::size_t>(n), got);
    }
}

int RemoteDevice::WriteSome(const void *data, std::size_t length, std::size_t *written)
{
    *written = 0;
    if (m_broken)
        return m_broken;
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    // Commands, replies and the second half of a split IAC go first.
    if (const int error = FlushOut())
        return error;
    if (!m_out.empty())
        return 0;
    // The IAC whose escape has now gone out whole is the one offered again.
    if (std::exchange(m_owed, 0) > 0 && length > 0 && bytes[0] == telnet::IAC) {
        *written = 1;
        ++bytes;
        --length;
    }
    length = std::min(length, kChunk);
    if (length == 0)
        return 0;
    const bool escape = IsRfc2217() && std::memchr(bytes, telnet::IAC, length) != nullptr;
    if (escape) {
        m_escaped.clear();
        TelnetCodec::Escape({bytes, length}, &m_escaped);
    }
    const std::uint8_t *wire = escape ? m_escaped.data() : bytes;
    const std::size_t wireLength = escape ? m_escaped.size() : length;
    ssize_t n = 0;
    do
        n = ::send(m_fd, wire, wireLength, MSG_DONTWAIT | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == EAGAIN ? 0 : ConnectionError(errno);
    if (!escape) {
        *written += static_cast<std::size_t>(n);
        return 0;
    }
    bool halfIac = false;
    const std::size_t done = TelnetCodec::DataSent({bytes, length}, static_cast<std::size_t>(n), &halfIac);
    if (halfIac) {
        // Half of an IAC pair went: the other half goes before anything
        // else, and the byte counts once it has.
        m_out.push_back(telnet::IAC);
        m_owed = 1;
    }
    *written += done;
    return 0;
}

} // namespace platform
