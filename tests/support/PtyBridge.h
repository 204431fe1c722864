#pragma once
// Joins two pseudo-terminal masters, as a null-modem cable joins two ports:
// what one side's program writes, the other's reads. Its own thread copies
// both ways until the object goes, holding back (not dropping) what a side
// cannot take yet.
#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

class PtyBridge {
public:
    PtyBridge(int a, int b) : m_fd{a, b}
    {
        for (const int fd : m_fd)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        m_thread = std::thread([this] { Run(); });
    }
    ~PtyBridge()
    {
        m_stop = true;
        m_thread.join();
    }
    PtyBridge(const PtyBridge &) = delete;
    PtyBridge &operator=(const PtyBridge &) = delete;

private:
    void Run()
    {
        QByteArray pending[2]; // waiting to be written to side i
        char buffer[65536];
        while (!m_stop) {
            pollfd fds[2];
            for (int i = 0; i < 2; ++i)
                fds[i] = {m_fd[i], short(POLLIN
                                         | (pending[i].isEmpty() ? 0 : POLLOUT)), 0};
            ::poll(fds, 2, 20);
            // A side whose program has not opened it (or has gone) hangs up
            // at once: no spinning on it.
            for (const pollfd &fd : fds) {
                if ((fd.revents & (POLLHUP | POLLERR)) && !(fd.revents & POLLIN)) {
                    ::usleep(5000);
                    break;
                }
            }
            for (int i = 0; i < 2; ++i) {
                // A side with much waiting for the other is not read from:
                // the other's slowness holds this one back, as on a line.
                if (pending[1 - i].size() < (1 << 20)) {
                    const ssize_t n = ::read(m_fd[i], buffer, sizeof buffer);
                    if (n > 0)
                        pending[1 - i].append(buffer, n);
                }
                if (!pending[i].isEmpty()) {
                    const ssize_t n = ::write(m_fd[i], pending[i].constData(), size_t(pending[i].size()));
                    if (n > 0)
                        pending[i].remove(0, n);
                }
            }
        }
    }

    int m_fd[2];
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
