#pragma once
// Another program on the far end of a line: a child process whose standard
// input and output are the slave of a pseudo-terminal pair (raw), run in a
// folder of its own. The test drives a transfer machine on the master.
#include "transfer/Machine.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

class PtyPeer {
public:
    PtyPeer(const QStringList &command, const QString &folder)
    {
        int slave = -1;
        if (::openpty(&m_master, &slave, nullptr, nullptr, nullptr) < 0)
            return;
        termios tio;
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        // Everything the child needs is made before fork: a threaded
        // test's child may only make async-signal-safe calls.
        std::vector<QByteArray> args;
        for (const QString &arg : command)
            args.push_back(arg.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const QByteArray dir = folder.toLocal8Bit();
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setsid();
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            ::dup2(null, 2);
            for (int fd = 3; fd < 1024; ++fd)
                ::close(fd);
            if (::chdir(dir.constData()) == 0)
                ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(slave);
        ::close(null);
    }
    ~PtyPeer()
    {
        if (m_pid > 0 && IsRunning()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    bool IsValid() const { return m_master >= 0 && m_pid > 0; }
    int pid() const { return m_pid; }
    int master() const { return m_master; }

    bool IsRunning()
    {
        if (m_exited)
            return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return !m_exited;
    }
    // The child's exit status (128 + the signal when one ended it); -1 while it runs.
    int exitCode() { return IsRunning() ? -1 : m_exitCode; }

    // Runs the machine against the child until both have ended or the time
    // is up; step (if any) is called at each turn with the time in ms. True
    // when both ended in time.
    // line (if any) sees every piece on its way and may change it: toChild
    // for what the machine sends.
    using Line = std::function<void(QByteArray *piece, bool toChild)>;
    bool Drive(transfer::Machine &machine, qint64 timeoutMs,
               const std::function<void(qint64)> &step = {}, const Line &line = {})
    {
        QElapsedTimer clock;
        clock.start();
        QByteArray pending;
        machine.Start(0);
        char buffer[65536];
        while (clock.elapsed() < timeoutMs) {
            const qint64 now = clock.elapsed();
            if (step)
                step(now);
            machine.Tick(now);
            const auto take = [&] {
                pending = machine.TakeOutput();
                if (line && !pending.isEmpty())
                    line(&pending, true);
            };
            if (pending.isEmpty())
                take();
            while (!pending.isEmpty()) {
                const ssize_t n = ::write(m_master, pending.constData(), size_t(pending.size()));
                if (n <= 0)
                    break;
                pending.remove(0, n);
                if (pending.isEmpty())
                    take();
            }
            const bool childRunning = IsRunning();
            if (!machine.IsRunning() && pending.isEmpty() && !childRunning)
                return true;
            pollfd pfd{m_master, short(POLLIN | (pending.isEmpty() ? 0 : POLLOUT)), 0};
            qint64 wait = 20;
            if (const qint64 deadline = machine.NextDeadlineMs(); deadline >= 0)
                wait = std::clamp<qint64>(deadline - now, 0, wait);
            ::poll(&pfd, 1, int(wait));
            // One read a turn, so that the step sees the transfer under way.
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                QByteArray piece(buffer, n);
                if (line)
                    line(&piece, false);
                machine.Receive(piece, clock.elapsed());
            }
            const bool hangup = n < 0 && errno == EIO;
            if (hangup && !IsRunning()) {
                // The child has gone and all it wrote has been read: nothing
                // more will come, so the machine's waits may as well pass
                // now, and what it sends goes nowhere.
                for (;;) {
                    machine.TakeOutput();
                    const qint64 deadline = machine.NextDeadlineMs();
                    if (deadline >= 0)
                        machine.Tick(deadline);
                    else if (!machine.HasOutput())
                        break;
                }
                return !machine.IsRunning();
            }
        }
        return false;
    }

private:
    int m_master = -1;
    int m_pid = -1;
    bool m_exited = false;
    int m_exitCode = -1;
};
