// The receive path of the real window (offscreen) against the engine alone:
// 64 MiB pushed into the pseudo-terminal that is COM1, shown in hex with
// auto-clear, as text without auto-clear, and paused; random bytes shown as
// text with auto-clear; text with time stamps, and text while recording to a
// file on the same disk; text with the find bar open marking a frequent
// letter, and text with local echo on while a periodic send runs. Also how long a click posted during the stream waits
// for its handler, and memory growth.
// Prints one line per figure: name value unit.
#include "BenchPort.h"
#include "ControlIds.h"
#include "Counters.h"
#include "VorlanDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QPushButton>

#include <atomic>
#include <optional>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using bench::MakeText;
using bench::Push;
using bench::MiB;
using bench::Pty;
using bench::ResetPeakRss;

constexpr qint64 kTotal = 64 * MiB;

using Clock = std::chrono::steady_clock;

// The engine with an owner that only counts: the ceiling for the window.
double EngineMbps(const QByteArray &pattern)
{
    Pty pty;
    qputenv("VORLAN_COM1", pty.slave);
    return bench::ReceiveMbps(pty.master, pattern, kTotal);
}

// The real window, told when the last byte has been handled.
class BenchDlg : public CVorlanDlg {
public:
    QEventLoop *loop = nullptr;
    long rssAt1MiB = 0;
    void OnPortNotification(const PortNotification &notification) override
    {
        CVorlanDlg::OnPortNotification(notification);
        if (rssAt1MiB == 0 && g_nReceived >= MiB)
            rssAt1MiB = bench::StatusKiB("VmRSS:");
        if (loop && g_nReceived >= kTotal)
            loop->quit();
    }
};

enum class Mode { HexAutoClear, Text, Paused, TextAutoClear, TextStamped, TextRecording, TextSearch, TextEcho };

// Reads what the window sends, so that a periodic send never fills the line.
class Drain {
public:
    explicit Drain(int fd) : m_thread([this, fd] {
        char buffer[4096];
        while (!m_stop.load()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && ::read(fd, buffer, sizeof buffer) <= 0)
                break;
        }
    })
    {
    }
    ~Drain()
    {
        m_stop.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct WindowRun {
    double mbps = 0;
    double clickMs = 0;
    double growthMiB = 0;
};

WindowRun Window(Mode mode, const QByteArray &pattern)
{
    Pty pty;
    qputenv("VORLAN_COM1", pty.slave);
    BenchDlg dlg;
    dlg.Create();
    dlg.show();
    QApplication::processEvents();
    if (mode == Mode::Text) {
        dlg.findChild<QCheckBox *>(ControlName(IDC_HEX_DISPLAY))->setChecked(false);
        dlg.findChild<QCheckBox *>(ControlName(IDC_AUTO_CLEAR))->setChecked(false);
    } else if (mode == Mode::TextAutoClear) {
        dlg.findChild<QCheckBox *>(ControlName(IDC_HEX_DISPLAY))->setChecked(false);
    } else if (mode == Mode::Paused) {
        dlg.findChild<QPushButton *>(ControlName(IDC_STOP_DISPLAY))->click();
    }
    std::optional<Drain> drain;
    if (mode == Mode::TextSearch || mode == Mode::TextEcho) {
        dlg.findChild<QCheckBox *>(ControlName(IDC_HEX_DISPLAY))->setChecked(false);
        dlg.findChild<QCheckBox *>(ControlName(IDC_AUTO_CLEAR))->setChecked(false);
    }
    if (mode == Mode::TextSearch) {
        // Ctrl+F in the area, then a letter about every 30th character is.
        auto *area = dlg.findChild<QPlainTextEdit *>(ControlName(IDC_RECEIVE_AREA));
        QKeyEvent find(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
        QApplication::sendEvent(area, &find);
        auto *field = dlg.findChild<QLineEdit *>(QStringLiteral("findText"));
        if (!field)
            std::exit(1);
        field->setText(QStringLiteral("e"));
    } else if (mode == Mode::TextEcho) {
        // A short line every 10 ms, echoed among what is received.
        drain.emplace(pty.master);
        dlg.SetEcho(true);
        dlg.findChild<QCheckBox *>(ControlName(IDC_HEX_SEND))->setChecked(false);
        dlg.findChild<QPlainTextEdit *>(ControlName(IDC_SEND_AREA))->setPlainText(QStringLiteral("AT+PING"));
        dlg.findChild<QLineEdit *>(ControlName(IDC_SEND_PERIOD))->setText(QStringLiteral("10"));
        dlg.findChild<QCheckBox *>(ControlName(IDC_AUTO_SEND))->click();
    }
    // Recorded beside the build, on the disk the user's files are on.
    QTemporaryDir recordDir(QDir::currentPath() + QStringLiteral("/bench-record-XXXXXX"));
    if (mode == Mode::TextStamped || mode == Mode::TextRecording) {
        dlg.findChild<QCheckBox *>(ControlName(IDC_HEX_DISPLAY))->setChecked(false);
        dlg.findChild<QCheckBox *>(ControlName(IDC_AUTO_CLEAR))->setChecked(false);
        if (mode == Mode::TextStamped)
            dlg.SetTimestamps(true);
        else if (!recordDir.isValid() || !dlg.StartRecording(recordDir.filePath(QStringLiteral("session.log"))))
            std::exit(1);
    }
    // "清空接收" posted from the writer half-way; its handler runs before ours.
    auto *button = dlg.findChild<QPushButton *>(ControlName(IDC_CLEAR_RECEIVE));
    std::atomic<Clock::rep> posted{0};
    double clickMs = -1;
    QObject::connect(button, &QPushButton::clicked, &dlg, [&] {
        clickMs = std::chrono::duration<double, std::milli>(Clock::now() - Clock::time_point(Clock::duration(posted.load())))
                      .count();
    });

    g_counts.Reset();
    ResetPeakRss();
    QEventLoop loop;
    dlg.loop = &loop;
    QElapsedTimer timer;
    timer.start();
    std::thread writer([&] {
        Push(pty.master, pattern, kTotal, [&] {
            posted.store(Clock::now().time_since_epoch().count());
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
        });
    });
    loop.exec();
    const qint64 elapsed = timer.nsecsElapsed();
    writer.join();
    QApplication::processEvents();
    WindowRun run;
    run.mbps = bench::Mbps(kTotal, elapsed);
    run.clickMs = clickMs;
    run.growthMiB = double(bench::StatusKiB("VmHWM:") - dlg.rssAt1MiB) / 1024.0;
    // The periodic send ran meanwhile.
    if (mode == Mode::TextEcho && g_nSent == 0) {
        std::fprintf(stderr, "nothing was sent\n");
        std::exit(1);
    }
    // The file is written off the window's thread: whole once stopped.
    dlg.StopRecording();
    if (mode == Mode::TextRecording
        && QFileInfo(recordDir.filePath(QStringLiteral("session.log"))).size() != kTotal) {
        std::fprintf(stderr, "the recording is not whole\n");
        std::exit(1);
    }
    dlg.close();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    const bench::Selection wanted(argc, argv);

    const QByteArray text = MakeText();
    const QByteArray random = bench::MakeRandom();
    // Best of a few runs, in turns, so all see the same shared machine.
    double engine = 0;
    WindowRun hex, plain, paused, noise, stamped, recording, search, echo;
    double clickMs = 0;
    double growth = 0;
    for (int i = 0; i < 3; ++i) {
        engine = std::max(engine, EngineMbps(text));
        const WindowRun runs[] = {Window(Mode::HexAutoClear, text), Window(Mode::Text, text),
                                  Window(Mode::Paused, text)};
        hex.mbps = std::max(hex.mbps, runs[0].mbps);
        plain.mbps = std::max(plain.mbps, runs[1].mbps);
        paused.mbps = std::max(paused.mbps, runs[2].mbps);
        // Random bytes as text: control characters, replacements, any script.
        if (wanted("window.text_random.mbps"))
            noise.mbps = std::max(noise.mbps, Window(Mode::TextAutoClear, random).mbps);
        for (const WindowRun &run : runs) {
            clickMs = std::max(clickMs, run.clickMs);
            growth = std::max(growth, run.growthMiB);
        }
        // Stamps and recording, each against the plain text of the same round.
        const auto keep = [](WindowRun *best, const WindowRun &run) {
            best->mbps = std::max(best->mbps, run.mbps);
            best->clickMs = std::max(best->clickMs, run.clickMs);
            best->growthMiB = std::max(best->growthMiB, run.growthMiB);
        };
        if (wanted("window.text_stamped"))
            keep(&stamped, Window(Mode::TextStamped, text));
        if (wanted("window.recording"))
            keep(&recording, Window(Mode::TextRecording, text));
        if (wanted("window.search"))
            keep(&search, Window(Mode::TextSearch, text));
        if (wanted("window.echo"))
            keep(&echo, Window(Mode::TextEcho, text));
    }
    if (wanted("window.hex_autoclear.mbps"))
        std::printf("window.hex_autoclear.mbps %.1f MB/s\n", hex.mbps);
    if (wanted("window.text.mbps"))
        std::printf("window.text.mbps %.1f MB/s\n", plain.mbps);
    if (wanted("window.text_random.mbps"))
        std::printf("window.text_random.mbps %.1f MB/s\n", noise.mbps);
    if (wanted("window.text_stamped.mbps"))
        std::printf("window.text_stamped.mbps %.1f MB/s\n", stamped.mbps);
    if (wanted("window.text_stamped.ratio"))
        std::printf("window.text_stamped.ratio %.2f x\n", stamped.mbps / plain.mbps);
    if (wanted("window.text_stamped.click_latency_ms"))
        std::printf("window.text_stamped.click_latency_ms %.1f ms\n", stamped.clickMs);
    if (wanted("window.text_stamped.rss.growth_mib"))
        std::printf("window.text_stamped.rss.growth_mib %.2f MiB\n", stamped.growthMiB);
    if (wanted("window.recording.mbps"))
        std::printf("window.recording.mbps %.1f MB/s\n", recording.mbps);
    if (wanted("window.recording.ratio"))
        std::printf("window.recording.ratio %.2f x\n", recording.mbps / plain.mbps);
    if (wanted("window.recording.click_latency_ms"))
        std::printf("window.recording.click_latency_ms %.1f ms\n", recording.clickMs);
    if (wanted("window.recording.rss.growth_mib"))
        std::printf("window.recording.rss.growth_mib %.2f MiB\n", recording.growthMiB);
    if (wanted("window.search.mbps"))
        std::printf("window.search.mbps %.1f MB/s\n", search.mbps);
    if (wanted("window.search.ratio"))
        std::printf("window.search.ratio %.2f x\n", search.mbps / plain.mbps);
    if (wanted("window.echo.mbps"))
        std::printf("window.echo.mbps %.1f MB/s\n", echo.mbps);
    if (wanted("window.echo.ratio"))
        std::printf("window.echo.ratio %.2f x\n", echo.mbps / plain.mbps);
    if (wanted("window.paused.mbps"))
        std::printf("window.paused.mbps %.1f MB/s\n", paused.mbps);
    if (wanted("window.ratio_to_engine"))
        std::printf("window.ratio_to_engine %.2f x\n", std::min(hex.mbps, plain.mbps) / engine);
    if (wanted("window.click_latency_ms"))
        std::printf("window.click_latency_ms %.1f ms\n", clickMs);
    if (wanted("window.rss.growth_mib"))
        std::printf("window.rss.growth_mib %.2f MiB\n", growth);
    if (wanted("window.engine"))
        std::printf("window.engine.mbps %.1f MB/s\n", engine);
    std::fflush(stdout);
    return 0;
}
