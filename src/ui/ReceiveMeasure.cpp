#include "ReceiveMeasure.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextLayout>

#include <climits>
#include <cmath>

CReceiveMeasure::CReceiveMeasure(QPlainTextEdit *edit) : m_edit(edit)
{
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

    // The widest printable ASCII character bounds how many always fit; two
    // spare for rounding and kerning.
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
    m_sureFit = widest > 0 ? std::max(0, int(std::floor(width / widest)) - 2) : 0;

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
    Refresh();
    return Layout(paragraph, m_width);
}

int CReceiveMeasure::SureFitChars()
{
    Refresh();
    return m_sureFit;
}

int CReceiveMeasure::HexPairsPerLine()
{
    Refresh();
    return m_pairsPerLine;
}
