// Throughput and memory of the port engine on pseudo-terminals, against the
// plain system path. Prints one line per figure: name value unit.
#include "BenchPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <memory>
#include <sys/ioctl.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

using bench::CountingOwner;
using bench::Flood;
using bench::MiB;
using bench::OpenOrDie;
using bench::Pty;
using bench::Push;

constexpr qint64 kReceiveTotal = 64 * MiB;
constexpr qint64 kSendTotal = 16 * MiB;
// What the device streams: one block, again and again.
const QByteArray kBlock(64 * 1024, 'x');

// Reads fd until `total` bytes have come.
void Drain(int fd, qint64 total)
{
    std::vector<char> buffer(64 * 1024);
    qint64 done = 0;
    while (done < total) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            done += n;
        } else {
            pollfd pfd{fd, POLLIN, 0};
            ::poll(&pfd, 1, 10);
        }
    }
}

// `cat` draining the same kind of pty: the limit of the receive path.
double CatReceiveMbps()
{
    Pty pty;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, pty.slave.constData(), O_RDONLY | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    char cat[] = "cat";
    char *argv[] = {cat, nullptr};
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) {
        std::perror("cat");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Let cat open the slave before timing starts.
    for (int i = 0; i < 1000 && ::write(pty.master, "", 0) < 0; ++i)
        ::usleep(1000);
    ::usleep(50 * 1000);
    QElapsedTimer timer;
    timer.start();
    Push(pty.master, kBlock, kReceiveTotal);
    // The last bytes still queued are drained before cat sees the hang-up.
    int queued = 1;
    while (ioctl(pty.master, TIOCOUTQ, &queued) == 0 && queued > 0)
        ::usleep(100);
    const qint64 elapsed = timer.nsecsElapsed();
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return bench::Mbps(kReceiveTotal, elapsed);
}

void Receive(double *mbps, double *growthMiB)
{
    Pty pty;
    qputenv("VORLAN_COM1", pty.slave);
    CountingOwner owner;
    *mbps = bench::ReceiveMbps(pty.master, kBlock, kReceiveTotal, &owner);
    // Peak resident memory after 64 MiB against the resident size after the
    // first MiB: the receive path must not keep what it has handed over.
    *growthMiB = double(bench::StatusKiB("VmHWM:") - owner.rssAt1MiB) / 1024.0;
}

double DirectSendMbps()
{
    Pty pty;
    const int fd = ::open(pty.slave.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    std::thread reader(Drain, pty.master, kSendTotal);
    QElapsedTimer timer;
    timer.start();
    Push(fd, kBlock, kSendTotal);
    reader.join();
    const qint64 elapsed = timer.nsecsElapsed();
    ::close(fd);
    return bench::Mbps(kSendTotal, elapsed);
}

double EngineSendMbps()
{
    Pty pty;
    qputenv("VORLAN_COM1", pty.slave);
    CountingOwner owner;
    CSerialPort port;
    OpenOrDie(port, owner, int(kSendTotal));
    const std::vector<char> data(size_t(kSendTotal), 'y');
    QEventLoop loop;
    owner.loop = &loop;
    std::thread reader(Drain, pty.master, kSendTotal);
    QElapsedTimer timer;
    timer.start();
    port.SendBytes(data.data(), data.size());
    loop.exec(); // until WM_PORT_SENT
    reader.join();
    return bench::Mbps(kSendTotal, timer.nsecsElapsed());
}

double Ms(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// The longest of 100 re-initialisations (stop, wait, reopen, restart) while
// the device sends at full speed and the owner serves its notifications.
double StopUnderLoadMs()
{
    Pty pty;
    qputenv("VORLAN_COM1", pty.slave);
    CountingOwner owner;
    CSerialPort port;
    OpenOrDie(port, owner);
    Flood flood(pty.master);
    qint64 longest = 0;
    for (int i = 0; i < 100; ++i) {
        // Let the stream flow between two re-initialisations.
        const qint64 before = owner.received;
        QElapsedTimer wait;
        wait.start();
        while (owner.received - before < 256 * 1024 && wait.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer timer;
        timer.start();
        OpenOrDie(port, owner);
        longest = std::max(longest, timer.nsecsElapsed());
    }
    return Ms(longest);
}

// The longest time of 100 one-byte sends from SendBytes to the byte on the
// device side, while the device sends at full speed.
double SendLatencyUnderLoadMs()
{
    Pty pty;
    qputenv("VORLAN_COM1", pty.slave);
    CountingOwner owner;
    CSerialPort port;
    OpenOrDie(port, owner);
    std::atomic<int> arrived{0};
    std::atomic<bool> stop{false};
    std::thread listener([&] {
        char buffer[256];
        while (!stop.load()) {
            pollfd pfd{pty.master, POLLIN, 0};
            if (::poll(&pfd, 1, 5) > 0) {
                const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
                if (n > 0)
                    arrived += int(n);
            }
        }
    });
    qint64 longest = 0;
    {
        Flood flood(pty.master);
        for (int i = 0; i < 100; ++i) {
            const qint64 before = owner.received;
            while (owner.received - before < 64 * 1024)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const int expected = arrived.load() + 1;
            QElapsedTimer timer;
            timer.start();
            port.SendBytes("S", 1);
            while (arrived.load() < expected && timer.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            longest = std::max(longest, timer.nsecsElapsed());
        }
    }
    stop = true;
    listener.join();
    return Ms(longest);
}

// Stop and destruction while a 1 MiB write waits for a device that never
// reads: the longest of a few.
double StopStuckWriteMs()
{
    qint64 longest = 0;
    const std::vector<char> data(size_t(MiB), 'w');
    for (int i = 0; i < 5; ++i) {
        Pty pty;
        qputenv("VORLAN_COM1", pty.slave);
        CountingOwner owner;
        auto port = std::make_unique<CSerialPort>();
        OpenOrDie(*port, owner);
        port->SendBytes(data.data(), data.size());
        int queued = 0;
        while (::ioctl(pty.master, FIONREAD, &queued) == 0 && queued == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QElapsedTimer timer;
        timer.start();
        port->StopMonitor();
        port.reset();
        longest = std::max(longest, timer.nsecsElapsed());
    }
    return Ms(longest);
}

// Best of a few runs of each, taken in turns so that both see the same
// machine (it is shared: the best run shows the code, not the neighbours).
template <typename F, typename G>
std::pair<double, double> BestOfPairs(int runs, F &&f, G &&g)
{
    double bestF = 0, bestG = 0;
    for (int i = 0; i < runs; ++i) {
        bestF = std::max(bestF, f());
        bestG = std::max(bestG, g());
    }
    return {bestF, bestG};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bench::Selection wanted(argc, argv);

    if (wanted("engine.receive") || wanted("engine.rss")) {
        double growth = 0;
        const auto [engine, cat] = BestOfPairs(
            5,
            [&] {
                double mbps = 0;
                double runGrowth = 0;
                Receive(&mbps, &runGrowth);
                growth = std::max(growth, runGrowth);
                return mbps;
            },
            CatReceiveMbps);
        if (wanted("engine.receive")) {
            std::printf("engine.receive.mbps %.1f MB/s\n", engine);
            std::printf("engine.receive.ratio %.2f x\n", engine / cat);
        }
        if (wanted("engine.rss"))
            std::printf("engine.rss.growth_mib %.2f MiB\n", growth);
    }
    if (wanted("engine.send")) {
        const auto [engine, direct] = BestOfPairs(5, EngineSendMbps, DirectSendMbps);
        std::printf("engine.send.mbps %.1f MB/s\n", engine);
        std::printf("engine.send.ratio %.2f x\n", engine / direct);
    }
    if (wanted("engine.stop_under_load_ms"))
        std::printf("engine.stop_under_load_ms %.1f ms\n", StopUnderLoadMs());
    if (wanted("engine.send_latency_under_load_ms"))
        std::printf("engine.send_latency_under_load_ms %.1f ms\n", SendLatencyUnderLoadMs());
    if (wanted("engine.stop_stuck_write_ms"))
        std::printf("engine.stop_stuck_write_ms %.1f ms\n", StopStuckWriteMs());
    std::fflush(stdout);
    return 0;
}
