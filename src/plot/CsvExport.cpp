/*
 * Writes a sample store as CSV text in pieces. The caller repeats Next until it returns nothing;
 * the header flag and the index of the next row carry over between calls.
 */
#include "plot/CsvExport.h"

#include <charconv>
#include <cmath>

namespace plot {

namespace {

void AppendNumber(QByteArray *out, double value)
{
    // Room enough for the shortest form of any double. to_chars writes no terminating zero, so the
    // length comes from end.
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error == std::errc())
        out->append(text, end - text);
}

// A name with a separator, a quote or a line end is quoted, quotes doubled.
void AppendField(QByteArray *out, const QString &name)
{
    const QByteArray text = name.toUtf8();
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n') && !text.contains('\r')) {
        out->append(text);
        return;
    }
    out->append('"');
    for (const char c : text) {
        if (c == '"')
            out->append('"');
        out->append(c);
    }
    out->append('"');
}

} // namespace

QByteArray CsvWriter::Next(std::size_t budget)
{
    QByteArray out;
    if (!m_headerDone) {
        m_headerDone = true;
        // Fixed here for all later rows, so that each has as many fields as the header.
        m_channels = m_store.ChannelCount();
        out.append("time_ms");
        for (int c = 0; c < m_channels; ++c) {
            out.append(',');
            AppendField(&out, m_store.Name(c));
        }
        out.append('\n');
    }
    // Samples dropped meanwhile are gone: go on from the oldest kept.
    m_next = std::max(m_next, m_store.Begin());
    // The budget is checked before a row, so a piece may exceed it by part of a row; with a budget
    // of 0 no row is ever written.
    while (m_next < m_store.End() && static_cast<std::size_t>(out.size()) < budget) {
        AppendNumber(&out, m_store.Time(m_next));
        for (int c = 0; c < m_channels; ++c) {
            out.append(',');
            const double value = m_store.Value(c, m_next);
            // NaN marks a missing value. Its comma is already written, so later fields keep their
            // column.
            if (!std::isnan(value))
                AppendNumber(&out, value);
        }
        out.append('\n');
        ++m_next;
    }
    return out;
}

} // namespace plot
