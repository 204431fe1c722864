#pragma once
// A pseudo-terminal pair playing a serial device: the test works the master
// side, the program opens the slave as COMn through VORLAN_COMn.
#include "platform/PortSettings.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

class PtyDevice {
public:
    explicit PtyDevice(unsigned comNumber = 1)
        : m_comNumber(comNumber), m_variable(QByteArray("VORLAN_COM") + QByteArray::number(comNumber))
    {
        int slave = -1;
        char name[128] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) < 0)
            return;
        // The program opens the slave by its path; ours is not needed.
        ::close(slave);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_slavePath = QString::fromLocal8Bit(name);
        qputenv(m_variable.constData(), m_slavePath.toLocal8Bit());
    }
    ~PtyDevice()
    {
        qunsetenv(m_variable.constData());
        CloseMaster();
    }
    PtyDevice(const PtyDevice &) = delete;
    PtyDevice &operator=(const PtyDevice &) = delete;

    bool IsValid() const { return m_master >= 0; }
    unsigned comNumber() const { return m_comNumber; } // the n of the COMn it plays
    int master() const { return m_master; }
    QString slavePath() const { return m_slavePath; }

    // The device goes away (a USB adapter pulled out).
    void CloseMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // Writes all of data within the deadline.
    bool Write(const QByteArray &data, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(m_master, data.constData() + done, size_t(data.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (deadline.hasExpired())
                return false;
            pollfd pfd{m_master, POLLOUT, 0};
            ::poll(&pfd, 1, 20);
        }
        return true;
    }

    // Reads until `count` bytes have come or the deadline passes; returns what came.
    QByteArray Read(qsizetype count, int timeoutMs = 5000)
    {
        QByteArray out;
        QDeadlineTimer deadline(timeoutMs);
        char buffer[4096];
        while (out.size() < count && !deadline.hasExpired()) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                out.append(buffer, n);
                continue;
            }
            // EIO: the slave is not open at the moment; wait as for EAGAIN.
            pollfd pfd{m_master, POLLIN, 0};
            ::poll(&pfd, 1, 20);
        }
        return out;
    }

    // Whatever arrives within the given time (for checking that nothing does).
    QByteArray Drain(int timeoutMs) { return Read(1 << 30, timeoutMs); }

    // A descriptor of our own on the slave (raw), for looking at its queue
    // while the program has it open; the caller closes it.
    int OpenSlave() const
    {
        const int fd = ::open(m_slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        termios tio;
        if (fd >= 0 && ::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
        return fd;
    }

    // The slave's line settings, as the program left them.
    bool SlaveTermios(termios *tio) const { return ::tcgetattr(m_master, tio) == 0; }

    // The slave's flow control is `flow`, and only it.
    bool FlowIs(platform::FlowControl flow) const
    {
        termios tio;
        if (!SlaveTermios(&tio))
            return false;
        const bool rtscts = tio.c_cflag & CRTSCTS;
        const bool xonxoff = (tio.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF);
        return rtscts == (flow == platform::FlowControl::RtsCts)
               && xonxoff == (flow == platform::FlowControl::XonXoff);
    }

private:
    unsigned m_comNumber;
    QByteArray m_variable;
    int m_master = -1;
    QString m_slavePath;
};

// The program holds its port with an exclusive lock: a device (a pseudo-
// terminal's slave or any other path) is free once it has let go.
inline bool PortIsFree(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}
