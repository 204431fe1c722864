// The receive display's logic alone, without the engine or the widget's own
// work: decoding, formatting and the line limits, measured with the real
// window's receive area (offscreen) for its font and width. 64 MiB fed in
// 64 KiB hand-offs, as the engine hands them over under a flood: lines of
// words, and random bytes shown as text.
// Prints one line per figure: name value unit.
#include "BenchSupport.h"
#include "ControlIds.h"
#include "ReceiveLog.h"
#include "ReceiveMeasure.h"
#include "VorlanDlg.h"
#include "platform/gui/CodePage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <cstdio>
#include <span>

namespace {

constexpr qint64 kTotal = 64 * bench::MiB;
constexpr qint64 kHandoff = 64 * 1024;
constexpr qint64 kStart = 1'800'000'000'000; // a time stamps are taken from

double LogicMbps(QPlainTextEdit *area, const QByteArray &pattern, bool hex, bool autoClear, bool stamps = false)
{
    CReceiveMeasure measure(area);
    measure.Refresh();
    CReceiveLog log(measure, platform::CodePageName());
    // The stream, repeated: hand-offs begin anywhere in the pattern.
    const QByteArray doubled = pattern + pattern;
    qint64 sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (qint64 done = 0; done < kTotal; done += kHandoff) {
        const auto *at = reinterpret_cast<const std::uint8_t *>(doubled.constData()) + done % pattern.size();
        // Read in 4 KiB pieces a millisecond apart, as a tty hands them out.
        ReadTime times[kHandoff / 4096];
        for (std::size_t t = 0; t < std::size(times); ++t)
            times[t] = {4096 * (t + 1), kStart + (done + qint64(4096 * t)) / 4096};
        const CReceiveLog::Update update =
            log.Receive(std::span(at, std::size_t(kHandoff)), hex, autoClear, stamps, times);
        sink += update.append.size() + update.received.size();
    }
    const qint64 elapsed = timer.nsecsElapsed();
    if (sink == 0)
        std::fprintf(stderr, "nothing shown\n");
    return bench::Mbps(kTotal, elapsed);
}

} // namespace

int main(int argc, char **argv)
{
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    const bench::Selection wanted(argc, argv);

    // The window opens COM1 at start: a quiet pseudo-terminal.
    const bench::Pty pty;
    qputenv("VORLAN_COM1", pty.slave);
    CVorlanDlg dlg;
    dlg.Create();
    dlg.show();
    QApplication::processEvents();
    auto *area = dlg.findChild<QPlainTextEdit *>(ControlName(IDC_RECEIVE_AREA));
    if (!area) {
        std::fprintf(stderr, "no receive area\n");
        return 1;
    }
    const QByteArray text = bench::MakeText();
    const QByteArray random = bench::MakeRandom();
    // Best of three, in turns, so all see the same shared machine.
    double plain = 0, plainClear = 0, hex = 0, randomClear = 0, stamped = 0;
    for (int i = 0; i < 3; ++i) {
        if (wanted("receive.text.mbps"))
            plain = std::max(plain, LogicMbps(area, text, false, false));
        if (wanted("receive.text_autoclear.mbps"))
            plainClear = std::max(plainClear, LogicMbps(area, text, false, true));
        if (wanted("receive.hex_autoclear.mbps"))
            hex = std::max(hex, LogicMbps(area, text, true, true));
        if (wanted("receive.text_random_autoclear.mbps"))
            randomClear = std::max(randomClear, LogicMbps(area, random, false, true));
        if (wanted("receive.text_stamped.mbps"))
            stamped = std::max(stamped, LogicMbps(area, text, false, false, true));
    }
    if (wanted("receive.text.mbps"))
        std::printf("receive.text.mbps %.1f MB/s\n", plain);
    if (wanted("receive.text_stamped.mbps"))
        std::printf("receive.text_stamped.mbps %.1f MB/s\n", stamped);
    if (wanted("receive.text_autoclear.mbps"))
        std::printf("receive.text_autoclear.mbps %.1f MB/s\n", plainClear);
    if (wanted("receive.hex_autoclear.mbps"))
        std::printf("receive.hex_autoclear.mbps %.1f MB/s\n", hex);
    if (wanted("receive.text_random_autoclear.mbps"))
        std::printf("receive.text_random_autoclear.mbps %.1f MB/s\n", randomClear);
    std::fflush(stdout);
    return 0;
}
