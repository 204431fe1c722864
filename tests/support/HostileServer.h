#pragma once
// A port server on 127.0.0.1 that a test turns hostile. It starts serving:
// RFC 2217 negotiation accepted, every com port request answered with its
// own value, data ignored (so raw TCP clients are served too). Told so, it
// drops every connection as soon as it has accepted it, as ser2net does
// while the device behind it is missing; or, reading nothing and answering
// nothing, floods its client with Telnet negotiations that each want an
// answer, or streams kStreamBytes of data.
#include "LoopbackPorts.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class HostileServer {
public:
    enum class Mode { Serve, Drop, Flood, Stream };
    static constexpr qint64 kStreamBytes = 16 * 1024 * 1024;

    HostileServer()
    {
        if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        if (BindLoopback(m_listener) == 0 || ::listen(m_listener, 64) != 0)
            return;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~HostileServer()
    {
        m_stop = true;
        Wake();
        if (m_thread.joinable())
            m_thread.join();
        CloseClient();
        ::close(m_listener);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    HostileServer(const HostileServer &) = delete;
    HostileServer &operator=(const HostileServer &) = delete;

    quint16 port() const { return m_port; }
    // Serve: from now on. Drop: the client served now is dropped too.
    // Flood, Stream: the client served now is flooded, and every later one
    // at once.
    void SetMode(Mode mode)
    {
        m_mode = mode;
        Wake();
    }
    // Connections accepted so far.
    int connections() const { return m_connections.load(); }
    // Bytes the floods and streams have handed to the system so far.
    qint64 flooded() const { return m_flooded.load(); }
    // The flooded client closed its connection.
    bool floodEnded() const { return m_floodEnded.load(); }

private:
    enum class State { Data, Iac, Verb, Sub, SubIac };

    void Wake()
    {
        const char byte = 0;
        (void)!::write(m_wake[1], &byte, 1);
    }

    void CloseClient()
    {
        if (m_client >= 0)
            ::close(m_client);
        m_client = -1;
        m_state = State::Data;
        m_sub.clear();
    }

    void Send(const std::vector<unsigned char> &bytes)
    {
        // Answers are small: a served client reads them.
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += std::size_t(n);
        }
    }

    // What a server says to each byte its client sends.
    void Take(unsigned char byte, std::vector<unsigned char> *out)
    {
        constexpr unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
        switch (m_state) {
        case State::Data:
            if (byte == IAC)
                m_state = State::Iac;
            break;
        case State::Iac:
            if (byte >= WILL && byte <= DONT) {
                m_verb = byte;
                m_state = State::Verb;
            } else {
                m_state = byte == SB ? State::Sub : State::Data;
                m_sub.clear();
            }
            break;
        case State::Verb:
            // BINARY and SUPPRESS-GO-AHEAD both ways, the com port option offered by the client.
            if (m_verb == WILL)
                out->insert(out->end(), {IAC, DO, byte});
            else if (m_verb == DO)
                out->insert(out->end(), {IAC, static_cast<unsigned char>(byte <= 3 ? WILL : WONT), byte});
            m_state = State::Data;
            break;
        case State::Sub:
            if (byte == IAC)
                m_state = State::SubIac;
            else
                m_sub.push_back(byte);
            break;
        case State::SubIac:
            if (byte == IAC) {
                m_sub.push_back(IAC);
                m_state = State::Sub;
                break;
            }
            if (byte == SE && m_sub.size() >= 2 && m_sub[0] == 44) {
                // The request's own value comes back as the answer.
                out->insert(out->end(), {IAC, SB, 44, static_cast<unsigned char>(m_sub[1] + 100)});
                for (std::size_t i = 2; i < m_sub.size(); ++i) {
                    out->push_back(m_sub[i]);
                    if (m_sub[i] == IAC)
                        out->push_back(IAC);
                }
                out->insert(out->end(), {IAC, SE});
            }
            m_state = State::Data;
            break;
        }
    }

    void Run()
    {
        // IAC WILL ECHO, which a client that does not want the server to
        // echo refuses each time with IAC DONT ECHO.
        std::vector<unsigned char> flood;
        for (int i = 0; i < 64 * 1024 / 3; ++i)
            flood.insert(flood.end(), {255, 251, 1});
        const std::vector<unsigned char> data(64 * 1024, 'x');
        qint64 streamed = 0; // to the client now served
        while (!m_stop.load()) {
            const Mode mode = m_mode.load();
            if (mode == Mode::Drop)
                CloseClient();
            const bool sending = mode == Mode::Flood || (mode == Mode::Stream && streamed < kStreamBytes);
            const short clientEvents = sending ? POLLOUT : mode == Mode::Stream ? 0 : POLLIN;
            pollfd fds[] = {{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}, {m_client, clientEvents, 0}};
            if (::poll(fds, m_client >= 0 ? 3 : 2, -1) < 0)
                continue;
            if (fds[0].revents) {
                char buffer[64];
                while (::read(m_wake[0], buffer, sizeof buffer) > 0) {
                }
                continue; // the mode is looked at again
            }
            if (fds[1].revents) {
                const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    ++m_connections;
                    CloseClient();
                    streamed = 0;
                    if (mode == Mode::Drop)
                        ::close(fd);
                    else
                        m_client = fd;
                }
                continue;
            }
            if (m_client < 0 || !fds[2].revents)
                continue;
            if (mode == Mode::Stream && !sending) {
                CloseClient(); // all sent, and the client has hung up
                continue;
            }
            if (sending) {
                const std::size_t length = mode == Mode::Flood
                                               ? flood.size()
                                               : std::size_t(std::min<qint64>(qint64(data.size()), kStreamBytes - streamed));
                const ssize_t n = ::send(m_client, mode == Mode::Flood ? flood.data() : data.data(), length,
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    m_flooded += n;
                    streamed += n;
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    m_floodEnded = true;
                    CloseClient();
                }
                continue;
            }
            unsigned char buffer[4096];
            const ssize_t n = ::recv(m_client, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                CloseClient();
                continue;
            }
            std::vector<unsigned char> out;
            for (ssize_t i = 0; i < n; ++i)
                Take(buffer[i], &out);
            Send(out);
        }
    }

    int m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<Mode> m_mode{Mode::Serve};
    std::atomic<int> m_connections{0};
    std::atomic<qint64> m_flooded{0};
    std::atomic<bool> m_floodEnded{false};
    // The server thread's own.
    int m_client = -1;
    State m_state = State::Data;
    unsigned char m_verb = 0;
    std::vector<unsigned char> m_sub;
};
