// Saved commands in the real window (offscreen) against a pseudo-terminal,
// timed on the pseudo-terminal's other end:
//   commands.step_error_p99_ms     200 text steps 10 ms apart: the 99th
//                                  percentile of |gap - 10 ms|
//   commands.wait_for_latency_ms   from the reply written to the next step's
//                                  first byte: the median of 50
//   commands.click_latency_ms      from a click on a command's button to its
//                                  byte, while a sequence waits for a reply and
//                                  10 MB/s arrive: the worst of 20
// Prints one line per figure: name value unit.
#include "BenchSupport.h"
#include "VorlanDlg.h"
#include "VorlanDlgCommands.h"
#include "commands/gui/CommandPanel.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The floating-point target type keeps fractions of a millisecond: 1500 µs gives 1.5, not 1.
double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy and takes the element at p times the count, clamped to the last one: of 199
// values, 0.99 picks index 197 and 1.0 picks 198 instead of running past the end. With no values
// it gives -1, which no real figure here can be.
double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// main picks commands by their place in this list (0 gaps, 1 reply, 2 long) and the ping button by
// its object name, so a change of order here needs the same change there.
QByteArray CommandFile()
{
    QByteArray gaps = R"({"name": "gaps", "steps": [)";
    // The first step has no wait before it, so 200 texts are separated by 199 waits.
    for (int i = 0; i < 200; ++i)
        gaps += QByteArray(i ? R"(, {"wait_ms": 10}, )" : "") + R"({"text": "x"})";
    gaps += "]}";
    return R"({"commands": [)" + gaps + R"(,
      {"name": "reply", "steps": [{"text": "Q"}, {"wait_for": "OK"}, {"text": "N"}]},
      {"name": "long", "steps": [{"wait_for": "NEVER", "timeout_ms": 600000}]},
      {"name": "ping", "text": "P"}]})";
}

// Reads what the program writes, and calls `each` with every byte and when
// it came, until `stop`.
void ReadWire(int master, std::atomic<bool> &stop, const std::function<void(char, Clock::time_point)> &each)
{
    while (!stop.load()) {
        // The 50 ms limit lets a silent line still notice `stop`, so a join takes about that long
        // at most.
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 50) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        // One time serves the whole chunk, taken straight after the read so that the callbacks'
        // own work is not counted. Bytes read together therefore have a gap of 0.
        const Clock::time_point now = Clock::now();
        for (ssize_t i = 0; i < n; ++i)
            each(buffer[i], now);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Has to precede QApplication, which chooses its platform plugin when constructed.
    bench::DefaultToOffscreen();
    const bench::Selection wanted(argc, argv);
    // Declared before the window, so the directory is removed only after the window is gone. Both
    // XDG paths point into it, keeping the run apart from the user's own files.
    QTemporaryDir home;
    qputenv("XDG_STATE_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QDir().mkpath(home.path() + QStringLiteral("/vorlan"));
    QFile file(home.path() + QStringLiteral("/vorlan/commands.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(CommandFile()) < 0)
        return 1;
    // Flushes the buffered text to disk before the window is created.
    file.close();

    QApplication app(argc, argv);
    bench::Pty pty;
    qputenv("VORLAN_COM1", pty.slave);
    CVorlanDlg dlg;
    dlg.Create();
    dlg.show();
    QApplication::processEvents();
    auto *hooks = dlg.findChild<CCommandHooks *>();
    if (!hooks)
        return 1;
    hooks->ShowPanel();

    if (wanted("commands.step_error_p99_ms")) {
        std::vector<Clock::time_point> at;
        std::atomic<bool> stop{false};
        QEventLoop loop;
        std::thread reader([&] {
            ReadWire(pty.master, stop, [&](char c, Clock::time_point t) {
                // The time is stored before the size is tested, so the 200th byte posts the quit,
                // and later ones fail the first size test. Queuing it makes it run inside exec(),
                // even when it is posted before the loop has started.
                if (c == 'x' && at.size() < 200 && (at.push_back(t), at.size() == 200))
                    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
            });
        });
        hooks->Run(0);
        loop.exec();
        stop = true;
        // The reader fills `at` without a lock; the join is what makes it readable here.
        reader.join();
        std::vector<double> errors;
        // 200 times make 199 gaps, and early and late steps count alike: 9.6 ms and 10.4 ms both
        // give an error of 0.4.
        for (std::size_t i = 1; i < at.size(); ++i)
            errors.push_back(std::abs(Ms(at[i] - at[i - 1]) - 10.0));
        std::printf("commands.step_error_p99_ms %.2f ms\n", Percentile(errors, 0.99));
        std::fprintf(stderr, "step error: median %.2f ms, p90 %.2f ms, worst %.2f ms\n", Percentile(errors, 0.5),
                     Percentile(errors, 0.9), Percentile(errors, 1.0));
    }

    if (wanted("commands.wait_for_latency_ms")) {
        std::vector<double> latencies;
        Clock::time_point replied;
        std::atomic<bool> stop{false};
        QEventLoop loop;
        std::thread reader([&] {
            ReadWire(pty.master, stop, [&](char c, Clock::time_point t) {
                if (c == 'Q') {
                    // Taken before the write, so the figure includes the reply's way through the
                    // pseudo-terminal. Only the reader thread touches `replied`.
                    replied = Clock::now();
                    [[maybe_unused]] const ssize_t n = ::write(pty.master, "OK\r\n", 4);
                } else if (c == 'N') {
                    latencies.push_back(Ms(t - replied));
                    // The next round is queued to the window's thread once N has arrived, so
                    // rounds follow one another: one started below and 49 from here.
                    if (latencies.size() == 50)
                        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
                    else
                        QMetaObject::invokeMethod(hooks, [hooks] { hooks->Run(1); }, Qt::QueuedConnection);
                }
            });
        });
        hooks->Run(1);
        loop.exec();
        stop = true;
        reader.join();
        std::printf("commands.wait_for_latency_ms %.2f ms\n", Percentile(latencies, 0.5));
    }

    if (wanted("commands.click_latency_ms")) {
        hooks->Run(2); // waits, matching all that arrives, meanwhile
        auto *button = hooks->Panel()->findChild<QPushButton *>(QStringLiteral("command4"));
        std::atomic<bool> stop{false};
        // A raw tick count, so that the flood thread can hand the click's time to the reader
        // atomically.
        std::atomic<Clock::rep> clicked{0};
        std::vector<double> latencies;
        QEventLoop loop;
        std::thread reader([&] {
            ReadWire(pty.master, stop, [&](char c, Clock::time_point t) {
                if (c == 'P')
                    latencies.push_back(Ms(t - Clock::time_point(Clock::duration(clicked.load()))));
            });
        });
        // 10 MB/s of text in 64 KiB writes, a click every 100 ms.
        std::thread flood([&] {
            const QByteArray text = bench::MakeText().left(64 * 1024);
            // Integer division gives 6553 µs for each block of 65536 bytes.
            const auto period = std::chrono::microseconds(64 * 1024 / 10); // 64 KiB at 10 MB/s
            const Clock::time_point start = Clock::now();
            qint64 pushed = 0;
            Clock::time_point next = start;
            Clock::time_point nextClick = next + std::chrono::milliseconds(100);
            int clicks = 0;
            while (clicks < 20) {
                for (qsizetype done = 0; done < text.size();) {
                    // A write may take just part of the block, so the rest is offered again until
                    // all of it is in.
                    const ssize_t n = ::write(pty.master, text.constData() + done, size_t(text.size() - done));
                    if (n > 0)
                        done += n, pushed += n;
                    else
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                if (Clock::now() >= nextClick) {
                    // Advances from the schedule and not from the present time, so a late click
                    // does not push back those after it.
                    nextClick += std::chrono::milliseconds(100);
                    // Stored before the click is posted, so the reader finds it when the byte
                    // comes.
                    clicked.store(Clock::now().time_since_epoch().count());
                    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
                    ++clicks;
                }
                next += period;
                // An absolute deadline: after a slow write the sleep returns at once, and the
                // flood catches up to its average rate.
                std::this_thread::sleep_until(next);
            }
            std::fprintf(stderr, "flood: %.1f MB/s (%lld bytes in %.0f ms)\n", double(pushed) / 1e3 / Ms(Clock::now() - start), static_cast<long long>(pushed), Ms(Clock::now() - start));
            // Leaves the window's loop running a little longer, so that the last click can still
            // be handled and its byte read.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        loop.exec();
        flood.join();
        stop = true;
        reader.join();
        // Unless all 20 bytes came back the figure is -1, so a lost click cannot pass as a good
        // result.
        const double worst = latencies.size() == 20 ? *std::max_element(latencies.begin(), latencies.end()) : -1;
        std::printf("commands.click_latency_ms %.1f ms\n", worst);
    }
    return 0;
}
