// File transfer with YMODEM and ZMODEM, timed against lrzsz over pseudo-
// terminals joined like a cable (the same bridge for both sides of a
// comparison):
//   transfer.ymodem1k.ratio        16 MiB from our YMODEM sender (1K blocks) to
//                                  rb, against sb sending the same to rb: sb's
//                                  time / ours (1: as fast as lrzsz)
//   transfer.zmodem.ratio          the same with our ZMODEM sender, sz and rz
//   transfer.zmodem_receive.ratio  16 MiB from sz into our ZMODEM receiver
//                                  (written to disk), against into rz
//   transfer.window_zmodem.mbps    16 MiB sent by the real window to rz
//   transfer.click_latency_ms      meanwhile, the longest wait of a click
//   transfer.rss.growth_mib        1 GiB sent by the real window with ZMODEM
//                                  to rz: peak resident size over that before it
// Prints one line per figure: name value unit. Best of three for the ratios.
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "PtyBridge.h"
#include "PtyPeer.h"

#include "ControlIds.h"
#include "VorlanDlg.h"
#include "platform/MessageBox.h"
#include "platform/gui/OpenFileDialog.h"
#include "transfer/BlockSender.h"
#include "transfer/DiskFiles.h"
#include "transfer/Outcome.h"
#include "transfer/ZmodemReceiver.h"
#include "transfer/ZmodemSender.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <memory>
#include <thread>

namespace {

using bench::MiB;
using namespace transfer;

constexpr qint64 kSize = 16 * MiB;
constexpr qint64 kLargeSize = 1024 * MiB;
constexpr qint64 kTimeoutMs = 600000;
constexpr int kClickEveryMs = 50;

// A raw pseudo-terminal whose slave we hold: our machine's end of the cable.
struct OurEnd {
    bench::Pty pty;
    int fd = -1;
    OurEnd()
    {
        fd = ::open(pty.slave.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio;
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    ~OurEnd() { ::close(fd); }
};

// Runs the machine on fd until it has ended, said all it had to, and
// `otherDone` holds; false when the time is up.
bool Drive(Machine &machine, int fd, const std::function<bool()> &otherDone)
{
    QElapsedTimer clock;
    clock.start();
    machine.SetTurnaroundMs(1);
    machine.Start(0);
    QByteArray pending;
    std::vector<char> buffer(256 * 1024);
    while (clock.elapsed() < kTimeoutMs) {
        const qint64 now = clock.elapsed();
        machine.Tick(now);
        if (pending.isEmpty())
            pending = machine.TakeOutput();
        while (!pending.isEmpty()) {
            const ssize_t n = ::write(fd, pending.constData(), size_t(pending.size()));
            if (n <= 0)
                break;
            pending.remove(0, n);
            if (pending.isEmpty())
                pending = machine.TakeOutput();
        }
        // The other side is asked every turn: it may end while our machine
        // still waits (a receiver for a closing "OO" that never comes).
        const bool otherEnded = otherDone();
        if (!machine.IsRunning() && pending.isEmpty() && !machine.HasOutput() && otherEnded)
            return true;
        pollfd pfd{fd, short(POLLIN | (pending.isEmpty() ? 0 : POLLOUT)), 0};
        qint64 wait = 20;
        if (const qint64 deadline = machine.NextDeadlineMs(); deadline >= 0)
            wait = std::clamp<qint64>(deadline - now, 0, wait);
        ::poll(&pfd, 1, int(wait));
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0)
            machine.Receive(std::span<const char>(buffer.data(), size_t(n)), clock.elapsed());
    }
    return false;
}

// Holds a peer's end of its pseudo-terminal open, so that what the peer
// wrote just before it ended (ZMODEM's closing "OO") is still there to be read:
// the last close of a slave throws away what its master has not read.
struct HeldSlave {
    int fd;
    explicit HeldSlave(const PtyPeer &peer) : fd(::open(::ptsname(peer.master()), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~HeldSlave()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool WaitFor(PtyPeer &peer)
{
    QElapsedTimer clock;
    clock.start();
    while (peer.IsRunning() && clock.elapsed() < kTimeoutMs)
        ::usleep(2000);
    return peer.exitCode() == 0;
}

void Fail(const char *what)
{
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
}

QString Fresh(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// Seconds for lrzsz's sender to send `file` to its receiver: until both have
// ended, or with untilSenderEnds until the sender has (rz now and then waits
// long for a closing "OO" that has come).
double LrzszSeconds(const QTemporaryDir &dir, const QStringList &sender, const QStringList &receiver,
                    bool untilSenderEnds = false)
{
    PtyPeer to(receiver, Fresh(dir, QStringLiteral("to")));
    QElapsedTimer clock;
    clock.start();
    PtyPeer from(sender, dir.path());
    const HeldSlave heldTo(to), heldFrom(from);
    PtyBridge bridge(from.master(), to.master());
    const bool sent = WaitFor(from);
    if (qEnvironmentVariableIsSet("BENCH_DEBUG"))
        std::fprintf(stderr, "sender ended after %.2f s (%d), receiver running %d\n", double(clock.elapsed()) / 1e3,
                     from.exitCode(), int(to.IsRunning()));
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!sent || !WaitFor(to))
        Fail("lrzsz");
    return untilSenderEnds ? seconds : double(clock.nsecsElapsed()) / 1e9;
}

// Seconds for our sender (YMODEM or ZMODEM) to send `file` to lrzsz's receiver.
double OurSendSeconds(const QTemporaryDir &dir, Protocol protocol, const QStringList &receiver)
{
    int error = 0;
    platform::FileKind kind{};
    std::unique_ptr<DiskSource> source = DiskSource::Open(dir.filePath(QStringLiteral("file.bin")), &error, &kind);
    if (!source)
        Fail("open");
    std::unique_ptr<Machine> machine;
    if (protocol == Protocol::Zmodem)
        machine = std::make_unique<ZmodemSender>(std::vector<Source *>{source.get()});
    else
        machine = std::make_unique<BlockSender>(protocol, std::vector<Source *>{source.get()});
    PtyPeer to(receiver, Fresh(dir, QStringLiteral("to")));
    const HeldSlave heldTo(to);
    OurEnd ours;
    QElapsedTimer clock;
    clock.start();
    PtyBridge bridge(ours.pty.master, to.master());
    if (!Drive(*machine, ours.fd, [&] { return !to.IsRunning(); }) || machine->status() != Machine::Status::Done
        || to.exitCode() != 0)
        Fail("our send");
    return double(clock.nsecsElapsed()) / 1e9;
}

// Seconds for sz to send `file` into our ZMODEM receiver, written to disk.
double OurReceiveSeconds(const QTemporaryDir &dir)
{
    DiskSink sink(Fresh(dir, QStringLiteral("to")));
    ZmodemReceiver receiver(&sink);
    OurEnd ours;
    QElapsedTimer clock;
    clock.start();
    PtyPeer from({"sz", "-q", "-b", "file.bin"}, dir.path());
    const HeldSlave heldFrom(from);
    PtyBridge bridge(from.master(), ours.pty.master);
    // Until sz has ended, as for rz.
    qint64 ended = -1;
    const auto senderEnded = [&] {
        if (ended < 0 && !from.IsRunning())
            ended = clock.nsecsElapsed();
        return ended >= 0;
    };
    if (!Drive(receiver, ours.fd, senderEnded) || receiver.status() != Machine::Status::Done)
        Fail("our receive");
    return double(ended) / 1e9;
}

struct WindowFigures {
    double mbps = 0;
    double clickMs = 0;
    double growthMiB = 0;
};

// The real window sends `file` with ZMODEM to `receiver` (run on its own
// thread for our receiver); clicks are posted now and then and timed.
WindowFigures WindowSend(const QString &file, qint64 size, const std::function<void(int master, std::atomic<bool> *done)> &receiver)
{
    WindowFigures figures;
    StartOptions options;
    options.protocol = Protocol::Zmodem;
    bench::FileWindow w(file, options);
    QApplication::processEvents();
    const long before = bench::StatusKiB("VmRSS:");
    bench::ResetPeakRss();

    std::atomic<bool> done{false};
    std::thread other(receiver, w.pty.master, &done);
    auto *field = w.Control<QLineEdit>(IDC_SEND_FILE_PATH);
    bench::ClickProbe click(w.Button(IDC_CLEAR_SEND), kClickEveryMs);
    QTimer tick;
    tick.start(10);
    QElapsedTimer timer;
    timer.start();
    w.Button(IDC_SEND_FILE)->click();
    while (field->text() != QStringLiteral("发送完毕!")) {
        click.Poll();
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (timer.elapsed() > kTimeoutMs || field->text().contains(QStringLiteral("失败")))
            Fail("window send");
    }
    figures.mbps = bench::Mbps(size, timer.nsecsElapsed());
    figures.clickMs = click.LongestMs();
    figures.growthMiB = double(bench::StatusKiB("VmHWM:") - before) / 1024.0;
    other.join();
    return figures;
}

bool MakeFile(const QString &path, qint64 size, bool sparse)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (sparse)
        return out.resize(size);
    QByteArray block(int(MiB), 0);
    quint32 x = 12345;
    for (char &c : block) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    for (qint64 i = 0; i < size / MiB; ++i)
        out.write(block);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    const bench::Selection wanted(argc, argv);
    platform::SetMessageBoxHandler([](const platform::BoxRequest &request) {
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        return platform::IDOK;
    });
    QTemporaryDir dir;
    if (!MakeFile(dir.filePath(QStringLiteral("file.bin")), kSize, false))
        return 1;

    // The best time of three of each side: a stop-and-wait protocol over a
    // busy machine now and then loses a turn to a timeout.
    const auto ratio = [&](const char *name, const std::function<double()> &theirs, const std::function<double()> &ours) {
        double bestTheirs = 1e9, bestOurs = 1e9;
        for (int i = 0; i < 3; ++i) {
            const double t = theirs(), o = ours();
            if (qEnvironmentVariableIsSet("BENCH_DEBUG"))
                std::fprintf(stderr, "%s theirs %.2f s ours %.2f s\n", name, t, o);
            bestTheirs = std::min(bestTheirs, t);
            bestOurs = std::min(bestOurs, o);
        }
        std::printf("%s %.2f x\n", name, bestTheirs / bestOurs);
        std::fflush(stdout);
    };
    if (wanted("transfer.ymodem1k.ratio"))
        ratio("transfer.ymodem1k.ratio",
              [&] { return LrzszSeconds(dir, {"sb", "-q", "-k", "file.bin"}, {"rb", "-q", "-b"}); },
              [&] { return OurSendSeconds(dir, Protocol::Ymodem, {"rb", "-q", "-b"}); });
    if (wanted("transfer.zmodem.ratio"))
        ratio("transfer.zmodem.ratio", [&] { return LrzszSeconds(dir, {"sz", "-q", "-b", "file.bin"}, {"rz", "-q", "-b"}); },
              [&] { return OurSendSeconds(dir, Protocol::Zmodem, {"rz", "-q", "-b"}); });
    if (wanted("transfer.zmodem_receive.ratio"))
        ratio("transfer.zmodem_receive.ratio",
              [&] { return LrzszSeconds(dir, {"sz", "-q", "-b", "file.bin"}, {"rz", "-q", "-b"}, true); },
              [&] { return OurReceiveSeconds(dir); });
    if (wanted("transfer.window_zmodem.mbps") || wanted("transfer.click_latency_ms")) {
        const QString to = Fresh(dir, QStringLiteral("to"));
        const WindowFigures figures =
            WindowSend(dir.filePath(QStringLiteral("file.bin")), kSize, [&](int master, std::atomic<bool> *) {
                PtyPeer rz({"rz", "-q", "-b"}, to);
                const HeldSlave held(rz);
                PtyBridge bridge(master, rz.master());
                if (!WaitFor(rz))
                    Fail("rz");
            });
        if (wanted("transfer.window_zmodem.mbps"))
            std::printf("transfer.window_zmodem.mbps %.1f MB/s\n", figures.mbps);
        if (wanted("transfer.click_latency_ms"))
            std::printf("transfer.click_latency_ms %.1f ms\n", figures.clickMs);
        std::fflush(stdout);
    }
    if (wanted("transfer.rss")) {
        const QString large = dir.filePath(QStringLiteral("large.bin"));
        if (!MakeFile(large, kLargeSize, true))
            return 1;
        const QString to = Fresh(dir, QStringLiteral("to"));
        const WindowFigures figures = WindowSend(large, kLargeSize, [&](int master, std::atomic<bool> *) {
            PtyPeer rz({"rz", "-q", "-b"}, to);
            const HeldSlave held(rz);
            PtyBridge bridge(master, rz.master());
            if (!WaitFor(rz))
                Fail("rz");
        });
        QDir(to).removeRecursively();
        std::printf("transfer.rss.growth_mib %.1f MiB\n", figures.growthMiB);
    }
    return 0;
}
