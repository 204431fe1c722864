#pragma once
// A named pipe for the recording tests, with the other program's end played
// by the test: a reader opened, read and closed when the test says. And a
// watchdog that gets a test unstuck from a wait that would never end (a
// writer blocked on a pipe nobody reads), so that it fails instead of hanging.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class NamedPipe {
public:
    explicit NamedPipe(const QString &path) : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
    }
    ~NamedPipe()
    {
        CloseReader();
        ::unlink(m_path.constData());
    }
    NamedPipe(const NamedPipe &) = delete;
    NamedPipe &operator=(const NamedPipe &) = delete;

    bool IsMade() const { return m_made; }
    QString path() const { return QFile::decodeName(m_path); }

    // Opens the reading end without waiting for a writer.
    bool OpenReader()
    {
        m_reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return m_reader >= 0;
    }
    void CloseReader()
    {
        if (m_reader >= 0)
            ::close(m_reader);
        m_reader = -1;
    }
    // What the pipe holds now.
    QByteArray ReadNow()
    {
        QByteArray out;
        char buffer[65536];
        ssize_t n;
        while (m_reader >= 0 && (n = ::read(m_reader, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        return out;
    }

private:
    QByteArray m_path;
    bool m_made = false;
    int m_reader = -1;
};

// Once the test's thread has not said it is alive for staleMs, runs `rescue`
// on a thread of its own, once, until the watchdog goes (rescue returns when
// `stop` is set): say, reading the pipe a writer is blocked on.
class Watchdog {
public:
    using Rescue = std::function<void(const std::atomic<bool> &stop)>;

    explicit Watchdog(Rescue rescue, int staleMs = 3000) : m_rescue(std::move(rescue)), m_staleMs(staleMs)
    {
        Alive();
        m_thread = std::thread([this] { Run(); });
    }
    ~Watchdog()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    void Alive() { m_last = Clock::now().time_since_epoch().count(); }
    // The test was stuck and had to be got going again.
    bool Rescued() const { return m_rescued; }

private:
    using Clock = std::chrono::steady_clock;

    void Run()
    {
        std::unique_lock lock(m_lock);
        while (!m_stop) {
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
            const auto idle = Clock::now() - Clock::time_point(Clock::duration(m_last.load()));
            if (!m_stop && idle > std::chrono::milliseconds(m_staleMs)) {
                m_rescued = true;
                lock.unlock();
                m_rescue(m_stop);
                return;
            }
        }
    }

    Rescue m_rescue;
    int m_staleMs;
    std::atomic<Clock::rep> m_last{0};
    std::atomic<bool> m_rescued{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread m_thread;
};

// A rescue: reads the pipe (opening a reader lets a writer's open go on)
// and throws away what comes until stopped.
inline Watchdog::Rescue DrainPipe(const QString &path)
{
    return [name = QFile::encodeName(path)](const std::atomic<bool> &stop) {
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buffer[65536];
        while (fd >= 0 && !stop) {
            pollfd pfd{fd, POLLIN, 0};
            // A pipe without a writer polls as hung up at once: paced then.
            if (::poll(&pfd, 1, 50) <= 0 || ::read(fd, buffer, sizeof buffer) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd >= 0)
            ::close(fd);
    };
}
