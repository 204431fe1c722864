// The engine on a port server's port: ser2net on 127.0.0.1 with a
// pseudo-terminal behind it, reached over RFC 2217, against socat draining
// the same server. Prints one line per figure: name value unit.
#include "BenchPort.h"
#include "Ser2net.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <atomic>
#include <cstdio>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

using bench::CountingOwner;
using bench::Flood;
using bench::MiB;
using bench::OpenOrDie;
using bench::Push;

constexpr qint64 kReceiveTotal = 64 * MiB;
const QByteArray kBlock(64 * 1024, 'x');

QByteArray Address(const Ser2net &server)
{
    return "rfc2217://127.0.0.1:" + QByteArray::number(server.port(Ser2net::Rfc2217));
}

double EngineReceiveMbps(Ser2net &server)
{
    qputenv("VORLAN_COM1", Address(server));
    return bench::ReceiveMbps(server.master(Ser2net::Rfc2217), kBlock, kReceiveTotal);
}

// socat draining the same connection into /dev/null: the limit of the path
// through the server.
double SocatReceiveMbps(Ser2net &server)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const QByteArray target = "TCP:127.0.0.1:" + QByteArray::number(server.port(Ser2net::Rfc2217));
    char socat[] = "socat";
    char minus[] = "-u";
    char in[] = "-";
    char *argv[] = {socat, minus, const_cast<char *>(target.constData()), in, nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "socat", &actions, nullptr, argv, environ) != 0) {
        std::perror("socat");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Let socat connect and ser2net open the line before timing starts.
    ::usleep(300 * 1000);
    const int master = server.master(Ser2net::Rfc2217);
    QElapsedTimer timer;
    timer.start();
    Push(master, kBlock, kReceiveTotal);
    // What is still queued on the line is taken before the clock stops.
    int queued = 1;
    while (::ioctl(master, TIOCOUTQ, &queued) == 0 && queued > 0)
        ::usleep(100);
    const qint64 elapsed = timer.nsecsElapsed();
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return bench::Mbps(kReceiveTotal, elapsed);
}

// The longest of 20 stops (the engine told to stop, its thread ended and the
// connection closed) while the server streams at full speed.
double StopUnderFloodMs(Ser2net &server)
{
    qputenv("VORLAN_COM1", Address(server));
    Flood flood(server.master(Ser2net::Rfc2217));
    qint64 longest = 0;
    for (int i = 0; i < 20; ++i) {
        CountingOwner owner;
        auto port = std::make_unique<CSerialPort>();
        OpenOrDie(*port, owner);
        QElapsedTimer wait;
        wait.start();
        while (owner.received < 1 * MiB && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer timer;
        timer.start();
        port.reset();
        longest = std::max(longest, timer.nsecsElapsed());
    }
    return double(longest) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bench::Selection wanted(argc, argv);
    Ser2net server;
    if (!server.Start()) {
        std::fprintf(stderr, "cannot start ser2net\n");
        return 1;
    }
    if (wanted("remote.receive") || wanted("remote.ratio")) {
        double engine = 0, socat = 0;
        for (int i = 0; i < 3; ++i) {
            engine = std::max(engine, EngineReceiveMbps(server));
            socat = std::max(socat, SocatReceiveMbps(server));
        }
        if (wanted("remote.receive"))
            std::printf("remote.receive.mbps %.1f MB/s\n", engine);
        if (wanted("remote.ratio"))
            std::printf("remote.ratio %.2f x\n", engine / socat);
    }
    if (wanted("remote.stop_ms"))
        std::printf("remote.stop_ms %.1f ms\n", StopUnderFloodMs(server));
    std::fflush(stdout);
    return 0;
}
