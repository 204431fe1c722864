#pragma once
// ZMODEM's framing: headers (hex, or binary with CRC-16 or CRC-32), data
// subpackets, and ZDLE escaping, both ways.
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <array>

namespace transfer::zmodem {

inline constexpr char Pad = '*';
inline constexpr char Dle = 0x18; // ZDLE, the same byte as CAN
inline constexpr char Hex = 'B';
inline constexpr char Bin16 = 'A';
inline constexpr char Bin32 = 'C';

enum FrameType : quint8 {
    ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6, ZABORT = 7,
    ZFIN = 8, ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZFERR = 12, ZCRC = 13, ZCHALLENGE = 14,
    ZCOMPL = 15, ZCAN = 16, ZFREECNT = 17, ZCOMMAND = 18, ZSTDERR = 19,
};

// What ends a data subpacket: ZCRCE ends the frame, ZCRCG goes on, ZCRCQ goes
// on and wants a ZACK, ZCRCW ends the frame and wants a ZACK.
enum FrameEnd : char { ZCRCE = 'h', ZCRCG = 'i', ZCRCQ = 'j', ZCRCW = 'k' };

// ZRINIT's flags (in ZF0).
enum ReceiverFlag : quint8 {
    CANFDX = 0x01, CANOVIO = 0x02, CANBRK = 0x04, CANFC32 = 0x20, ESCCTL = 0x40, ESC8 = 0x80,
};

struct Header {
    quint8 type = 0;
    // ZP0..ZP3 as sent: a position little-endian, or flags ZF3..ZF0.
    std::array<quint8, 4> p{};
    char format = Hex;

    quint32 Position() const { return p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24); }
    quint8 Flags() const { return p[3]; } // ZF0
    static Header At(quint8 type, quint32 position);
    static Header WithFlags(quint8 type, quint8 zf0, quint8 zf1 = 0);
};

// Escapes for the link: ZDLE, DLE, XON, XOFF (and with the high bit), CR
// after @, and with escapeControls (the receiver's ESCCTL) every control.
class Escaper {
public:
    explicit Escaper(bool escapeControls = false);
    void Append(QByteArray *out, QByteArrayView data);

private:
    std::array<bool, 256> m_escape{};
    char m_last = 0;
};

QByteArray HexHeader(const Header &header);
// A binary header, with CRC-32 (format Bin32) or CRC-16 (Bin16).
QByteArray BinaryHeader(const Header &header, char format, Escaper *escaper);
// A data subpacket: the data, ZDLE and its end, the CRC over both.
QByteArray DataSubpacket(QByteArrayView data, FrameEnd end, bool crc32, Escaper *escaper);

// Takes the stream apart a byte at a time: headers in any format, and data
// subpackets after the headers that have them (the owner says when).
class Reader {
public:
    enum class Event { None, Header, BadHeader, Data, BadData, Cancel };

    Event Feed(char c);
    // While a subpacket's data comes in: takes the plain bytes (neither ZDLE
    // nor flow control) at the start of bytes all at once, as Feed would one
    // by one; returns how many. A subpacket is nearly all such bytes, and a
    // byte at a time costs more than the line does.
    qsizetype TakePlain(QByteArrayView bytes);
    // After ZFILE, ZDATA or ZSINIT: subpackets come, checked as the header was.
    void ExpectData(bool crc32);
    // Back to looking for a header (after an error or a frame's end).
    void Hunt();

    const Header &header() const { return m_header; }
    // The subpacket of the last Data event.
    const QByteArray &data() const { return m_packet; }
    FrameEnd frameEnd() const { return m_end; }
    bool inData() const { return m_state == State::Data || m_state == State::DataCrc; }

    // Subpackets longer than this are taken for garbage.
    static constexpr qsizetype kMaxSubpacket = 8192;

private:
    enum class State { Hunt, Pad, PadDle, HexDigits, Binary, Data, DataCrc };
    // Undoes ZDLE escaping, a byte at a time.
    enum class Escaped { Pending, Byte, End, Bad };
    Escaped Unescape(char c, char *out);
    Event FinishHex();
    Event FinishBinary();
    Event FinishData();

    State m_state = State::Hunt;
    bool m_afterDle = false;
    int m_cans = 0;
    QByteArray m_collect; // header bytes (or hex digits), or CRC bytes
    char m_format = Hex;
    bool m_dataCrc32 = true;
    Header m_header;
    QByteArray m_data; // the subpacket coming in
    QByteArray m_packet;
    FrameEnd m_end = ZCRCE;
};

// Where a ZMODEM sender's start (ZRQINIT, as sz sends it) begins in data, or -1.
qsizetype FindStart(QByteArrayView data);

} // namespace transfer::zmodem
