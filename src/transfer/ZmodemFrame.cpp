/*
 * Builds ZMODEM headers and data subpackets and parses them again, with CRCs taken over the bytes
 * as they are before escaping. Going out, an Escaper remembers the last byte from call to call, so
 * one stream should keep to one Escaper. Coming in, Reader::Feed takes a byte at a time through
 * hunting, header and data states and reports an event when something is complete or broken.
 * Reader hunts again after a header, so the caller must call ExpectData before feeding the data
 * that follows one; TakePlain is a shortcut for runs of ordinary data bytes.
 */
#include "transfer/ZmodemFrame.h"

#include "transfer/Crc.h"

#include <algorithm>

namespace transfer::zmodem {

namespace {

constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
constexpr char kRub0 = 'l'; // escaped 0x7F
constexpr char kRub1 = 'm'; // escaped 0xFF

// The high bit is ignored, so 0x91 and 0x93 count as XON and XOFF too.
bool IsFlowControl(char c)
{
    const char low = char(c & 0x7F);
    return low == kXon || low == kXoff;
}

// The bytes Unescape passes as they are, whatever came before.
constexpr std::array<bool, 256> MakePlainTable()
{
    // Must agree with Unescape: a byte marked plain here that it would drop or treat as an escape
    // would get into the data through TakePlain.
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c) {
        const int low = c & 0x7F;
        plain[c] = c != quint8(Dle) && low != kXon && low != kXoff;
    }
    return plain;
}

constexpr auto kPlain = MakePlainTable();

std::span<const char> Span(const QByteArray &bytes) { return {bytes.constData(), size_t(bytes.size())}; }

// The five bytes a header's CRC covers: the type, then p in order.
QByteArray HeaderBytes(const Header &header)
{
    QByteArray bytes(1, char(header.type));
    for (const quint8 b : header.p)
        bytes.append(char(b));
    return bytes;
}

void AppendHex(QByteArray *out, quint8 b)
{
    static const char digits[] = "0123456789abcdef";
    out->append(digits[b >> 4]);
    out->append(digits[b & 0xF]);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Positions go low byte first: 0x00012345 becomes 45 23 01 00.
Header Header::At(quint8 type, quint32 position)
{
    Header h;
    h.type = type;
    h.p = {quint8(position), quint8(position >> 8), quint8(position >> 16), quint8(position >> 24)};
    return h;
}

// Flags lie the other way round from a position's bytes: the first flag byte comes last.
Header Header::WithFlags(quint8 type, quint8 zf0, quint8 zf1)
{
    Header h;
    h.type = type;
    h.p = {0, 0, zf1, zf0};
    return h;
}

// The table is asked with the high bit dropped, so 0x98 is escaped just as 0x18 is. CR is in it
// only with escapeControls; otherwise Append decides by the byte before.
Escaper::Escaper(bool escapeControls)
{
    for (int c = 0; c < 256; ++c) {
        const int low = c & 0x7F;
        m_escape[c] = low == Dle || low == 0x10 || low == kXon || low == kXoff
                      || (escapeControls && (low < 0x20 || low == 0x7F));
    }
}

void Escaper::Append(QByteArray *out, QByteArrayView data)
{
    for (const char c : data) {
        const quint8 u = quint8(c);
        // CR after @ is escaped too: "@\r" is Telenet's escape to its
        // command mode, which a link through it would take.
        if (m_escape[u] || ((u & 0x7F) == '\r' && (m_last & 0x7F) == '@')) {
            out->append(Dle);
            // These two need letters of their own: 0x7F ^ 0x40 is 0x3F, which Unescape refuses as
            // an escape. The others flip one bit, so 0x11 goes out as ZDLE and 0x51.
            if (u == 0x7F)
                out->append(kRub0);
            else if (u == 0xFF)
                out->append(kRub1);
            else
                out->append(char(u ^ 0x40));
        } else {
            out->append(c);
        }
        // The byte before escaping, kept after the call returns, so that an @ ending one piece
        // still guards a CR beginning the next.
        m_last = c;
    }
}

QByteArray HexHeader(const Header &header)
{
    const QByteArray bytes = HeaderBytes(header);
    const quint16 crc = Crc16(Span(bytes));
    QByteArray out("**");
    out.append(Dle);
    out.append(Hex);
    for (const char b : bytes)
        AppendHex(&out, quint8(b));
    // The CRC goes high byte first, which FinishHex relies on.
    AppendHex(&out, quint8(crc >> 8));
    AppendHex(&out, quint8(crc));
    out.append('\r');
    // A line feed with its high bit set. Reader has its header after the 14 digits and skips this
    // line end while hunting.
    out.append(char(0x8A));
    // XON restarts a link stopped by noise; not after ZACK (it would
    // come amid the data) nor ZFIN (the end).
    if (header.type != ZACK && header.type != ZFIN)
        out.append(kXon);
    return out;
}

QByteArray BinaryHeader(const Header &header, char format, Escaper *escaper)
{
    QByteArray bytes = HeaderBytes(header);
    // The two CRCs differ in byte order as well as length: the 32-bit one goes low byte first, the
    // 16-bit one high byte first.
    if (format == Bin32) {
        const quint32 crc = Crc32(Span(bytes));
        for (int i = 0; i < 4; ++i)
            bytes.append(char(crc >> (8 * i)));
    } else {
        const quint16 crc = Crc16(Span(bytes));
        bytes.append(char(crc >> 8));
        bytes.append(char(crc));
    }
    QByteArray out;
    out.append(Pad);
    out.append(Dle);
    out.append(format);
    // The CRC is escaped along with the header, while the format byte before them is raw, as Feed
    // reads it without Unescape.
    escaper->Append(&out, bytes);
    return out;
}

QByteArray DataSubpacket(QByteArrayView data, FrameEnd end, bool crc32, Escaper *escaper)
{
    QByteArray out;
    // Room for about one escape in 16 bytes; data with more of them only makes the array grow.
    out.reserve(data.size() + data.size() / 16 + 16);
    escaper->Append(&out, data);
    out.append(Dle);
    out.append(char(end));
    const char endByte = char(end);
    QByteArray check;
    const std::span<const char> span(data.data(), size_t(data.size()));
    if (crc32) {
        // The CRC covers the data and then the end byte, without the ZDLE between them. The
        // running value is carried over both pieces and inverted once at the end.
        const quint32 crc = ~Crc32Update(Crc32Update(0xFFFFFFFFu, span), {&endByte, 1});
        for (int i = 0; i < 4; ++i)
            check.append(char(crc >> (8 * i)));
    } else {
        const quint16 crc = Crc16({&endByte, 1}, Crc16(span));
        check.append(char(crc >> 8));
        check.append(char(crc));
    }
    escaper->Append(&out, check);
    return out;
}

// Needed once for each frame with data: after a good subpacket that does not end the frame,
// FinishData stays in the Data state with the same CRC length.
void Reader::ExpectData(bool crc32)
{
    m_state = State::Data;
    m_dataCrc32 = crc32;
    m_afterDle = false;
    m_data.clear();
}

void Reader::Hunt()
{
    m_state = State::Hunt;
    m_afterDle = false;
}

// Takes the leading run of plain data bytes in one append and returns its length. The caller gives
// the byte after it to Feed; 0 means that Feed must take the next one, as outside data or just
// after a ZDLE.
qsizetype Reader::TakePlain(QByteArrayView bytes)
{
    if (m_state != State::Data || m_afterDle)
        return 0;
    // Not past the longest subpacket: Feed judges the byte that would be.
    const qsizetype limit = std::min(bytes.size(), kMaxSubpacket - m_data.size());
    qsizetype n = 0;
    while (n < limit && kPlain[quint8(bytes[n])])
        ++n;
    if (n > 0) {
        m_data.append(bytes.data(), n);
        // As Feed does for a byte that is not a CAN; otherwise CANs on both sides of the run would
        // add up to a cancel.
        m_cans = 0;
    }
    return n;
}

// Sets *out only for Byte and End. Pending means that the byte gave nothing by itself: a ZDLE, or
// flow control that was dropped.
Reader::Escaped Reader::Unescape(char c, char *out)
{
    if (!m_afterDle) {
        if (c == Dle) {
            m_afterDle = true;
            return Escaped::Pending;
        }
        // Raw XON/XOFF are the link's flow control, never ours.
        if (IsFlowControl(c))
            return Escaped::Pending;
        *out = c;
        return Escaped::Byte;
    }
    if (IsFlowControl(c))
        return Escaped::Pending; // the link's, even here
    m_afterDle = false;
    switch (c) {
    case ZCRCE:
    case ZCRCG:
    case ZCRCQ:
    case ZCRCW:
        *out = c;
        return Escaped::End;
    case kRub0:
        *out = char(0x7F);
        return Escaped::Byte;
    case kRub1:
        *out = char(0xFF);
        return Escaped::Byte;
    case Dle:
        // A cancel under way (counted in Feed).
        m_afterDle = true;
        return Escaped::Pending;
    default:
        // Accepts 0x40 to 0x5F and the same range with the high bit set: 0x58 gives back 0x18. Any
        // other byte after a ZDLE means damage.
        if ((c & 0x60) == 0x40) {
            *out = char(c ^ 0x40);
            return Escaped::Byte;
        }
        return Escaped::Bad;
    }
}

Reader::Event Reader::Feed(char c)
{
    // Five CANs in a row are a cancel wherever they come: valid data never
    // has two (ZDLE itself is sent escaped).
    if (c == Dle) {
        // Counted before the state is looked at, so a cancel is also seen in the middle of a
        // header or subpacket.
        if (++m_cans >= 5) {
            m_cans = 0;
            Hunt();
            return Event::Cancel;
        }
    } else {
        m_cans = 0;
    }
    char b = 0;
    switch (m_state) {
    case State::Hunt:
        if (c == Pad)
            m_state = State::Pad;
        return Event::None;
    case State::Pad:
        if (c == Dle)
            m_state = State::PadDle;
        else if (c != Pad)
            m_state = State::Hunt;
        return Event::None;
    case State::PadDle:
        if (c == Hex || c == Bin16 || c == Bin32) {
            m_format = c;
            m_collect.clear();
            m_afterDle = false;
            m_state = c == Hex ? State::HexDigits : State::Binary;
        } else {
            // A pad here may be the first of a new header, so it is not thrown away.
            m_state = c == Pad ? State::Pad : State::Hunt;
        }
        return Event::None;
    case State::HexDigits:
        if (HexValue(c) < 0) {
            Hunt();
            return Event::BadHeader;
        }
        m_collect.append(c);
        // 14 digits are 7 bytes: the type, four of p and two of CRC.
        return m_collect.size() == 14 ? FinishHex() : Event::None;
    case State::Binary:
        switch (Unescape(c, &b)) {
        case Escaped::Pending:
            return Event::None;
        case Escaped::Byte:
            m_collect.append(b);
            // Five header bytes with a CRC of four (9) or two (7), counted after unescaping.
            return m_collect.size() == (m_format == Bin32 ? 9 : 7) ? FinishBinary() : Event::None;
        case Escaped::End:
        case Escaped::Bad:
            Hunt();
            return Event::BadHeader;
        }
        return Event::None;
    case State::Data:
        switch (Unescape(c, &b)) {
        case Escaped::Pending:
            return Event::None;
        case Escaped::Byte:
            // A subpacket of exactly kMaxSubpacket bytes is still good, since its end byte is not
            // stored in m_data; one more data byte is refused.
            if (m_data.size() >= kMaxSubpacket) {
                Hunt();
                return Event::BadData;
            }
            m_data.append(b);
            return Event::None;
        case Escaped::End:
            // Kept for the CRC, which covers it, and for FinishData to tell whether more data
            // follows.
            m_end = FrameEnd(b);
            m_collect.clear();
            m_state = State::DataCrc;
            return Event::None;
        case Escaped::Bad:
            Hunt();
            return Event::BadData;
        }
        return Event::None;
    case State::DataCrc:
        switch (Unescape(c, &b)) {
        case Escaped::Pending:
            return Event::None;
        case Escaped::Byte:
            m_collect.append(b);
            return m_collect.size() == (m_dataCrc32 ? 4 : 2) ? FinishData() : Event::None;
        case Escaped::End:
        case Escaped::Bad:
            Hunt();
            return Event::BadData;
        }
        return Event::None;
    }
    return Event::None;
}

Reader::Event Reader::FinishHex()
{
    QByteArray bytes;
    for (int i = 0; i < 14; i += 2)
        bytes.append(char(HexValue(m_collect[i]) << 4 | HexValue(m_collect[i + 1])));
    // Before the check, so that a good and a bad header both leave the reader hunting. m_header
    // changes only once the CRC is right, so a bad header leaves the last good one in place.
    Hunt();
    const quint16 crc = quint16(quint8(bytes[5]) << 8 | quint8(bytes[6]));
    if (Crc16(Span(bytes).first(5)) != crc)
        return Event::BadHeader;
    m_header.type = quint8(bytes[0]);
    for (int i = 0; i < 4; ++i)
        m_header.p[i] = quint8(bytes[1 + i]);
    m_header.format = Hex;
    return Event::Header;
}

Reader::Event Reader::FinishBinary()
{
    Hunt();
    const auto head = Span(m_collect).first(5);
    bool good;
    if (m_format == Bin32) {
        quint32 crc = 0;
        // Puts the low byte first again, as BinaryHeader sent it: 78 56 34 12 is 0x12345678.
        for (int i = 0; i < 4; ++i)
            crc |= quint32(quint8(m_collect[5 + i])) << (8 * i);
        good = Crc32(head) == crc;
    } else {
        good = Crc16(head) == quint16(quint8(m_collect[5]) << 8 | quint8(m_collect[6]));
    }
    if (!good)
        return Event::BadHeader;
    m_header.type = quint8(m_collect[0]);
    for (int i = 0; i < 4; ++i)
        m_header.p[i] = quint8(m_collect[1 + i]);
    m_header.format = m_format;
    return Event::Header;
}

Reader::Event Reader::FinishData()
{
    const char endByte = char(m_end);
    const auto data = Span(m_data);
    bool good;
    if (m_dataCrc32) {
        quint32 crc = 0;
        for (int i = 0; i < 4; ++i)
            crc |= quint32(quint8(m_collect[i])) << (8 * i);
        good = ~Crc32Update(Crc32Update(0xFFFFFFFFu, data), {&endByte, 1}) == crc;
    } else {
        good = Crc16({&endByte, 1}, Crc16(data)) == quint16(quint8(m_collect[0]) << 8 | quint8(m_collect[1]));
    }
    if (!good) {
        Hunt();
        return Event::BadData;
    }
    // Hands over the data without copying it; the packet before it is lost here, so the caller
    // must be done with it. Its storage serves for the next subpacket, which clear() would give
    // up.
    m_packet.swap(m_data);
    m_data.resize(0);
    // These two end the frame, so a header comes next. After the other two, more data follows at
    // once.
    if (m_end == ZCRCE || m_end == ZCRCW)
        Hunt();
    else
        m_state = State::Data;
    return Event::Data;
}

// Gives the place of the first pad, or -1. Unlike ZmodemStartWatch, it wants both pads and the
// whole start within `data`.
qsizetype FindStart(QByteArrayView data)
{
    static const char start[] = {'*', '*', Dle, 'B', '0', '0'};
    return data.indexOf(QByteArrayView(start, sizeof start));
}

} // namespace transfer::zmodem
