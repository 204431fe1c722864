#include "ReceiveLog.h"

#include "ByteDecoder.h"

#include <QDateTime>

#include <algorithm>

namespace {

// Text laid out at a time while looking for the byte that passes a limit.
constexpr int kChunkChars = 4096;
constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendPairs(QString &out, std::span<const std::uint8_t> bytes)
{
    const qsizetype at = out.size();
    out.resize(at + 3 * qsizetype(bytes.size()));
    QChar *p = out.data() + at;
    for (const std::uint8_t byte : bytes) {
        *p++ = QLatin1Char(kHexDigits[byte >> 4]);
        *p++ = QLatin1Char(kHexDigits[byte & 15]);
        *p++ = QLatin1Char(' ');
    }
}

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

// Hex pairs in `line` when it holds nothing else; -1 otherwise.
int PairsIn(QStringView line)
{
    if (line.size() % 3 != 0)
        return -1;
    for (qsizetype i = 0; i < line.size(); i += 3) {
        if (!IsHexDigit(line[i]) || !IsHexDigit(line[i + 1]) || line[i + 2] != u' ')
            return -1;
    }
    return int(line.size() / 3);
}

} // namespace

CReceiveLog::CReceiveLog(CLineMeasure &measure, const QByteArray &codePage, Clock clock)
    : m_measure(measure), m_decoder(std::make_unique<CByteDecoder>(codePage)), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return std::int64_t(QDateTime::currentMSecsSinceEpoch()); };
}

CReceiveLog::~CReceiveLog() = default;

void CReceiveLog::SetTail(QString tail)
{
    m_tailPairs = PairsIn(tail);
    m_tail = std::move(tail);
    m_lead.clear();
    m_leadLines = 0;
}

void CReceiveLog::SetParagraph(QStringView block, const std::vector<int> &starts)
{
    SetTail(block.mid(starts.back()).toString());
    m_lead = block.left(starts.back()).toString();
    m_leadLines = int(starts.size()) - 1;
}

void CReceiveLog::SetArea(QStringView text)
{
    // An LF still closes a CR's break only while the area ends with that break
    // (rewritten from the received text, not emptied or typed after).
    m_crLast = m_crLast && text.endsWith(u'\n');
    m_lineStart = text.isEmpty() || text.endsWith(u'\n');
    m_fixedLines = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const QStringView block = text.mid(start, (end < 0 ? text.size() : end) - start);
        const std::vector<int> &starts = MeasureBlock(block);
        if (end < 0) {
            m_fixedLines += int(starts.size()) - 1;
            SetParagraph(block, starts);
            break;
        }
        m_fixedLines += int(starts.size());
        start = end + 1;
    }
}

void CReceiveLog::Reset(bool warning)
{
    if (warning) {
        QString text = QString::fromLatin1(kWarning);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        SetArea(text);
    } else {
        m_fixedLines = 0;
        SetTail(QString());
    }
}

qsizetype CReceiveLog::PastHeld(qsizetype at) const
{
    auto held = std::lower_bound(m_held.begin(), m_held.end(), at);
    while (held != m_held.end() && *held == at) {
        ++held;
        ++at;
    }
    return at;
}

const std::vector<int> &CReceiveLog::MeasureBlock(QStringView block)
{
    if (m_measure.SurelyOneLine(block)) {
        m_starts.assign(1, 0);
    } else {
        m_starts = m_measure.LineStarts(block);
        if (m_starts.empty())
            m_starts.push_back(0);
    }
    return m_starts;
}

std::int64_t CReceiveLog::TimeOf(std::span<const ReadTime> times, std::size_t i) const
{
    const auto at = std::upper_bound(times.begin(), times.end(), i,
                                     [](std::size_t byte, const ReadTime &time) { return byte < time.end; });
    return at != times.end() ? at->msecs : m_clock();
}

QString CReceiveLog::StampText(std::int64_t msecs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs);
    return QLatin1Char('[') + local.toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1String("] ");
}

void CReceiveLog::PutStamp(QChar *&out, std::int64_t msecs)
{
    // The local hour, minute and second are worked out once a second.
    const std::int64_t second = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    if (second != m_stampSecond) {
        m_stampSecond = second;
        const QString hms = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("HH:mm:ss"));
        for (int c = 0; c < 8; ++c)
            m_stampHms[c] = c < hms.size() ? hms[c].unicode() : u'0';
    }
    const int ms = int(msecs - second * 1000);
    *out++ = QLatin1Char('[');
    for (const char16_t c : m_stampHms)
        *out++ = QChar(c);
    *out++ = QLatin1Char('.');
    *out++ = QLatin1Char(char('0' + ms / 100));
    *out++ = QLatin1Char(char('0' + ms / 10 % 10));
    *out++ = QLatin1Char(char('0' + ms % 10));
    *out++ = QLatin1Char(']');
    *out++ = QLatin1Char(' ');
}

template <bool kStamps>
void CReceiveLog::DecodeTextAs(std::span<const std::uint8_t> bytes, std::span<const ReadTime> times)
{
    // A byte adds at most two characters (a replacement for what it broke
    // off, and its own), and a stamp.
    m_text.resize((kStamps ? 2 + kStampChars : 2) * qsizetype(bytes.size()));
    m_ends.resize(bytes.size());
    m_held.clear();
    QChar *const base = m_text.data();
    QChar *out = base;
    std::size_t i = 0;
    bool lineStart = m_lineStart;
    // Line ends show as one break each: CR, LF, or CR LF together.
    const auto put = [&](QChar c) {
        const char16_t u = c.unicode();
        if (u == u'\n' && m_crLast) {
            m_crLast = false;
            m_held.push_back(int(i));
            return;
        }
        m_crLast = u == u'\r';
        // The characters the area takes as paragraph ends.
        if (u == u'\r' || u == u'\n' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1) {
            c = QLatin1Char('\n');
            lineStart = true;
        }
        *out++ = c;
    };
    int *const ends = m_ends.data();
    bool idle = m_decoder->Idle();
    const bool knowsState = m_decoder->KnowsState();
    std::size_t timeAt = 0; // the entry of `times` that dates byte i
    for (; i < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[i];
        // No limit passes while a character is unfinished: its bytes, and the
        // byte that breaks it off, stay with what came before, so that a
        // clear leaves no part of a character behind in the area or in the
        // received text (and a character's bytes stay with its stamp).
        const bool pending = knowsState && !idle;
        if (pending)
            m_held.push_back(int(i));
        if constexpr (kStamps) {
            // The byte begins a line unless it only ends a CR's break.
            if (!pending && lineStart && !(m_crLast && (byte == 0 || byte == '\n'))) {
                while (timeAt < times.size() && times[timeAt].end <= i)
                    ++timeAt;
                PutStamp(out, timeAt < times.size() ? times[timeAt].msecs : m_clock());
                m_stampAt.push_back(int(i));
                lineStart = false;
            }
        }
        if (byte >= 0x20 && byte < 0x80 && idle) {
            // Printable ASCII: itself, and no line end; the whole run of it
            // at once, the stamp of its line (if any) being in place.
            std::size_t j = i + 1;
            while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] < 0x80)
                ++j;
            QChar *const o = out;
            const int end = int(o - base) + 1;
            for (std::size_t k = i; k < j; ++k) {
                o[k - i] = QLatin1Char(char(bytes[k]));
                ends[k] = end + int(k - i);
            }
            out = o + (j - i);
            i = j - 1;
            m_crLast = false;
            continue;
        } else if (byte != 0) {
            if (byte < 0x80 && m_decoder->Idle()) {
                put(QLatin1Char(char(byte)));
            } else {
                QChar chars[CByteDecoder::kMaxChars];
                const int count = m_decoder->Feed(byte, chars);
                for (int c = 0; c < count; ++c)
                    put(chars[c]);
            }
            idle = m_decoder->Idle();
        } else if (m_crLast && !pending) {
            // A zero byte shows nothing and is not kept: the LF may still come.
            m_held.push_back(int(i));
        }
        ends[i] = int(out - base);
    }
    m_text.resize(out - base);
    // Without stamps only the text's end says where the area's line stands.
    m_lineStart = kStamps ? lineStart : (m_text.isEmpty() ? m_lineStart : m_text.back() == u'\n');
}

void CReceiveLog::LayOutStampedPairs(std::span<const std::uint8_t> bytes, std::span<const ReadTime> times)
{
    m_text.resize((3 + 1 + kStampChars) * qsizetype(bytes.size()));
    m_ends.resize(bytes.size());
    QChar *const base = m_text.data();
    QChar *out = base;
    std::size_t timeAt = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        while (timeAt < times.size() && times[timeAt].end <= i)
            ++timeAt;
        const std::int64_t ms = timeAt < times.size() ? times[timeAt].msecs : m_clock();
        // A burst, or the first byte after the area has come to a line's start.
        if (!m_hexStamped || ms - m_lastMs >= kBurstGapMs || m_lineStart) {
            if (!m_lineStart) {
                *out++ = QLatin1Char('\n');
                m_breakAt.push_back(int(i));
            }
            PutStamp(out, ms);
            m_stampAt.push_back(int(i));
        }
        const std::uint8_t byte = bytes[i];
        *out++ = QLatin1Char(kHexDigits[byte >> 4]);
        *out++ = QLatin1Char(kHexDigits[byte & 15]);
        *out++ = QLatin1Char(' ');
        m_ends[i] = int(out - base);
        m_lineStart = false;
        m_hexStamped = true;
        m_lastMs = ms;
    }
    m_text.resize(out - base);
}

void CReceiveLog::StampAfterReset(qsizetype at, bool hex, std::span<const ReadTime> times)
{
    m_skipAt = -1;
    m_resetStamp.clear();
    if (std::binary_search(m_stampAt.begin(), m_stampAt.end(), int(at))) {
        // Its stamp is there already; an area at a line's start needs no break.
        if (hex && std::binary_search(m_breakAt.begin(), m_breakAt.end(), int(at))) {
            m_skipAt = at;
            m_skip = 1;
        }
        return;
    }
    m_resetStamp.resize(kStampChars);
    QChar *out = m_resetStamp.data();
    PutStamp(out, TimeOf(times, std::size_t(at)));
    SetTail(m_tail + m_resetStamp);
}

qsizetype CReceiveLog::AdvancePairs(std::span<const std::uint8_t> bytes, qsizetype from, int budget, int perLine)
{
    if (m_fixedLines + 1 > budget)
        return from;
    // Lines after n more pairs: fixed + ceil((tail pairs + n) / perLine).
    const qint64 tailPairs = m_tailPairs;
    const qint64 fit = qint64(budget - m_fixedLines) * perLine - tailPairs;
    const qsizetype count = qsizetype(bytes.size()) - from;
    if (fit + 1 < count)
        return from + qsizetype(fit) + 1;
    const qint64 total = tailPairs + count;
    if (total == 0)
        return -1;
    m_fixedLines += int((total - 1) / perLine);
    const qsizetype pairs = qsizetype((total - 1) % perLine + 1);
    QString tail;
    if (pairs > count)
        tail = m_tail.right(3 * (pairs - count));
    AppendPairs(tail, bytes.subspan(bytes.size() - std::size_t(std::min(pairs, count))));
    SetTail(std::move(tail));
    return -1;
}

qsizetype CReceiveLog::AdvanceText(qsizetype from, qsizetype to, int budget)
{
    if (m_fixedLines + 1 > budget) {
        const qsizetype at = PastHeld(from);
        return at < to ? at : -1;
    }
    const auto ends = m_ends.begin();
    qsizetype i = from;
    while (i < to) {
        const int c0 = (i == 0 ? 0 : m_ends[std::size_t(i - 1)]) + (i == m_skipAt ? m_skip : 0);
        // Bytes i..k-1: about kChunkChars characters, at least one byte.
        const qsizetype k = std::lower_bound(ends + i + 1, ends + to, c0 + kChunkChars) - ends;
        // Chunk positions: the last paragraph so far, then the text of bytes i..k-1.
        const int chunkBase = int(m_lead.size() + m_tail.size()) - c0;
        const QString chunk = m_lead + m_tail + m_text.mid(c0, m_ends[std::size_t(k - 1)] - c0);
        // The byte whose text holds chunk position `pos`; bytes are found
        // only where a limit is passed, not for every line.
        const auto byteAt = [&](qsizetype pos) {
            return std::upper_bound(ends + i, ends + k, int(pos) - chunkBase) - ends;
        };
        int fixed = m_fixedLines - m_leadLines; // lines before the chunk's first block
        qsizetype bs = 0;
        for (;;) {
            qsizetype be = chunk.indexOf(u'\n', bs);
            const bool ended = be >= 0;
            if (!ended)
                be = chunk.size();
            const QStringView block = QStringView(chunk).mid(bs, be - bs);
            const std::vector<int> &starts = MeasureBlock(block);
            const int lines = int(starts.size());
            if (fixed + lines > budget) {
                // The first byte of the block, and the last whose text ends in it.
                const qsizetype j = bs == 0 ? i : byteAt(bs - 1) + 1;
                const qsizetype last =
                    j + 1 < k ? std::upper_bound(ends + j + 1, ends + k, int(be) - chunkBase) - ends - 1 : j;
                const qsizetype at =
                    PastHeld(FindInBlock(block, starts, budget - fixed, j, last, int(bs), chunkBase));
                if (at < to)
                    return at;
                // Only the next byte, in a later hand-off, finds the area too long.
                if (ended) {
                    // The last byte's text closes the block with a break.
                    m_fixedLines = fixed + lines;
                    SetTail(QString());
                } else {
                    m_fixedLines = fixed + lines - 1;
                    SetParagraph(block, starts);
                }
                return -1;
            }
            if (!ended) {
                m_fixedLines = fixed + lines - 1;
                SetParagraph(block, starts);
                break;
            }
            fixed += lines;
            if (fixed + 1 > budget) {
                // The line break fills the area: the byte after it passes the limit.
                const qsizetype j = PastHeld(byteAt(be) + 1);
                m_fixedLines = fixed;
                SetTail(QString());
                return j < to ? j : -1;
            }
            bs = be + 1;
        }
        i = k;
    }
    return -1;
}

qsizetype CReceiveLog::FindInBlock(QStringView block, const std::vector<int> &starts, int m, qsizetype first,
                                   qsizetype last, int blockStart, int chunkBase)
{
    // The area passes the limit with the byte that brings line m (counted
    // from 0) of this block into being. Only bytes ending past where line m
    // starts in the whole block can; whether a shorter text already has it is
    // asked of the layout, from the block's start, as the area lays it out.
    const auto endOf = [&](qsizetype q) { return m_ends[std::size_t(q)] + chunkBase - blockStart; };
    const auto wraps = [&](qsizetype q) {
        return m_measure.LineStarts(block.left(endOf(q))).size() > std::size_t(m);
    };
    qsizetype lo = first;
    while (lo < last && endOf(lo) <= starts[std::size_t(m)])
        ++lo;
    qsizetype hi = lo;
    const int next = std::size_t(m + 1) < starts.size() ? starts[std::size_t(m + 1)] : int(block.size());
    while (hi < last && endOf(hi) <= next)
        ++hi;
    if (!wraps(hi)) {
        lo = hi + 1;
        hi = last;
    }
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (wraps(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo + 1;
}

CReceiveLog::Update CReceiveLog::Receive(std::span<const std::uint8_t> bytes, bool hex, bool autoClear, bool stamps,
                                         std::span<const ReadTime> times)
{
    if (bytes.empty())
        return {};
    m_stampAt.clear();
    m_breakAt.clear();
    m_skipAt = -1;
    if (!hex)
        return stamps ? ReceiveText<true>(bytes, autoClear, times) : ReceiveText<false>(bytes, autoClear, times);
    // Hex display does not decode: a character begun before is dropped.
    m_decoder->Reset();
    m_crLast = false;
    m_held.clear();
    return stamps ? ReceiveStampedHex(bytes, autoClear, times) : ReceiveHex(bytes, autoClear, times);
}

void CReceiveLog::LayOutPairs(std::span<const std::uint8_t> bytes)
{
    if (m_pairsLaidOut)
        return;
    m_pairsLaidOut = true;
    m_text.clear();
    AppendPairs(m_text, bytes);
    m_ends.resize(bytes.size());
    for (std::size_t q = 0; q < bytes.size(); ++q)
        m_ends[q] = int(3 * (q + 1));
}

void CReceiveLog::DateUnstamped(std::span<const ReadTime> times)
{
    m_hexStamped = false;
    m_lastMs = times.empty() ? m_clock() : times.back().msecs;
}

qsizetype CReceiveLog::ApplyLimits(std::span<const std::uint8_t> bytes, bool hex, bool autoClear, bool stamps,
                                   std::span<const ReadTime> times, int perLine)
{
    const int budget = autoClear ? kAutoClearLines : kMaxLines;
    const qsizetype count = qsizetype(bytes.size());
    qsizetype lastReset = -1;
    qsizetype i = 0;
    while (i < count) {
        qsizetype to = count;
        qsizetype at;
        if (perLine > 0 && m_tailPairs >= 0 && m_tailPairs <= perLine) {
            at = AdvancePairs(bytes, i, budget, perLine);
        } else if (perLine > 0) {
            // A line not of pairs only: lay out pairs until a new line begins.
            to = std::min(count, i + 2 * qsizetype(perLine) + 2);
            LayOutPairs(bytes);
            at = AdvanceText(i, to, budget);
        } else {
            at = AdvanceText(i, to, budget);
        }
        if (at < 0) {
            i = to;
            continue;
        }
        Reset(!autoClear);
        if (stamps)
            StampAfterReset(at, hex, times);
        lastReset = at;
        i = at;
    }
    return lastReset;
}

CReceiveLog::Update CReceiveLog::StartUpdate(qsizetype lastReset, bool autoClear) const
{
    Update update;
    update.reset = lastReset >= 0;
    if (update.reset && !autoClear)
        update.resetTo = QByteArray(kWarning);
    return update;
}

QString CReceiveLog::TextFrom(int start, bool stamped, bool reset) const
{
    if (!stamped || !reset || m_resetStamp.isEmpty())
        return m_text.mid(start);
    return m_resetStamp + QStringView(m_text).mid(start).toString();
}

void CReceiveLog::FinishUpdate(const Update &update)
{
    if (update.reset)
        m_lineStart = update.append.isEmpty() || update.append.back() == u'\n';
}

template <bool kStamps>
CReceiveLog::Update CReceiveLog::ReceiveText(std::span<const std::uint8_t> bytes, bool autoClear,
                                             std::span<const ReadTime> times)
{
    DecodeTextAs<kStamps>(bytes, times);
    DateUnstamped(times);
    const qsizetype lastReset = ApplyLimits(bytes, false, autoClear, kStamps, times, 0);
    const qsizetype from = std::max<qsizetype>(lastReset, 0);
    Update update = StartUpdate(lastReset, autoClear);
    const int start = from == 0 ? 0 : m_ends[std::size_t(from - 1)];
    update.append = TextFrom(start, kStamps, update.reset);
    // The bytes as they came, less the zero bytes that show nothing, and
    // each stamp before the byte it dates.
    const QString stampFirst = kStamps && update.reset ? m_resetStamp : QString();
    update.received.reserve(stampFirst.size() + qsizetype(bytes.size()) - from
                            + kStampChars * qsizetype(m_stampAt.size()));
    update.received += stampFirst.toLatin1();
    const auto appendBytes = [&](std::size_t b, std::size_t e) {
        const qsizetype at = update.received.size();
        update.received.resize(at + qsizetype(e - b));
        char *const out = update.received.data() + at;
        const auto end = std::remove_copy(bytes.begin() + b, bytes.begin() + e, out, std::uint8_t(0));
        update.received.truncate(end - update.received.data());
    };
    std::size_t b = std::size_t(from);
    if constexpr (kStamps) {
        for (auto stamp = std::lower_bound(m_stampAt.begin(), m_stampAt.end(), int(from)); stamp != m_stampAt.end();
             ++stamp) {
            appendBytes(b, std::size_t(*stamp));
            const int stampStart = *stamp == 0 ? 0 : m_ends[std::size_t(*stamp - 1)];
            const qsizetype at = update.received.size();
            update.received.resize(at + kStampChars);
            std::transform(m_text.cbegin() + stampStart, m_text.cbegin() + stampStart + kStampChars,
                           update.received.begin() + at, [](QChar c) { return char(c.unicode()); });
            b = std::size_t(*stamp);
        }
    }
    appendBytes(b, bytes.size());
    FinishUpdate(update);
    return update;
}

CReceiveLog::Update CReceiveLog::ReceiveHex(std::span<const std::uint8_t> bytes, bool autoClear,
                                            std::span<const ReadTime> times)
{
    m_pairsLaidOut = false;
    const int perLine = m_measure.HexPairsPerLine();
    if (perLine == 0)
        LayOutPairs(bytes);
    m_lineStart = false;
    DateUnstamped(times);
    const qsizetype lastReset = ApplyLimits(bytes, true, autoClear, false, times, perLine);
    Update update = StartUpdate(lastReset, autoClear);
    AppendPairs(update.append, bytes.subspan(std::size_t(std::max<qsizetype>(lastReset, 0))));
    update.received = update.append.toLatin1();
    FinishUpdate(update);
    return update;
}

CReceiveLog::Update CReceiveLog::ReceiveStampedHex(std::span<const std::uint8_t> bytes, bool autoClear,
                                                   std::span<const ReadTime> times)
{
    // Lines of a stamp and pairs: laid out like text.
    LayOutStampedPairs(bytes, times);
    const qsizetype lastReset = ApplyLimits(bytes, true, autoClear, true, times, 0);
    const qsizetype from = std::max<qsizetype>(lastReset, 0);
    Update update = StartUpdate(lastReset, autoClear);
    const int start = (from == 0 ? 0 : m_ends[std::size_t(from - 1)]) + (from == m_skipAt ? m_skip : 0);
    update.append = TextFrom(start, true, update.reset);
    // Saved as the area shows it, with the program's line ends.
    update.received = update.append.toLatin1();
    update.received.replace('\n', "\r\n");
    FinishUpdate(update);
    return update;
}
