#pragma once
// The port engine as the benchmarks drive it: an owner that only counts, and
// COM1 opened as every benchmark opens it.
#include "BenchSupport.h"
#include "serial/PortMessages.h"
#include "serial/PortOwner.h"
#include "serial/SerialPort.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {

// Counts what arrives; quits `loop` once `target` bytes have come, or, with
// no target, at the first WM_PORT_SENT.
class CountingOwner : public QObject, public CPortOwner {
public:
    qint64 received = 0;
    qint64 target = 0;
    int sent = 0;
    long rssAt1MiB = 0;
    QEventLoop *loop = nullptr;

    void OnPortNotification(const PortNotification &n) override
    {
        received += qint64(n.received.size());
        for (const auto message : n.messages)
            sent += message == WM_PORT_SENT;
        if (rssAt1MiB == 0 && received >= MiB)
            rssAt1MiB = StatusKiB("VmRSS:");
        if (loop && ((target && received >= target) || (!target && sent)))
            loop->quit();
    }
    void WakeOwner(CSerialPort &port) override
    {
        QMetaObject::invokeMethod(this, [&port] { port.ServeNotifications(); }, Qt::QueuedConnection);
    }
};

// COM1 at 115200 8N1, monitored for bytes and the event character.
inline void OpenOrDie(CSerialPort &port, CPortOwner &owner, int sendBuffer = 512)
{
    if (!port.Initialise(&owner, 1, 115200, 'N', 8, 1, EV_RXCHAR | EV_RXFLAG, sendBuffer) || !port.StartMonitor()) {
        std::fprintf(stderr, "cannot open the pty\n");
        std::exit(1);
    }
}

// COM1, already leading to the device behind `master`, received by the
// engine while `total` bytes of `pattern` are pushed into `master` at full
// speed: the rate in MB/s. `owner`, when given, is left with its figures.
inline double ReceiveMbps(int master, const QByteArray &pattern, qint64 total, CountingOwner *owner = nullptr)
{
    CountingOwner own;
    CountingOwner &counter = owner ? *owner : own;
    CSerialPort port;
    OpenOrDie(port, counter);
    ResetPeakRss();
    QEventLoop loop;
    counter.loop = &loop;
    counter.target = total;
    QElapsedTimer timer;
    timer.start();
    std::thread writer([&] { Push(master, pattern, total); });
    loop.exec();
    const qint64 elapsed = timer.nsecsElapsed();
    writer.join();
    counter.loop = nullptr;
    return Mbps(total, elapsed);
}

// Floods `fd` (a pty's master) until destroyed: full-speed input for the
// port. The writes do not block, so that a flood can end while nobody reads.
class Flood {
public:
    explicit Flood(int fd)
        : m_thread([this, fd] {
              ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
              static const std::vector<char> block(64 * 1024, 'f');
              while (!m_stop.load()) {
                  if (::write(fd, block.data(), block.size()) <= 0) {
                      pollfd pfd{fd, POLLOUT, 0};
                      ::poll(&pfd, 1, 5);
                  }
              }
          })
    {
    }
    ~Flood()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace bench
