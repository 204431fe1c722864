#pragma once
// A real port server for the remote-port tests: ser2net 4 on 127.0.0.1 with
// a pseudo-terminal behind each of its ports: RFC 2217, Telnet without the
// com port option, and raw TCP. The test plays the device on the masters.
#include "LoopbackPorts.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

class Ser2net {
public:
    // One pseudo-terminal: the master for the test, the slave's path for ser2net.
    struct Pty {
        int master = -1;
        QString slavePath;
    };

    enum Kind { Rfc2217, Telnet, Tcp, KindCount };

    Ser2net()
    {
        for (Pty *pty : {&m_ptys[0], &m_ptys[1], &m_ptys[2]}) {
            int slave = -1;
            char name[128] = {};
            if (::openpty(&pty->master, &slave, name, nullptr, nullptr) < 0)
                return;
            ::close(slave);
            ::fcntl(pty->master, F_SETFL, ::fcntl(pty->master, F_GETFL) | O_NONBLOCK);
            pty->slavePath = QString::fromLocal8Bit(name);
        }
        for (quint16 &port : m_ports)
            port = FreePort();
    }
    ~Ser2net()
    {
        Stop();
        for (const Pty *pty : {&m_ptys[0], &m_ptys[1], &m_ptys[2]}) {
            if (pty->master >= 0)
                ::close(pty->master);
        }
    }
    Ser2net(const Ser2net &) = delete;
    Ser2net &operator=(const Ser2net &) = delete;

    // Writes the configuration, starts the server and waits until both
    // ports accept.
    bool Start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {"/usr/sbin", "/usr/bin", "/sbin"});
        if (program.isEmpty() || !m_dir.isValid())
            return false;
        const QString config = m_dir.filePath(QStringLiteral("ser2net.yaml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        static const char *const accepters[] = {"telnet(rfc2217),tcp", "telnet,tcp", "tcp"};
        QString text;
        for (int kind = 0; kind < KindCount; ++kind) {
            if (m_ports[kind] == 0 || m_ptys[kind].master < 0)
                return false;
            // kickolduser: a test's connection never waits for the last one's.
            text += QStringLiteral("connection: &port%1\n"
                                   "  accepter: %2,127.0.0.1,%3\n"
                                   "  connector: serialdev,%4,9600n81,local\n"
                                   "  options:\n"
                                   "    kickolduser: true\n")
                        .arg(kind)
                        .arg(QLatin1String(accepters[kind]))
                        .arg(m_ports[kind])
                        .arg(m_ptys[kind].slavePath);
        }
        file.write(text.toUtf8());
        file.close();
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        // -n: stay in the foreground, -u: no UUCP lock files for the ptys.
        m_process.start(program, {"-n", "-u", "-c", config, "-P", m_dir.filePath(QStringLiteral("ser2net.pid"))});
        if (!m_process.waitForStarted(5000))
            return false;
        for (const quint16 port : m_ports) {
            if (!WaitForPort(port))
                return false;
        }
        return true;
    }

    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    quint16 port(Kind kind) const { return m_ports[kind]; }
    // The master of the pseudo-terminal behind a port.
    int master(Kind kind) const { return m_ptys[kind].master; }

    // Writes all of data to a master within the deadline.
    static bool Write(int master, const QByteArray &data, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        qsizetype done = 0;
        while (done < data.size() && !deadline.hasExpired()) {
            const ssize_t n = ::write(master, data.constData() + done, size_t(data.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            pollfd pfd{master, POLLOUT, 0};
            ::poll(&pfd, 1, 20);
        }
        return done == data.size();
    }

    // Reads from a master until count bytes have come or the deadline passes.
    static QByteArray Read(int master, qsizetype count, int timeoutMs = 5000)
    {
        QByteArray out;
        QDeadlineTimer deadline(timeoutMs);
        char buffer[4096];
        while (out.size() < count && !deadline.hasExpired()) {
            const ssize_t n = ::read(master, buffer, size_t(std::min<qsizetype>(count - out.size(), sizeof buffer)));
            if (n > 0) {
                out.append(buffer, n);
                continue;
            }
            // EIO while ser2net has the slave closed: wait as for EAGAIN.
            pollfd pfd{master, POLLIN, 0};
            ::poll(&pfd, 1, 20);
        }
        return out;
    }

private:
    // A port nobody listens on now (the kernel's choice of a free one).
    static quint16 FreePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const quint16 port = BindLoopback(fd);
        ::close(fd);
        return port;
    }

    static bool Accepts(quint16 port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    bool WaitForPort(quint16 port)
    {
        QDeadlineTimer deadline(10000);
        while (!Accepts(port)) {
            if (deadline.hasExpired() || m_process.state() != QProcess::Running)
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    Pty m_ptys[KindCount];
    quint16 m_ports[KindCount] = {};
};
