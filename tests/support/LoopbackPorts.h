#pragma once
// Ports on 127.0.0.1 that behave as a port server that is not there: one
// that refuses, and one that never answers.
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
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
