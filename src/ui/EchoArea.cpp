/*
 * Lays out sent text as marked lines and keeps track of which stretches of the receive area are
 * echo. Block and HexPairs only build text; Add records a stretch, Changed moves or cuts the
 * records when the area is edited, and Strip leaves them out. The records are half-open character
 * ranges in ascending order, and Changed and Strip rely on that order. Edits must be reported as
 * they happen, or the positions no longer fit the area.
 */
#include "EchoArea.h"

#include <algorithm>

QString CEchoArea::Block(QStringView shown, bool atLineStart, qint64 notShown)
{
    QString block;
    block.reserve(shown.size() + 2 * kMark.size() + 32);
    if (!atLineStart)
        block += u'\n';
    block += kMark;
    bool lineOpen = false; // a line of the block has text after its mark
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (c == u'\0')
            continue;
        if (c == u'\r' || c == u'\n') {
            // Skipping the LF keeps CR LF from opening a second marked line.
            if (c == u'\r' && i + 1 < shown.size() && shown[i + 1] == u'\n')
                ++i;
            block += u'\n';
            block += kMark;
            lineOpen = false;
            continue;
        }
        block += c;
        lineOpen = true;
    }
    if (notShown > 0) {
        if (lineOpen)
            block += u' ';
        block += QStringLiteral("…（另有 %1 字节）").arg(notShown);
        // Keeps this line's mark from being cut off below.
        lineOpen = true;
    }
    // A send that ended with a line end leaves no empty marked line.
    if (!lineOpen && block.endsWith(kMark) && block.size() > kMark.size() + (atLineStart ? 0 : 1))
        block.chop(kMark.size());
    else
        block += u'\n';
    return block;
}

QString CEchoArea::HexPairs(QByteArrayView bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString pairs(3 * bytes.size(), Qt::Uninitialized);
    QChar *out = pairs.data();
    for (const char ch : bytes) {
        // Where char is signed, a byte from 0x80 up would otherwise give a negative index.
        const auto byte = static_cast<unsigned char>(ch);
        *out++ = QLatin1Char(kDigits[byte >> 4]);
        *out++ = QLatin1Char(kDigits[byte & 15]);
        *out++ = QLatin1Char(' ');
    }
    return pairs;
}

void CEchoArea::Add(qsizetype start, qsizetype length)
{
    if (length <= 0)
        return;
    // With 0–3 and 5–8 held, adding 3–5 joins first into 3–8, then into 0–8.
    const Range added{start, start + length};
    auto at = std::lower_bound(m_ranges.begin(), m_ranges.end(), added.start,
                               [](const Range &r, qsizetype s) { return r.start < s; });
    at = m_ranges.insert(at, added);
    // Joined with a neighbour it touches.
    if (at + 1 != m_ranges.end() && (at + 1)->start <= at->end) {
        at->end = std::max(at->end, (at + 1)->end);
        // Erasing behind `at` leaves it valid for the check of the range before.
        m_ranges.erase(at + 1);
    }
    if (at != m_ranges.begin() && (at - 1)->end >= at->start) {
        (at - 1)->end = std::max(at->end, (at - 1)->end);
        m_ranges.erase(at);
    }
}

void CEchoArea::Changed(qsizetype position, qsizetype removed, qsizetype added)
{
    // Text added after the last echo, as received text is, changes nothing.
    if (m_ranges.empty() || position >= m_ranges.back().end)
        return;
    const qsizetype removedEnd = position + removed;
    const qsizetype shift = added - removed;
    std::vector<Range> ranges;
    // One range more at most: only text put inside a range splits it.
    ranges.reserve(m_ranges.size() + 1);
    // Drops empty pieces and joins touching ones; ranges must come in ascending order.
    const auto keep = [&](Range r) {
        if (r.end <= r.start)
            return;
        if (!ranges.empty() && ranges.back().end >= r.start)
            ranges.back().end = std::max(ranges.back().end, r.end);
        else
            ranges.push_back(r);
    };
    for (const Range &r : m_ranges) {
        if (r.end <= position) {
            keep(r);
        } else if (r.start >= removedEnd) {
            keep({r.start + shift, r.end + shift});
        } else {
            // Cut where the change is: before it, and after it moved on.
            keep({r.start, std::min(r.end, position)});
            // For 10–20, 3 characters replaced by 5 at 12 leave 10–12 and 17–22.
            keep({std::max(r.start, removedEnd) + shift, r.end + shift});
        }
    }
    m_ranges = std::move(ranges);
}

QString CEchoArea::Strip(QStringView area) const
{
    QString text;
    text.reserve(area.size());
    qsizetype at = 0;
    for (const Range &r : m_ranges) {
        // Clamped, as `area` may be shorter than the recorded ranges.
        const qsizetype start = std::min(r.start, area.size());
        if (start > at)
            text += area.mid(at, start - at);
        at = std::max(at, std::min(r.end, area.size()));
    }
    if (at < area.size())
        text += area.mid(at);
    return text;
}
