#include "ReceiveMeasure.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextLayout>

#include <QRandomGenerator>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Decisions closer to the edge than this are left to the layout.
constexpr qreal kSlack = 0.05;

// Widths are added up in the layout's own unit, 1/64 of a pixel: exact, and
// quick to add.
constexpr qreal kUnitsPerPixel = 64;
// What a character other than printable ASCII adds up to: more than any line.
constexpr std::int64_t kNotPlain = std::int64_t(1) << 40;

std::int64_t ToUnits(qreal pixels)
{
    return std::llround(pixels * kUnitsPerPixel);
}

qreal ToPixels(std::int64_t units)
{
    return qreal(units) / kUnitsPerPixel;
}

// "[HH:MM:SS.mmm]": a stamp's characters before its space.
constexpr qsizetype kStampWordChars = 14;

// Characters between which only a space opens a line break: letters, digits
// and symbols that break like letters (not . , : ; - / ! ?, which may open
// breaks of their own).
struct WordChars {
    bool is[128] = {};
    constexpr WordChars()
    {
        for (char16_t c = 0; c < 128; ++c)
            is[c] = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'='
                    || c == u'*' || c == u'#' || c == u'_' || c == u'@' || c == u'&';
    }
};
constexpr WordChars kWordChars;

bool IsWordChar(char16_t c)
{
    return c < 128 && kWordChars.is[c];
}

// A time stamp "[HH:MM:SS.mmm] " at the start of a paragraph: its first 14
// characters hold no line break, like a word's.
bool StartsWithStamp(QStringView paragraph)
{
    static constexpr char kForm[] = "[00:00:00.000] ";
    if (paragraph.size() < qsizetype(sizeof kForm - 1))
        return false;
    for (std::size_t i = 0; i + 1 < sizeof kForm; ++i) {
        const char16_t c = paragraph[qsizetype(i)].unicode();
        if (kForm[i] == '0' ? (c < u'0' || c > u'9') : c != char16_t(kForm[i]))
            return false;
    }
    return true;
}

} // namespace

CReceiveMeasure::CReceiveMeasure(QPlainTextEdit *edit) : m_edit(edit)
{
}

bool CReceiveMeasure::QuickLineStarts(QStringView paragraph, std::vector<int> *starts) const
{
    // Greedy wrapping after spaces, spaces at a line's end hanging past it,
    // widths adding up: what the layout does for such text in one font.
    starts->assign(1, 0);
    const qsizetype n = paragraph.size();
    const QChar *const text = paragraph.data();
    const std::int64_t space = m_wordUnits[' '];
    std::int64_t line = 0;   // the line's text up to the end of its last word
    std::int64_t spaces = 0; // spaces after that word
    bool first = true;
    qsizetype i = 0;
    if (m_quickStamps && StartsWithStamp(paragraph)) {
        // The stamp is the first word; it holds no break.
        line = m_stampUnits;
        if (line == 0) {
            for (; i < kStampWordChars; ++i)
                line += m_plainUnits[text[i].unicode()];
        }
        if (ToPixels(line) + m_overhang[u']'] > m_width - kSlack)
            return false;
        first = false;
        i = kStampWordChars;
    }
    while (i < n) {
        if (text[i] == u' ') {
            spaces += space;
            ++i;
            continue;
        }
        const qsizetype wordStart = i;
        std::int64_t word = 0;
        char16_t last = 0;
        for (; i < n; ++i) {
            const char16_t c = text[i].unicode();
            if (c == u' ')
                break;
            if (c >= 128 || m_wordUnits[c] < 0)
                return false;
            word += m_wordUnits[c];
            last = c;
        }
        const qreal overhang = m_overhang[last];
        if (ToPixels(word) + overhang > m_width - kSlack)
            return false; // a word as wide as a line breaks anywhere
        const qreal edge = ToPixels(line + spaces + word) + overhang;
        if (first) {
            // Spaces before the first word could break off on their own.
            if (spaces > 0 && edge > m_width - kSlack)
                return false;
            line = spaces + word;
            spaces = 0;
            first = false;
            continue;
        }
        if (std::abs(edge - m_width) < kSlack)
            return false;
        if (edge > m_width) {
            starts->push_back(int(wordStart));
            line = word;
        } else {
            line += spaces + word;
        }
        spaces = 0;
    }
    return true;
}

qreal CReceiveMeasure::LineWidth() const
{
    // As the area lays out a block: its viewport's width (the text width it
    // gives its document layout) less the document's margins.
    qreal width = m_edit->lineWrapMode() == QPlainTextEdit::WidgetWidth ? m_edit->viewport()->width() : 0;
    if (width <= 0)
        width = qreal(INT_MAX);
    return width - 2 * m_edit->document()->documentMargin();
}

std::vector<int> CReceiveMeasure::Layout(QStringView paragraph, qreal width) const
{
    QTextDocument *document = m_edit->document();
    QTextLayout layout(paragraph.toString(), document->defaultFont());
    layout.setTextOption(document->defaultTextOption());
    layout.setCacheEnabled(false);
    std::vector<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        starts.push_back(line.textStart());
    }
    layout.endLayout();
    if (starts.empty())
        starts.push_back(0);
    return starts;
}

void CReceiveMeasure::Refresh()
{
    const QFont font = m_edit->document()->defaultFont();
    const qreal width = LineWidth();
    if (width == m_width && font == m_font)
        return;
    m_font = font;
    m_width = width;

    // Printable ASCII whose advances add up to less than the width, less two
    // of the widest characters for rounding and kerning, fits on one line.
    const QFontMetricsF metrics(font);
    std::int64_t widest = 0;
    std::int64_t narrowest = INT_MAX;
    for (char16_t c = 0; c < 128; ++c) {
        const bool printable = c >= 0x20 && c < 0x7F;
        const std::int64_t units = printable ? ToUnits(metrics.horizontalAdvance(QChar(c))) : 0;
        m_plainUnits[c] = printable ? units : kNotPlain;
        m_wordUnits[c] = IsWordChar(c) || c == u' ' ? units : -1;
        m_overhang[c] = printable ? std::max<qreal>(0, -metrics.rightBearing(QChar(c))) : 0;
        if (printable) {
            widest = std::max(widest, units);
            narrowest = std::min(narrowest, units);
        }
    }
    m_oneLineUnits = ToUnits(width) - 2 * widest;
    m_oneLineChars = narrowest > 0 ? qsizetype(std::max<std::int64_t>(0, m_oneLineUnits / narrowest)) : 0;

    // Quick wrapping only where it gives what the layout gives: for words,
    // and for words after a time stamp.
    m_quickWrap = false;
    m_quickStamps = false;
    QRandomGenerator random(1);
    static constexpr char kSample[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789=*#_@&";
    const auto agrees = [&](bool stamped, int samples) {
        for (int i = 0; i < samples; ++i) {
            QString text;
            if (stamped)
                text = QString::asprintf("[%02d:%02d:%02d.%03d] ", random.bounded(24), random.bounded(60),
                                         random.bounded(60), random.bounded(1000));
            const int words = 1 + random.bounded(40);
            for (int w = 0; w < words; ++w) {
                if (w > 0 || random.bounded(4) == 0)
                    text += QString(1 + (random.bounded(5) == 0), QLatin1Char(' '));
                const int length = 1 + random.bounded(12);
                for (int c = 0; c < length; ++c)
                    text += QLatin1Char(kSample[random.bounded(int(sizeof kSample - 1))]);
            }
            std::vector<int> quick;
            if (QuickLineStarts(text, &quick) && quick != Layout(text, width))
                return false;
        }
        return true;
    };
    // Stamps are measured whole where every digit is as wide as the others.
    m_stampUnits = 0;
    bool digitsEven = true;
    for (char16_t c = u'1'; c <= u'9'; ++c)
        digitsEven = digitsEven && m_plainUnits[c] == m_plainUnits[u'0'];
    if (digitsEven) {
        for (const char c : {'[', '0', '0', ':', '0', '0', ':', '0', '0', '.', '0', '0', '0', ']'})
            m_stampUnits += m_plainUnits[std::size_t(c)];
    }
    m_quickWrap = agrees(false, 300);
    if (m_quickWrap) {
        m_quickStamps = true;
        m_quickStamps = agrees(true, 200);
    }

    // Hex pairs: all 256 as wide as each other, and a long run of them
    // breaking after the same number on every line.
    m_pairsPerLine = 0;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString run;
    const qreal pairWidth = metrics.horizontalAdvance(QStringLiteral("00 "));
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < 256; ++i) {
            const int byte = pass == 0 ? i : pass == 1 ? 255 - i : (i * 167 + 13) & 0xFF;
            const char text[] = {kDigits[byte >> 4], kDigits[byte & 15], ' ', 0};
            const QString pair = QString::fromLatin1(text);
            if (pass == 0 && metrics.horizontalAdvance(pair) != pairWidth)
                return;
            run += pair;
        }
    }
    const std::vector<int> starts = Layout(run, width);
    if (starts.size() < 3 || starts[1] % 3 != 0)
        return;
    const int perLine = starts[1] / 3;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (starts[i] != int(i) * 3 * perLine)
            return;
    }
    m_pairsPerLine = perLine;
}

std::vector<int> CReceiveMeasure::LineStarts(QStringView paragraph)
{
    std::vector<int> starts;
    if (m_quickWrap && QuickLineStarts(paragraph, &starts))
        return starts;
    return Layout(paragraph, m_width);
}

bool CReceiveMeasure::SurelyOneLine(QStringView paragraph)
{
    std::int64_t sum = 0;
    if (m_stampUnits > 0 && StartsWithStamp(paragraph)) {
        // The stamp's width is known: only the rest is added up.
        paragraph = paragraph.mid(kStampWordChars);
        sum = m_stampUnits;
    }
    if (paragraph.size() > m_oneLineChars)
        return false;
    for (const QChar c : paragraph) {
        const char16_t u = c.unicode();
        sum += u < 128 ? m_plainUnits[u] : kNotPlain;
    }
    return sum < m_oneLineUnits;
}

int CReceiveMeasure::HexPairsPerLine()
{
    return m_pairsPerLine;
}
