#pragma once
// What the receive area shows, worked out byte by byte but without widgets:
// decoding in the system code page, formatting, time stamps, and the two
// line limits.
#include "serial/PortMessages.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// How the receive area lays text out; the window measures with the area's
// font and width.
class CLineMeasure {
public:
    virtual ~CLineMeasure() = default;
    // Where each line of `paragraph` (text without line breaks) begins when
    // laid out at the area's width; the first is 0.
    virtual std::vector<int> LineStarts(QStringView paragraph) = 0;
    // A quick answer without laying out: `paragraph` surely takes one line.
    // False when in doubt.
    virtual bool SurelyOneLine(QStringView paragraph) = 0;
    // The number of hex pairs "XX " a line holds when every pair is equally
    // wide and lines always hold that many; 0 when they do not.
    virtual int HexPairsPerLine() = 0;
};

class CByteDecoder;

class CReceiveLog {
public:
    // The first line of the area once it has grown past the hard limit.
    static constexpr char kWarning[] = "***The Length of the Text is too long, Emptied Automaticly!!!***\r\n";
    static constexpr int kAutoClearLines = 25;
    static constexpr int kMaxLines = 400;
    // "[HH:MM:SS.mmm] ": the local time a line's first byte arrived.
    static constexpr int kStampChars = 15;
    // In hex display, a byte this long or longer after the one before it
    // begins a new burst, which starts a line of its own.
    static constexpr std::int64_t kBurstGapMs = 20;
    // The time now, in milliseconds since the epoch.
    using Clock = std::function<std::int64_t()>;

    // What one hand-off of bytes does to the area and to the received text.
    struct Update {
        bool reset = false;  // emptied, or replaced by the warning, on the way
        QByteArray resetTo;  // the received text right after the last reset
        QString append;      // then added at the end of the area
        QByteArray received; // and added to the received text
    };

    // `codePage` names the system code page the text display decodes; `clock`
    // dates bytes handed over without read times (the system clock if empty).
    CReceiveLog(CLineMeasure &measure, const QByteArray &codePage, Clock clock = {});
    ~CReceiveLog();

    // The bytes, in order, as if each were appended on its own: before each
    // byte the area is emptied when autoClear is on and it holds more than 25
    // lines, and replaced by the warning when it holds more than 400; then the
    // byte is added as "%02X " (hex) or as text (a zero byte adds nothing).
    // With stamps, a byte whose text begins a line of the area (the area is
    // empty or ends with a break; in text the LF of a CR LF and a zero byte
    // after a CR are no such byte) is preceded by its stamp; in hex, so is the
    // first byte of a burst, after a break unless the area is at a line's start.
    // Stamps count as text for the limits. `times` says when the bytes were
    // read; bytes beyond them are dated by the clock.
    Update Receive(std::span<const std::uint8_t> bytes, bool hex, bool autoClear, bool stamps = false,
                   std::span<const ReadTime> times = {});

    // The area now shows `text` (lines separated by '\n'): it was rewritten
    // or the user typed into it.
    void SetArea(QStringView text);

    // The lines the area holds, counted as laid out.
    int Lines() const { return m_fixedLines + 1; }

    // "[HH:MM:SS.mmm] " of `msecs` since the epoch, in local time.
    static QString StampText(std::int64_t msecs);

private:
    CLineMeasure &m_measure;
    std::unique_ptr<CByteDecoder> m_decoder;
    Clock m_clock;

    // Time stamps: what the area ends with and when the last byte came.
    bool m_lineStart = true;     // the area is empty or ends with a line break
    bool m_hexStamped = false;   // the last byte was shown in hex with stamps
    std::int64_t m_lastMs = 0;   // when the last byte came
    std::int64_t m_stampSecond = -1;
    char16_t m_stampHms[8] = {}; // "HH:MM:SS" of m_stampSecond
    // This hand-off's bytes that carry a stamp, and those of them (hex) whose
    // stamp follows a break.
    std::vector<int> m_stampAt;
    std::vector<int> m_breakAt;
    // After a reset at byte m_skipAt, its text is taken from m_skip on (a hex
    // burst's break, which an area at a line's start does without).
    qsizetype m_skipAt = -1;
    int m_skip = 0;
    QString m_resetStamp; // put before the byte at which the area was last reset

    // One hand-off in each display mode: laid out, the limits applied by
    // ApplyLimits, and the update composed.
    template <bool kStamps>
    Update ReceiveText(std::span<const std::uint8_t> bytes, bool autoClear, std::span<const ReadTime> times);
    Update ReceiveHex(std::span<const std::uint8_t> bytes, bool autoClear, std::span<const ReadTime> times);
    Update ReceiveStampedHex(std::span<const std::uint8_t> bytes, bool autoClear, std::span<const ReadTime> times);
    // The limits over this hand-off's bytes, laid out in m_text and m_ends
    // (with perLine > 0: plain pairs, laid out only where needed): the byte
    // of the last reset, -1 when none.
    qsizetype ApplyLimits(std::span<const std::uint8_t> bytes, bool hex, bool autoClear, bool stamps,
                          std::span<const ReadTime> times, int perLine);
    Update StartUpdate(qsizetype lastReset, bool autoClear) const;
    // m_text from `start` on, after the stamp of a reset's line if it needs one.
    QString TextFrom(int start, bool stamped, bool reset) const;
    void FinishUpdate(const Update &update);
    // Bytes shown without stamps end a stamped hex burst.
    void DateUnstamped(std::span<const ReadTime> times);
    // Plain hex pairs of the hand-off in m_text and m_ends, once.
    void LayOutPairs(std::span<const std::uint8_t> bytes);
    bool m_pairsLaidOut = false;

    void PutStamp(QChar *&out, std::int64_t msecs);
    template <bool kStamps>
    void DecodeTextAs(std::span<const std::uint8_t> bytes, std::span<const ReadTime> times);
    void LayOutStampedPairs(std::span<const std::uint8_t> bytes, std::span<const ReadTime> times);
    std::int64_t TimeOf(std::span<const ReadTime> times, std::size_t i) const;
    // After a reset before byte `at`: its line in the area begins with a stamp.
    void StampAfterReset(qsizetype at, bool hex, std::span<const ReadTime> times);
    bool m_crLast = false; // the stream's last character was CR: an LF now ends no new line
    // Bytes of this hand-off that finish a CR LF break, the LF and zero bytes
    // before it: no limit passes there, the break ends only after them.
    std::vector<int> m_held;

    // The area: lines before its last line, and the last line's text.
    int m_fixedLines = 0;
    QString m_tail;
    int m_tailPairs = 0; // hex pairs in m_tail when it holds nothing else; else -1
    // The last paragraph's text before the last line, and its lines (counted
    // in m_fixedLines). A line breaks as it does within its paragraph, which
    // the text before it can change: the tail is measured after it.
    QString m_lead;
    int m_leadLines = 0;

    // One hand-off in text display: its characters and where each byte's end.
    QString m_text;
    std::vector<int> m_ends;

    // The last line is `tail`, a paragraph of its own.
    void SetTail(QString tail);
    // The last line is the last of `block`, whose lines begin at `starts`.
    void SetParagraph(QStringView block, const std::vector<int> &starts);
    void Reset(bool warning);
    // The first byte from `at` on that does not finish a CR LF break.
    qsizetype PastHeld(qsizetype at) const;
    std::vector<int> m_starts; // the last block measured
    // Where the lines of `block` begin; valid until the next call.
    const std::vector<int> &MeasureBlock(QStringView block);
    // The first byte before which the area holds more than `budget` lines;
    // -1 when none of from..to-1 is, the area then holding them all.
    qsizetype AdvanceText(qsizetype from, qsizetype to, int budget);
    qsizetype AdvancePairs(std::span<const std::uint8_t> bytes, qsizetype from, int budget, int perLine);
    qsizetype FindInBlock(QStringView block, const std::vector<int> &starts, int m, qsizetype first,
                          qsizetype last, int blockStart, int chunkBase);
};
