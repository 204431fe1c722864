#pragma once
// What the benchmarks share: a raw pseudo-terminal, the streams written into
// it, rates and the process's memory figures.
#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace bench {

inline constexpr qint64 MiB = 1024 * 1024;

// The figures asked for on the command line: all of them, or those whose
// names begin with its one argument.
class Selection {
public:
    Selection(int argc, char **argv) : m_only(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString()) {}
    // A figure's name or a group's prefix: wanted when it and the selection
    // overlap, so that a selected figure runs the group it needs.
    bool operator()(const char *name) const
    {
        const QString wanted = QString::fromLatin1(name);
        return m_only.isEmpty() || wanted.startsWith(m_only) || m_only.startsWith(wanted);
    }

private:
    QString m_only;
};

// The benchmarks of the window run it offscreen unless told otherwise.
inline void DefaultToOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A pseudo-terminal whose slave (opened by path) is raw from the start.
struct Pty {
    int master = -1;
    QByteArray slave;
    Pty()
    {
        int s = -1;
        char name[128] = {};
        if (::openpty(&master, &s, name, nullptr, nullptr) < 0) {
            std::perror("openpty");
            std::exit(1);
        }
        termios tio;
        ::tcgetattr(s, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(s, TCSANOW, &tio);
        ::close(s);
        slave = name;
    }
    ~Pty() { ::close(master); }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;
};

// Lines of words of many lengths, some wider than the area, CR LF ended.
inline QByteArray MakeText()
{
    QRandomGenerator random(42);
    QByteArray text;
    while (text.size() < 64 * 1024) {
        const int length = random.bounded(8) == 0 ? 60 + random.bounded(140) : random.bounded(60);
        for (int i = 0; i < length; ++i)
            text.append(random.bounded(6) == 0 ? ' ' : char('a' + random.bounded(26)));
        text.append("\r\n");
    }
    return text;
}

// Bytes of every value, evenly: what a wrong baud rate or a binary protocol
// brings.
inline QByteArray MakeRandom()
{
    QRandomGenerator random(7);
    QByteArray bytes(64 * 1024, '\0');
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// Writes `total` bytes of `pattern` into fd as fast as the kernel takes them;
// once, half-way, calls `halfway`.
inline void Push(int fd, const QByteArray &pattern, qint64 total, const std::function<void()> &halfway = {})
{
    qint64 done = 0;
    bool posted = false;
    while (done < total) {
        if (!posted && done >= total / 2 && halfway) {
            posted = true;
            halfway();
        }
        const qint64 at = done % pattern.size();
        const qint64 chunk = std::min<qint64>(pattern.size() - at, total - done);
        const ssize_t n = ::write(fd, pattern.constData() + at, size_t(chunk));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EIO || errno == EINTR)) {
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, 10);
        } else {
            std::perror("write");
            std::exit(1);
        }
    }
}

// Runs the event loop until `done` holds, looking every `pollMs`. The thread
// sleeps between events as the window's does in use; a loop of
// processEvents() would keep a core busy and slow every other thread.
inline void RunUntil(const std::function<bool()> &done, int pollMs = 1)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(pollMs);
    loop.exec();
}

inline double Mbps(qint64 bytes, qint64 nanoseconds)
{
    return double(bytes) / 1e6 / (double(nanoseconds) / 1e9);
}

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
inline long StatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').front().toLong();
    return 0;
}

// Starts the peak resident size (VmHWM) afresh from here.
inline void ResetPeakRss()
{
    if (QFile refs(QStringLiteral("/proc/self/clear_refs")); refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace bench
