#pragma once
// Ports on 127.0.0.1 that behave as a port server that is not there: one
// that refuses, one that never answers a connection, and one that takes
// connections and never says a word.
#include <QDeadlineTimer>
#include <QtGlobal>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Binds the socket to a port of 127.0.0.1 the kernel chooses: that port, or
// 0 on failure.
inline quint16 BindLoopback(int fd, sockaddr_in *bound = nullptr)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    if (bound)
        *bound = address;
    return ntohs(address.sin_port);
}

// Refuses every connection: bound, not listening, for as long as it lives.
class ClosedPort {
public:
    ClosedPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_port(BindLoopback(m_fd)) {}
    ~ClosedPort() { ::close(m_fd); }
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd;
    quint16 m_port;
};

// Never answers a connection: its queue of one is taken, so the system drops
// every further attempt's first packet and the attempt waits, as for a host
// that has gone from the network.
class SilentServer {
public:
    SilentServer()
    {
        sockaddr_in address{};
        if (BindLoopback(m_listener, &address) == 0 || ::listen(m_listener, 0) != 0)
            return;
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
    quint16 port() const { return m_port; }

private:
    int m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    quint16 m_port = 0;
};

// Accepts every connection and never says a word: a listener with room in
// its queue that nobody serves, as a server that is up but hung. Accept
// takes the next connection from the queue, to watch what the other side
// does with it.
class MuteServer {
public:
    MuteServer()
    {
        const quint16 port = BindLoopback(m_listener);
        if (port != 0 && ::listen(m_listener, 16) == 0)
            m_port = port;
    }
    ~MuteServer() { ::close(m_listener); }
    MuteServer(const MuteServer &) = delete;
    MuteServer &operator=(const MuteServer &) = delete;
    quint16 port() const { return m_port; }

    // The next connection made to it within the time: its socket (the
    // caller's to close), or -1.
    int Accept(int timeoutMs = 5000) const
    {
        pollfd pfd{m_listener, POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) != 1)
            return -1;
        return ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    }

    // True once the other side has closed the connection, within the time;
    // what it sent meanwhile is read and dropped.
    static bool ClosedByPeer(int fd, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        char buffer[256];
        while (!deadline.hasExpired()) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, int(qMax<qint64>(1, deadline.remainingTime()))) != 1)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                return true;
        }
        return false;
    }

private:
    int m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    quint16 m_port = 0;
};
