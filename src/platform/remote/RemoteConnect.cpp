/*
 * Makes TCP connections that can time out or be cancelled, and words their failures for the user.
 * ConnectTcp resolves the host and hands its addresses one by one to ConnectOne until a socket
 * connects, all under one deadline. Failures travel as a ConnectFailure, whose reason tells how
 * its error number is to be read. SettingFailure builds the same type from an error number, and
 * ConnectFailureText turns either into a message.
 */
#include "platform/remote/RemoteConnect.h"

#include "platform/SystemError.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <climits>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// One attempt on one address of the host; the socket, or -1 with errno in *error.
int ConnectOne(const addrinfo &ai, const QDeadlineTimer &deadline, int cancelFd, int *error)
{
    // Non-blocking, so that connect returns at once and the waiting is done in poll, where the
    // deadline and cancelFd can end it. The socket is handed to the caller still in this mode.
    const int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    // The code is passed by value, so errno is read before close can change it.
    const auto fail = [&](int code) {
        *error = code;
        ::close(fd);
        return -1;
    };
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) < 0 && errno != EINPROGRESS)
        return fail(errno);
    for (;;) {
        // Worked out anew on each pass, so interrupted waits do not extend the total. When poll
        // runs out of time it returns 0, and the next pass ends here with ETIMEDOUT.
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return fail(ETIMEDOUT);
        pollfd pfd[] = {{fd, POLLOUT, 0}, {cancelFd, POLLIN, 0}};
        const int ready = ::poll(pfd, cancelFd >= 0 ? 2 : 1, static_cast<int>(std::min<qint64>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return fail(errno);
        // Checked before the socket, so a cancel wins when both are ready. Any event counts, a
        // hang-up included; without a cancelFd the entry keeps its initial 0. Nothing is read from
        // the descriptor, so it stays signalled.
        if (pfd[1].revents != 0)
            return fail(ECANCELED);
        if (ready > 0)
            break;
    }
    // Poll only says that the attempt is over, not how it went; SO_ERROR holds the outcome, 0 for
    // a connection.
    int result = 0;
    socklen_t length = sizeof result;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) < 0)
        return fail(errno);
    if (result != 0)
        return fail(result);
    // A terminal's keystrokes go out as they are typed, not gathered.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A server that vanishes without a word is found out in the end.
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    return fd;
}

} // namespace

int ConnectTcp(const RemoteAddress &address, int timeoutMs, ConnectFailure *failure, int cancelFd)
{
    *failure = {};
    // Started before the lookup, so time spent resolving the name is taken from the time left for
    // connecting.
    const QDeadlineTimer deadline(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string port = std::to_string(address.port);
    // The lookup itself blocks; the resolver bounds it by its own time-outs.
    const int lookup = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found);
    if (lookup != 0) {
        // For EAI_SYSTEM the cause is in errno; the other codes are the resolver's own numbers and
        // need ChineseResolverText instead of ChineseSystemText.
        if (lookup == EAI_SYSTEM)
            *failure = {ConnectFailure::Reason::System, errno};
        else
            *failure = {ConnectFailure::Reason::NameNotFound, lookup};
        return -1;
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    int error = EHOSTUNREACH;
    for (const addrinfo *ai = found; ai; ai = ai->ai_next) {
        const int fd = ConnectOne(*ai, deadline, cancelFd, &error);
        if (fd >= 0)
            return fd;
        // The deadline and the cancel apply to the whole call, so further addresses are pointless.
        // After another error, such as a refusal over IPv6, the next address gets its turn, and
        // the last error is the one reported.
        if (error == ETIMEDOUT || error == ECANCELED)
            break;
    }
    *failure = error == ETIMEDOUT ? ConnectFailure{ConnectFailure::Reason::TimedOut, ETIMEDOUT}
                                  : ConnectFailure{ConnectFailure::Reason::System, error};
    return -1;
}

ConnectFailure SettingFailure(int error)
{
    switch (error) {
    case ETIMEDOUT:
        return {ConnectFailure::Reason::NoAnswer, error};
    case ENOTSUP:
        return {ConnectFailure::Reason::NoComPort, error};
    case EINVAL:
        return {ConnectFailure::Reason::SettingRefused, error};
    default:
        return {ConnectFailure::Reason::System, error};
    }
}

QString ConnectFailureText(const RemoteAddress &address, const ConnectFailure &failure)
{
    const QString where = QString::fromStdString(HostPort(address));
    QString reason;
    // The reasons that break out of the switch complete the common "cannot connect" sentence
    // below. The last three arise after the connection was made, so they return sentences of their
    // own.
    switch (failure.reason) {
    case ConnectFailure::Reason::None:
        break;
    case ConnectFailure::Reason::NameNotFound:
        reason = ChineseResolverText(failure.error);
        break;
    case ConnectFailure::Reason::TimedOut:
        reason = QStringLiteral("%1（%2 秒无应答）").arg(ChineseSystemText(ETIMEDOUT)).arg(kConnectTimeoutMs / 1000);
        break;
    case ConnectFailure::Reason::System:
        reason = ChineseSystemText(failure.error);
        break;
    case ConnectFailure::Reason::NoAnswer:
        return QStringLiteral("%1 接受了连接，但 %2 秒内没有应答 RFC 2217 的协商或串口设置，串口设置无法生效，连接已关闭。"
                              "请确认服务器在这个端口上提供 RFC 2217（例如 ser2net 的 telnet(rfc2217)）。")
            .arg(where)
            .arg(kAnswerTimeoutMs / 1000);
    case ConnectFailure::Reason::NoComPort:
        return QStringLiteral("%1 不支持 RFC 2217 的串口控制，串口设置无法生效，连接已关闭。"
                              "请在服务器上为这个端口启用 RFC 2217（例如 ser2net 的 telnet(rfc2217)）。")
            .arg(where);
    case ConnectFailure::Reason::SettingRefused:
        return QStringLiteral("%1 不接受所选的串口设置，连接已关闭。请选择远端串口支持的波特率、校验位、数据位和停止位。")
            .arg(where);
    }
    // Both values go in with a single arg call, so a percent sign within one is not taken for a
    // placeholder.
    return QStringLiteral("无法连接 %1：%2").arg(where, reason);
}

} // namespace platform
