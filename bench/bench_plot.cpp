// The plot window beside the real terminal window (offscreen):
//   plot.dropped          10 channels at 1,000 lines/s for 60 s, channel 1 a
//                         counter: samples missing or out of order in the store
//   plot.ui_ping_max_ms   meanwhile, the longest wait of an event posted to the
//                         window's thread every 20 ms
//   plot.latency_ms       median time from a line written on the pty to the
//                         first paint of the plot that includes it
//   plot.receive.ratio    text received with the plot open over without it
//   plot.rss.growth_mib   memory after 1,000,000 samples of 10 channels, over
//                         before the plot; plot.rss.after_limit_mib what
//                         500,000 samples more add once the store is full
// Prints one line per figure: name value unit.
#include "BenchSupport.h"
#include "ControlIds.h"
#include "Counters.h"
#include "VorlanDlg.h"
#include "plot/gui/PlotView.h"
#include "plot/gui/PlotWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::MiB;
using bench::Pty;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The terminal window on a fresh pty as COM1, shown, with the display as text.
struct Terminal {
    Pty pty;
    CVorlanDlg dlg;
    Terminal()
    {
        qputenv("VORLAN_COM1", pty.slave);
        dlg.Create();
        dlg.show();
        dlg.findChild<QCheckBox *>(ControlName(IDC_HEX_DISPLAY))->setChecked(false);
        dlg.findChild<QCheckBox *>(ControlName(IDC_AUTO_CLEAR))->setChecked(false);
        QApplication::processEvents();
        g_counts.Reset();
    }
    // Runs the event loop until `bytes` more have been received.
    void WaitFor(qint64 bytes)
    {
        const std::int64_t target = std::int64_t(std::uint32_t(g_nReceived)) + bytes;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (std::int64_t(std::uint32_t(g_nReceived)) >= target)
                loop.quit();
        });
        poll.start(1);
        loop.exec();
    }
};

QByteArray Line(std::uint64_t i)
{
    QByteArray line = QByteArray::number(qulonglong(i));
    for (int c = 2; c <= 10; ++c)
        line += ',' + QByteArray::number(std::sin(double(i) / 50.0 + c) * 100.0 * c, 'f', 3);
    return line + '\n';
}

struct Stream {
    double dropped = 0;
    double pingMaxMs = 0;
    double latencyMs = 0;
};

Stream Steady(int seconds)
{
    Terminal terminal;
    terminal.dlg.OnPlot();
    plot::PlotWindow *window = terminal.dlg.PlotWindow();
    QApplication::processEvents();
    const std::uint64_t total = std::uint64_t(seconds) * 1000;

    // When each line went out, and when the first paint that includes it came.
    std::vector<Clock::time_point> written(total);
    std::vector<double> latencies;
    std::atomic<std::uint64_t> sent{0};
    std::uint64_t drawn = 0;
    struct PaintWatch : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                onPaint();
            return false;
        }
    } watch;
    watch.onPaint = [&] {
        const std::uint64_t end = std::min<std::uint64_t>(window->Store().End(), sent.load());
        for (; drawn < end; ++drawn)
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - written[drawn]).count());
    };
    window->View()->installEventFilter(&watch);

    // Posted from another thread every 20 ms: how long each waits.
    std::atomic<bool> done{false};
    std::mutex pingLock;
    double pingMax = 0;
    std::thread pinger([&] {
        while (!done) {
            const auto posted = Clock::now();
            QMetaObject::invokeMethod(window, [&, posted] {
                std::lock_guard guard(pingLock);
                pingMax = std::max(pingMax, MsSince(posted));
            }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // One line each millisecond, on a fixed schedule as a device sends;
    // the window's thread runs its events meanwhile, as it does in use.
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        const auto start = Clock::now();
        for (std::uint64_t i = 0; i < total; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(i));
            const QByteArray line = Line(i);
            written[i] = Clock::now();
            sent = i + 1;
            bench::Push(terminal.pty.master, line, line.size());
        }
        writing = false;
    });
    bench::RunUntil([&] { return !writing; }, 10);
    writer.join();
    // The last lines arrive and are painted.
    QElapsedTimer settle;
    settle.start();
    bench::RunUntil([&] { return (window->Store().End() >= total && drawn >= total) || settle.elapsed() >= 5000; }, 10);
    done = true;
    pinger.join();
    QApplication::processEvents();

    Stream result;
    const plot::SampleStore &store = window->Store();
    std::uint64_t bad = total > store.End() ? total - store.End() : 0;
    for (std::uint64_t i = store.Begin(); i < store.End(); ++i)
        bad += store.Value(0, i) != double(i);
    result.dropped = double(bad);
    result.pingMaxMs = pingMax;
    std::sort(latencies.begin(), latencies.end());
    result.latencyMs = latencies.empty() ? -1 : latencies[latencies.size() / 2];
    return result;
}

// Text as fast as the pty takes it, with or without the plot open.
double TextMbps(bool withPlot)
{
    constexpr qint64 kTotal = 32 * MiB;
    Terminal terminal;
    if (withPlot)
        terminal.dlg.OnPlot();
    QApplication::processEvents();
    const QByteArray text = bench::MakeText();
    QElapsedTimer timer;
    timer.start();
    std::thread writer([&] { bench::Push(terminal.pty.master, text, kTotal); });
    terminal.WaitFor(kTotal);
    const qint64 elapsed = timer.nsecsElapsed();
    writer.join();
    return bench::Mbps(kTotal, elapsed);
}

struct Memory {
    double growthMiB = 0;
    double afterLimitMiB = 0;
};

Memory Rss()
{
    Terminal terminal;
    // The display paused: what is measured is the plot's store.
    terminal.dlg.findChild<QPushButton *>(ControlName(IDC_STOP_DISPLAY))->click();
    QApplication::processEvents();
    const long before = bench::StatusKiB("VmRSS:");
    terminal.dlg.OnPlot();
    const auto feed = [&](std::uint64_t from, std::uint64_t to) {
        QByteArray lines;
        for (std::uint64_t i = from; i < to; ++i)
            lines += QByteArray::number(qulonglong(i)) + ",1,2,3,4,5,6,7,8,9\n";
        std::thread writer([&] { bench::Push(terminal.pty.master, lines, lines.size()); });
        terminal.WaitFor(lines.size());
        writer.join();
    };
    constexpr std::uint64_t kChunk = 100'000;
    for (std::uint64_t i = 0; i < plot::SampleStore::kDefaultCapacity; i += kChunk)
        feed(i, i + kChunk);
    const long full = bench::StatusKiB("VmRSS:");
    for (std::uint64_t i = 0; i < plot::SampleStore::kDefaultCapacity / 2; i += kChunk)
        feed(plot::SampleStore::kDefaultCapacity + i, plot::SampleStore::kDefaultCapacity + i + kChunk);
    const long later = bench::StatusKiB("VmRSS:");
    return {double(full - before) / 1024.0, double(later - full) / 1024.0};
}

} // namespace

int main(int argc, char **argv)
{
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    const bench::Selection wanted(argc, argv);

    if (wanted("plot.dropped") || wanted("plot.ui_ping_max_ms") || wanted("plot.latency_ms")) {
        const Stream stream = Steady(60);
        if (wanted("plot.dropped"))
            std::printf("plot.dropped %.0f samples\n", stream.dropped);
        if (wanted("plot.ui_ping_max_ms"))
            std::printf("plot.ui_ping_max_ms %.1f ms\n", stream.pingMaxMs);
        if (wanted("plot.latency_ms"))
            std::printf("plot.latency_ms %.1f ms\n", stream.latencyMs);
    }
    if (wanted("plot.receive.ratio")) {
        // Best of a few runs, in turns, so both see the same shared machine.
        double without = 0;
        double with = 0;
        for (int i = 0; i < 3; ++i) {
            without = std::max(without, TextMbps(false));
            with = std::max(with, TextMbps(true));
        }
        std::printf("plot.receive.ratio %.2f x\n", with / without);
    }
    if (wanted("plot.rss")) {
        const Memory memory = Rss();
        if (wanted("plot.rss.growth_mib"))
            std::printf("plot.rss.growth_mib %.1f MiB\n", memory.growthMiB);
        if (wanted("plot.rss.after_limit_mib"))
            std::printf("plot.rss.after_limit_mib %.1f MiB\n", memory.afterLimitMiB);
    }
    return 0;
}
