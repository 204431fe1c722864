// File sending from the real window (offscreen) to a pseudo-terminal, against
// `cat file > pty`. Prints one line per figure: name value unit.
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "ControlIds.h"
#include "VorlanDlg.h"
#include "platform/MessageBox.h"
#include "platform/gui/OpenFileDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

using bench::MiB;
using bench::Pty;

constexpr qint64 kFileSize = 64 * MiB;
// How often the window's thread looks at the device's count during a send,
// and how often a click is posted then (a user's clicks, not a flood).
constexpr int kTickMs = 2;
constexpr int kClickEveryMs = 20;
// A sparse file: its zeros come from no disk, so what is measured is the program.
constexpr qint64 kLargeFileSize = 1024 * MiB;

// Reads fd until `total` bytes have come.
void Drain(int fd, qint64 total, std::atomic<qint64> *done)
{
    std::vector<char> buffer(64 * 1024);
    while (done->load() < total) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            *done += n;
        } else {
            pollfd pfd{fd, POLLIN, 0};
            ::poll(&pfd, 1, 10);
        }
    }
}

double CatMbps(const QString &file)
{
    Pty pty;
    std::atomic<qint64> done{0};
    std::thread reader(Drain, pty.master, kFileSize, &done);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, pty.slave.constData(), O_WRONLY | O_NOCTTY, 0);
    const QByteArray path = file.toLocal8Bit();
    char cat[] = "cat";
    char *argv[] = {cat, const_cast<char *>(path.constData()), nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) {
        std::perror("cat");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    reader.join();
    const qint64 elapsed = timer.nsecsElapsed();
    ::waitpid(pid, nullptr, 0);
    return bench::Mbps(kFileSize, elapsed);
}

using Window = bench::FileWindow;

struct SendFigures {
    double mbps = 0;
    double clickMs = 0;
    double peakMiB = 0;
    double idleMiB = 0;
};

// The window sends the file of `size` bytes to a device that drains it; a
// click on a button is posted now and then during the send and timed until
// its handler runs.
SendFigures WindowSend(const QString &file, qint64 size = kFileSize)
{
    SendFigures figures;
    Window w(file);
    QApplication::processEvents();
    figures.idleMiB = double(bench::StatusKiB("VmRSS:")) / 1024.0;
    bench::ResetPeakRss();

    std::atomic<qint64> done{0};
    std::thread reader(Drain, w.pty.master, size, &done);
    bench::ClickProbe click(w.Button(IDC_CLEAR_SEND), kClickEveryMs);
    // The window's thread sleeps between events, as in the program's own
    // event loop, instead of spinning a core that the send and `cat` need:
    // a timer wakes it to look at the device's count and to click.
    QTimer tick;
    tick.start(kTickMs);
    QElapsedTimer timer;
    timer.start();
    w.Button(IDC_SEND_FILE)->click();
    auto *field = w.Control<QLineEdit>(IDC_SEND_FILE_PATH);
    while (done.load() < size || field->text() != QStringLiteral("发送完毕!")) {
        click.Poll(done.load() > 0 && done.load() < size);
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (timer.elapsed() > 600000) {
            std::fprintf(stderr, "file send did not finish\n");
            std::exit(1);
        }
    }
    figures.mbps = bench::Mbps(size, timer.nsecsElapsed());
    reader.join();
    figures.clickMs = click.LongestMs();
    figures.peakMiB = double(bench::StatusKiB("VmHWM:")) / 1024.0;
    return figures;
}

// A send to a device that never reads, stopped by closing the port: the time
// until the engine's thread has closed it.
double StopMs(const QString &file)
{
    Window w(file);
    w.Button(IDC_SEND_FILE)->click();
    int queued = 0;
    while (::ioctl(w.pty.master, FIONREAD, &queued) == 0 && queued == 0)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    QElapsedTimer timer;
    timer.start();
    w.Button(IDC_OPEN_CLOSE)->click();
    while (w.dlg->GetPort().IsOpen() && timer.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    const bench::Selection wanted(argc, argv);
    // Boxes would stop the run: answered at once, on standard error.
    platform::SetMessageBoxHandler([](const platform::BoxRequest &request) {
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        return platform::IDOK;
    });

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file.bin"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(int(MiB), 0);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 13);
        for (qint64 i = 0; i < kFileSize / MiB; ++i)
            out.write(block);
    }

    if (wanted("file.send") || wanted("file.click") || wanted("file.rss")) {
        // Best of five, taken in turns with cat, so that both see the same machine.
        SendFigures best;
        double cat = 0;
        for (int i = 0; i < 5; ++i) {
            const SendFigures run = WindowSend(file);
            if (run.mbps > best.mbps)
                best.mbps = run.mbps;
            best.clickMs = std::max(best.clickMs, run.clickMs);
            best.peakMiB = std::max(best.peakMiB, run.peakMiB);
            best.idleMiB = std::max(best.idleMiB, run.idleMiB);
            cat = std::max(cat, CatMbps(file));
        }
        if (wanted("file.send")) {
            std::printf("file.send.mbps %.1f MB/s\n", best.mbps);
            std::printf("file.send.ratio %.2f x\n", best.mbps / cat);
        }
        if (wanted("file.click"))
            std::printf("file.click_latency_ms %.1f ms\n", best.clickMs);
        if (wanted("file.rss")) {
            std::printf("file.rss.peak_mib %.1f MiB\n", best.peakMiB);
            std::printf("file.rss.idle_mib %.1f MiB\n", best.idleMiB);
        }
    }
    if (wanted("file.rss.peak_1gib")) {
        const QString large = dir.filePath(QStringLiteral("large.bin"));
        QFile out(large);
        if (!out.open(QIODevice::WriteOnly) || !out.resize(kLargeFileSize))
            return 1;
        out.close();
        std::printf("file.rss.peak_1gib_mib %.1f MiB\n", WindowSend(large, kLargeFileSize).peakMiB);
    }
    if (wanted("file.stop"))
        std::printf("file.stop_ms %.1f ms\n", StopMs(file));
    std::fflush(stdout);
    return 0;
}
