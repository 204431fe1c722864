#pragma once
// Another program that has a device open: a child process that opens the
// path (without any lock) and keeps it until the fixture ends. It inherits
// none of this process's descriptors but keepFd: given a pseudo-terminal's
// master, it plays a program that owns both ends, as socat does.
#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

class HolderProcess {
public:
    explicit HolderProcess(const QString &path, int keepFd = -1)
    {
        const QByteArray file = path.toLocal8Bit();
        int ready[2], hold[2];
        if (::pipe(ready) < 0)
            return;
        if (::pipe(hold) < 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls in the child of a threaded test.
            for (int fd = 3; fd < 1024; ++fd) {
                if (fd != ready[1] && fd != hold[0] && fd != keepFd)
                    ::close(fd);
            }
            const int fd = ::open(file.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const char status = fd >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &status, 1);
            char c;
            (void)!::read(hold[0], &c, 1); // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char status = 'n';
        if (m_pid > 0 && ::read(ready[0], &status, 1) == 1)
            m_open = status == 'y';
        ::close(ready[0]);
    }
    ~HolderProcess()
    {
        if (m_hold >= 0)
            ::close(m_hold);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    HolderProcess(const HolderProcess &) = delete;
    HolderProcess &operator=(const HolderProcess &) = delete;

    bool IsHolding() const { return m_open; }
    int pid() const { return m_pid; }

private:
    int m_pid = -1;
    int m_hold = -1;
    bool m_open = false;
};
