#pragma once
// What the receive area shows, worked out byte by byte but without widgets:
// decoding in the system code page, formatting, and the two line limits.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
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

    // What one hand-off of bytes does to the area and to the received text.
    struct Update {
        bool reset = false;  // emptied, or replaced by the warning, on the way
        QByteArray resetTo;  // the received text right after the last reset
        QString append;      // then added at the end of the area
        QByteArray received; // and added to the received text
    };

    // `codePage` names the system code page the text display decodes.
    CReceiveLog(CLineMeasure &measure, const QByteArray &codePage);
    ~CReceiveLog();

    // The bytes, in order, as if each were appended on its own: before each
    // byte the area is emptied when autoClear is on and it holds more than 25
    // lines, and replaced by the warning when it holds more than 400; then the
    // byte is added as "%02X " (hex) or as text (a zero byte adds nothing).
    Update Receive(std::span<const std::uint8_t> bytes, bool hex, bool autoClear);

    // The area now shows `text` (lines separated by '\n'): it was rewritten
    // or the user typed into it.
    void SetArea(QStringView text);

    // The lines the area holds, counted as laid out.
    int Lines() const { return m_fixedLines + 1; }

private:
    CLineMeasure &m_measure;
    std::unique_ptr<CByteDecoder> m_decoder;
    bool m_crLast = false; // the stream's last character was CR: an LF now ends no new line
    // Bytes of this hand-off that finish a CR LF break, the LF and zero bytes
    // before it: no limit passes there, the break ends only after them.
    std::vector<int> m_held;

    // The area: lines before its last line, and the last line's text.
    int m_fixedLines = 0;
    QString m_tail;
    int m_tailPairs = 0; // hex pairs in m_tail when it holds nothing else; else -1

    // One hand-off in text display: its characters and where each byte's end.
    QString m_text;
    std::vector<int> m_ends;

    void SetTail(QString tail);
    void Reset(bool warning);
    // The first byte from `at` on that does not finish a CR LF break.
    qsizetype PastHeld(qsizetype at) const;
    void DecodeText(std::span<const std::uint8_t> bytes);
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
