// ZMODEM as state machines alone: headers, escaping and subpackets, and our
// sender against our receiver on a line that corrupts and loses.
#include "MemoryFiles.h"
#include "Wire.h"

#include "transfer/ZmodemFrame.h"
#include "transfer/ZmodemReceiver.h"
#include "transfer/ZmodemSender.h"
#include "transfer/ZmodemTiming.h"

#include <QTest>

#include <cerrno>

using namespace transfer;
using namespace transfer::zmodem;
using Status = Machine::Status;

namespace {

// Exercises ZMODEM without a real port or clock: the framing layer alone, then single machines on
// a stepped clock, then a sender and a receiver joined by a Wire. The framing tests build bytes
// with HexHeader, BinaryHeader or DataSubpacket and read them back through a Reader. In the joined
// tests an optional filter sees the pieces on their way across and may change or drop them, or
// cancel a machine, while MemorySource and MemorySink take the place of files. Once Run returns,
// the status or failure of both machines is compared with what the sink holds.
QByteArray Pattern(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    // The i / 256 term shifts each block of 256 by one: byte 0 is 0, byte 256 is 1. Without it
    // every block would be the same, and data lost or repeated in multiples of 256 would be harder
    // to notice. The pattern repeats only after 65536 bytes.
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 13 + i / 256) & 0xFF);
    return data;
}

// After the 256 values come the sequences that depend on their neighbours: a CR following '@',
// plain and with the high bit set, and three ZDLEs in a row. That makes 263 bytes.
QByteArray AllBytes()
{
    QByteArray data;
    for (int i = 0; i < 256; ++i)
        data.append(char(i));
    return data + "@\r@\x8d" + QByteArray(3, Dle);
}

// Feeds the stream to a reader; returns the events as letters (H header,
// h bad header, D data, d bad data, C cancel). plainInBulk: a subpacket's
// plain bytes go in through TakePlain, as the receiver gives them.
QByteArray Events(Reader *reader, const QByteArray &stream, bool dataAfterHeader = false, bool crc32 = true,
                  bool plainInBulk = false)
{
    QByteArray events;
    for (qsizetype i = 0; i < stream.size();) {
        if (plainInBulk) {
            // When TakePlain takes nothing, the byte at i goes through Feed instead, so each round
            // moves i forward by at least one and the loop ends.
            if (const qsizetype plain = reader->TakePlain(QByteArrayView(stream).sliced(i)); plain > 0) {
                i += plain;
                continue;
            }
        }
        switch (reader->Feed(stream[i++])) {
        case Reader::Event::Header:
            events += 'H';
            if (dataAfterHeader)
                reader->ExpectData(crc32);
            break;
        case Reader::Event::BadHeader: events += 'h'; break;
        case Reader::Event::Data: events += 'D'; break;
        case Reader::Event::BadData: events += 'd'; break;
        case Reader::Event::Cancel: events += 'C'; break;
        case Reader::Event::None: break;
        }
    }
    return events;
}

} // namespace

class tst_Zmodem : public QObject {
    Q_OBJECT

private slots:
    void hexHeaders_data();
    void hexHeaders();
    void binaryHeaders_data();
    void binaryHeaders();
    void subpacketsCarryEveryByte_data();
    void subpacketsCarryEveryByte();
    void readerRejectsAndCancels_data();
    void readerRejectsAndCancels();
    void findsStart();

    void startTimeouts_data();
    void startTimeouts();
    void cancel_data();
    void cancel();
    void fileErrors_data();
    void fileErrors();
    void retriesRunOut();

    void transfers_data();
    void transfers();
    void batch();
};

void tst_Zmodem::hexHeaders_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("position");
    QTest::addColumn<QByteArray>("wire");
    // The CRCs are CRC-16/XMODEM over the five bytes.
    QTest::newRow("ZRQINIT") << int(ZRQINIT) << 0u << QByteArray("**\x18" "B00000000000000\r\x8a\x11");
    // The position goes out lowest byte first: 0x23000000 becomes 00000023 after the type 01. In
    // the same way 10000, which is 0x2710, becomes 10270000 in the ZRPOS row.
    QTest::newRow("ZRINIT CANFDX|CANOVIO|CANFC32") << int(ZRINIT) << 0x23000000u
                                                   << QByteArray("**\x18" "B0100000023be50\r\x8a\x11");
    QTest::newRow("ZFIN, no XON") << int(ZFIN) << 0u << QByteArray("**\x18" "B0800000000022d\r\x8a");
    QTest::newRow("ZRPOS 10000") << int(ZRPOS) << 10000u << QByteArray("**\x18" "B0910270000b08d\r\x8a\x11");
}

void tst_Zmodem::hexHeaders()
{
    QFETCH(int, type);
    QFETCH(quint32, position);
    QFETCH(QByteArray, wire);
    const Header header = Header::At(quint8(type), position);
    QCOMPARE(HexHeader(header), wire);
    Reader reader;
    // The extra '*' puts three pads before the ZDLE. The reader must still find the header, and
    // report just the one event for the whole stream, with nothing for the noise before it or the
    // line end after it.
    QCOMPARE(Events(&reader, "garbage\r\n*" + wire), QByteArray("H"));
    QCOMPARE(reader.header().type, quint8(type));
    QCOMPARE(reader.header().Position(), position);
    QCOMPARE(reader.header().format, Hex);
}

void tst_Zmodem::binaryHeaders_data()
{
    QTest::addColumn<char>("format");
    QTest::addColumn<bool>("escapeControls");
    QTest::newRow("CRC-16") << Bin16 << false;
    QTest::newRow("CRC-32") << Bin32 << false;
    QTest::newRow("CRC-32, ESCCTL") << Bin32 << true;
}

void tst_Zmodem::binaryHeaders()
{
    QFETCH(char, format);
    QFETCH(bool, escapeControls);
    // Positions whose bytes need escaping: ZDLE, XON, 0x7F, 0xFF, 0x91.
    for (const quint32 position : {0u, 0x18u, 0x11FF7F91u, 0x00100000u, 0xFFFFFFFFu}) {
        Escaper escaper(escapeControls);
        // The escaper is made anew for each position, so nothing from an earlier header can affect
        // how this one is escaped.
        const QByteArray wire = BinaryHeader(Header::At(ZDATA, position), format, &escaper);
        QVERIFY(wire.startsWith(QByteArray("*\x18") + format));
        Reader reader;
        QCOMPARE(Events(&reader, wire), QByteArray("H"));
        QCOMPARE(reader.header().type, quint8(ZDATA));
        QCOMPARE(reader.header().Position(), position);
        QCOMPARE(reader.header().format, format);
        // One bit changed anywhere after the start never gives another
        // header (a ZDLE turned into the byte it escaped gives the same).
        for (qsizetype i = 3; i < wire.size(); ++i) {
            QByteArray bad = wire;
            bad[i] = char(bad[i] ^ 0x01);
            Reader again;
            // No event at all is accepted too: a changed byte can leave the reader waiting for
            // more input.
            if (Events(&again, bad).contains('H')) {
                QCOMPARE(again.header().type, quint8(ZDATA));
                QCOMPARE(again.header().Position(), position);
            }
        }
    }
}

void tst_Zmodem::subpacketsCarryEveryByte_data()
{
    QTest::addColumn<bool>("crc32");
    QTest::addColumn<bool>("escapeControls");
    QTest::newRow("CRC-16") << false << false;
    QTest::newRow("CRC-32") << true << false;
    QTest::newRow("CRC-32, ESCCTL") << true << true;
}

void tst_Zmodem::subpacketsCarryEveryByte()
{
    QFETCH(bool, crc32);
    QFETCH(bool, escapeControls);
    const QByteArray data = AllBytes();
    Escaper escaper(escapeControls);
    // The empty subpacket in the middle adds no data but must still produce an event with its own
    // frame end. ZCRCG and ZCRCQ keep the frame open, so the reader goes on to the next subpacket
    // without another ExpectData.
    const QByteArray wire = DataSubpacket(data, ZCRCG, crc32, &escaper) + DataSubpacket({}, ZCRCQ, crc32, &escaper)
                            + DataSubpacket(data, ZCRCE, crc32, &escaper);
    // What links eat or act on never goes raw: flow control, DLE, ZDLE other
    // than as the escape itself, "@\r"; with ESCCTL no control at all.
    for (qsizetype i = 0; i < wire.size(); ++i) {
        // Masking the high bit makes the checks cover both forms of a control character, for
        // example 0x91 and 0x93 as well as XON 0x11 and XOFF 0x13.
        const quint8 low = quint8(wire[i]) & 0x7F;
        QVERIFY(low != 0x10 && low != 0x11 && low != 0x13);
        // A raw ZDLE must be followed by a different byte, so it can't end the stream and data
        // full of ZDLEs never forms the run of CANs that means cancel.
        if (quint8(wire[i]) == 0x18)
            QVERIFY(i + 1 < wire.size() && wire[i + 1] != 0x18);
        if (low == '\r')
            QVERIFY(i == 0 || (quint8(wire[i - 1]) & 0x7F) != '@');
        if (escapeControls)
            QVERIFY(low >= 0x20 || quint8(wire[i]) == 0x18);
    }
    Reader reader;
    reader.ExpectData(crc32);
    // XON and XOFF from the link on the way are not data.
    QByteArray withFlow = wire;
    // With ESCCTL each of the first data bytes takes two places, so index 5 falls between the ZDLE
    // that escapes byte 2 and the byte after it. The reader must drop flow control there as well,
    // without losing the pending escape.
    withFlow.insert(5, '\x11').insert(40, '\x93');
    QByteArray got;
    QByteArray ends;
    for (const char c : withFlow) {
        const Reader::Event event = reader.Feed(c);
        QVERIFY(event == Reader::Event::None || event == Reader::Event::Data);
        if (event == Reader::Event::Data) {
            got += reader.data();
            ends += char(reader.frameEnd());
        }
    }
    QCOMPARE(got, data + data);
    // One letter per subpacket in the order sent: i for ZCRCG, j for ZCRCQ, h for ZCRCE.
    QCOMPARE(ends, QByteArray("ijh"));
    QVERIFY(!reader.inData()); // ZCRCE ended the frame
}

void tst_Zmodem::readerRejectsAndCancels_data()
{
    Escaper escaper;
    const QByteArray good = DataSubpacket("hello", ZCRCW, true, &escaper);
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("data");
    QTest::addColumn<QByteArray>("events");
    QByteArray flipped = good;
    // The letters of "hello" need no escaping, so index 1 of the wire is the 'e'. The CRC still
    // belongs to the old text.
    flipped[1] = 'E';
    QTest::newRow("data CRC wrong") << flipped << true << QByteArray("d");
    QTest::newRow("data good") << good << true << QByteArray("D");
    // The CRC-16 is two bytes short of the four the reader waits for. The "xx" fills the gap, so
    // that the reader reaches a verdict instead of waiting for more.
    QTest::newRow("CRC-16 taken for CRC-32") << DataSubpacket("hello", ZCRCW, false, &escaper) + "xx" << true
                                             << QByteArray("d");
    QTest::newRow("bad escape") << QByteArray("ab\x18\x01") << true << QByteArray("d");
    QTest::newRow("longest subpacket") << DataSubpacket(QByteArray(Reader::kMaxSubpacket, 'a'), ZCRCW, true, &escaper)
                                       << true << QByteArray("D");
    // There is no frame end in this stream: the reader must give up at the first byte past the
    // limit, and report it just once. The row above shows that exactly kMaxSubpacket bytes are
    // still accepted.
    QTest::newRow("subpacket too long") << QByteArray(Reader::kMaxSubpacket + 1, 'a') << true << QByteArray("d");
    QTest::newRow("hex header CRC wrong") << QByteArray("**\x18" "B00000000000001\r\x8a") << false << QByteArray("h");
    QTest::newRow("hex header not hex") << QByteArray("**\x18" "B0000x") << false << QByteArray("h");
    QTest::newRow("five CANs in data") << QByteArray("abc") + QByteArray(5, Dle) << true << QByteArray("C");
    // Five of the eight CANs make the cancel; the three left over are too few for a second one,
    // and the backspaces after them give no event.
    QTest::newRow("five CANs") << QByteArray(8, Dle) + QByteArray(10, '\b') << false << QByteArray("C");
    // One CAN short of a cancel, the run must be treated as noise and must not hide the header
    // that follows.
    QTest::newRow("four CANs then a header") << QByteArray(4, Dle) + HexHeader(Header::At(ZFIN, 0)) << false
                                             << QByteArray("H");
}

void tst_Zmodem::readerRejectsAndCancels()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, data);
    QFETCH(QByteArray, events);
    // A byte at a time, and with the plain bytes taken in bulk: the same.
    for (const bool plainInBulk : {false, true}) {
        Reader reader;
        // Without ExpectData the reader looks for headers, so the rows that hold a bare subpacket
        // have to switch it over first.
        if (data)
            reader.ExpectData(true);
        QCOMPARE(Events(&reader, stream, false, true, plainInBulk), events);
    }
}

void tst_Zmodem::findsStart()
{
    const QByteArray start = QByteArray("rz\r") + HexHeader(Header::At(ZRQINIT, 0));
    // "login: root" and its line end take 13 bytes and "rz\r" takes 3, so the first pad is at 16.
    QCOMPARE(FindStart("login: root\r\n" + start), 16);
    QCOMPARE(FindStart("**\x18" "B01"), -1); // a ZRINIT is no sender's start
    QCOMPARE(FindStart("plain text **"), -1);
}

void tst_Zmodem::startTimeouts_data()
{
    QTest::addColumn<bool>("sending");
    QTest::addColumn<FailureKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("sender") << true << FailureKind::ReceiverSilent << QStringLiteral("接收方 60 秒内没有回应 ZRINIT");
    QTest::newRow("receiver") << false << FailureKind::SenderSilent << QStringLiteral("发送方 60 秒内没有开始发送");
}

void tst_Zmodem::startTimeouts()
{
    QFETCH(bool, sending);
    QFETCH(FailureKind, kind);
    QFETCH(QString, text);
    MemorySource file("f", Pattern(10));
    MemorySink sink;
    ZmodemSender sender({&file});
    ZmodemReceiver receiver(&sink);
    // Only this machine is started. The other one is idle and no bytes pass between them, which
    // gives the silence the test needs. The cast gives both branches of the conditional the common
    // type Machine.
    Machine &machine = sending ? static_cast<Machine &>(sender) : receiver;
    // Starting at 500 rather than 0 shows that the deadlines count from the start time, not from
    // zero.
    machine.Start(500);
    const QByteArray first = machine.TakeOutput();
    int repeats = 0;
    while (machine.IsRunning()) {
        // Time jumps straight to the machine's next deadline, so the whole wait runs without
        // sleeping. The loop relies on the machine ending itself at the start limit.
        const qint64 at = machine.NextDeadlineMs();
        machine.Tick(at);
        if (machine.IsRunning()) {
            QVERIFY(at < 500 + timing::kStartMs);
            // Asks again, the same way (sz's ZRQINIT without the "rz").
            QVERIFY(first.endsWith(machine.TakeOutput()));
            ++repeats;
        } else {
            // The failure must fall exactly on the limit: the last repeat may not push the final
            // deadline past it.
            QCOMPARE(at, 500 + timing::kStartMs);
        }
    }
    QVERIFY(repeats >= 5);
    QCOMPARE(machine.failure().kind, kind);
    QCOMPARE(FailureText(machine.failure()), text);
    // The output was emptied after each repeat, so the CANs that tell the other side to stop come
    // first here.
    QVERIFY(machine.TakeOutput().startsWith(QByteArray(5, byte::Can)));
}

void tst_Zmodem::cancel_data()
{
    QTest::addColumn<bool>("sending");
    QTest::addColumn<bool>("byPeer");
    QTest::newRow("sender cancels") << true << false;
    QTest::newRow("receiver cancels") << false << false;
    QTest::newRow("receiver cancels sender") << true << true;
    QTest::newRow("sender cancels receiver") << false << true;
}

// Half-way through, one side cancels: our cancel stops the other machine
// (five CANs, whatever it was reading) and no partial file is left.
void tst_Zmodem::cancel()
{
    QFETCH(bool, sending);
    QFETCH(bool, byPeer);
    MemorySource file("f", Pattern(100000));
    MemorySink sink;
    ZmodemSender sender({&file});
    ZmodemReceiver receiver(&sink);
    // "sending" picks the side the row is about and "byPeer" says whether the opposite side
    // cancels. For "receiver cancels sender" both are true, so the receiver is the canceller; for
    // "sender cancels" they differ, so it is the sender.
    Machine &canceller = sending == byPeer ? static_cast<Machine &>(receiver) : sender;
    Machine &other = sending == byPeer ? static_cast<Machine &>(sender) : receiver;
    Wire wire(&sender, &receiver, [&](const QByteArray &piece, bool) {
        // At 30000 of 100000 bytes the sink has an open, partly written file. The filter runs
        // again for later pieces, and the IsRunning check keeps Cancel from being called a second
        // time.
        if (receiver.progress().done > 30000 && canceller.IsRunning())
            canceller.Cancel();
        return piece;
    });
    QVERIFY(wire.Run());
    QCOMPARE(canceller.failure().kind, FailureKind::Cancelled);
    QCOMPARE(other.failure().kind, FailureKind::CancelledByPeer);
    QCOMPARE(sink.files.size(), 0);
    QCOMPARE(sink.abandoned, 1);
}

void tst_Zmodem::fileErrors_data()
{
    QTest::addColumn<bool>("sending");
    QTest::addColumn<bool>("atOpen");
    QTest::newRow("read") << true << false;
    QTest::newRow("create") << false << true;
    QTest::newRow("write") << false << false;
}

void tst_Zmodem::fileErrors()
{
    QFETCH(bool, sending);
    QFETCH(bool, atOpen);
    MemorySource file("f", Pattern(30000));
    MemorySink sink;
    // Each row arms a single fault, before the machines exist. The read and write faults sit at
    // 10240 of 30000 bytes, so they strike in mid-transfer.
    if (sending)
        file.FailReadsAt(10240, EIO);
    else if (atOpen)
        sink.FailOpen(EACCES);
    else
        sink.FailWritesPast(10240, ENOSPC);
    ZmodemSender sender({&file});
    ZmodemReceiver receiver(&sink);
    Wire wire(&sender, &receiver);
    QVERIFY(wire.Run());
    Machine &machine = sending ? static_cast<Machine &>(sender) : receiver;
    Machine &other = sending ? static_cast<Machine &>(receiver) : sender;
    QCOMPARE(machine.failure().kind, sending ? FailureKind::ReadFailed : FailureKind::WriteFailed);
    QCOMPARE(machine.failure().error, sending ? EIO : atOpen ? EACCES : ENOSPC);
    // The reason is passed in as fixed text, so the comparison does not depend on how the system
    // words its error messages.
    QCOMPARE(FailureText(machine.failure(), QStringLiteral("原因")),
             sending ? QStringLiteral("无法读取文件 f: 原因") : QStringLiteral("无法写入文件 f: 原因"));
    QCOMPARE(other.failure().kind, FailureKind::CancelledByPeer);
    QCOMPARE(sink.files.size(), 0);
}

// A line that garbles every data subpacket from some point on: the receiver
// asks for the same place again and again, then gives up, saying where.
void tst_Zmodem::retriesRunOut()
{
    MemorySource file("f", Pattern(20000));
    MemorySink sink;
    ZmodemSender sender({&file});
    ZmodemReceiver receiver(&sink);
    Wire wire(&sender, &receiver, [&](const QByteArray &piece, bool fromSender) {
        QByteArray out = piece;
        // The size check lets short pieces such as lone headers through unharmed, so the
        // receiver's requests are still answered and each retry fails on the data. It also keeps
        // index 300 in range.
        if (fromSender && receiver.progress().done >= 5 * 1024 && out.size() > 600)
            out[300] = char(out[300] ^ 0x04);
        return out;
    });
    QVERIFY(wire.Run());
    QCOMPARE(receiver.failure().kind, FailureKind::TooManyRetries);
    // For ZMODEM the block field holds a byte position. It has to equal the receiver's progress,
    // meaning that garbled data was never counted as received.
    const qint64 at = receiver.failure().block;
    QCOMPARE(at, receiver.progress().done);
    QVERIFY(at >= 5 * 1024 && at < 20000);
    QCOMPARE(FailureText(receiver.failure()), QStringLiteral("在第 %1 字节处重试 10 次仍未成功").arg(at));
    QCOMPARE(sender.failure().kind, FailureKind::CancelledByPeer);
    QCOMPARE(sink.files.size(), 0);
}

void tst_Zmodem::transfers_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("escapeControls");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("zeros");
    // The sizes sit on both sides of 128 and 1024, with the empty file as the lower limit and
    // 100000 for a transfer of many subpackets.
    for (const int size : {0, 1, 127, 128, 1023, 1024, 1025, 100000})
        QTest::addRow("%d", size) << size << false << QString() << false;
    QTest::newRow("ESCCTL") << 5000 << true << QString() << false;
    // Nothing but NULs: no byte escaped, every subpacket and its CRC alike.
    QTest::newRow("zeros") << 1024 * 1024 << false << QString() << true;
    QTest::newRow("zeros, ESCCTL") << 100000 << true << QString() << true;
    // transfers() compares these strings by value. If one is renamed here only, its row still
    // passes but runs without a fault. The size of 50000 also matters, since the data faults need
    // a sixth piece from the sender of more than 5000 bytes.
    for (const char *fault : {"corrupt data", "drop data", "drop ZRPOS", "drop ZFILE", "drop ZEOF", "drop ZRINIT after file",
                              "drop ZFIN", "drop OO", "noise before start"})
        QTest::newRow(fault) << 50000 << false << QString(fault) << false;
}

void tst_Zmodem::transfers()
{
    QFETCH(int, size);
    QFETCH(bool, escapeControls);
    QFETCH(QString, fault);
    QFETCH(bool, zeros);
    const QByteArray data = zeros ? QByteArray(size, '\0') : Pattern(size);
    MemorySource file("name.bin", data, 0x65000000);
    MemorySink sink;
    ZmodemSender sender({&file});
    ZmodemReceiver receiver(&sink, escapeControls);
    // The header counters make a fault hit a single occurrence, so that the repeat gets through
    // and recovery can be observed. They stand last in their && chains and so count only matching
    // pieces of the row's own fault.
    int fromSender = 0, zfile = 0, zeof = 0, zrpos = 0, zrinit = 0, zfin = 0;
    Wire wire(&sender, &receiver, [&](const QByteArray &piece, bool senderSide) {
        QByteArray out = piece;
        if (senderSide) {
            ++fromSender;
            if (fault == "noise before start" && fromSender == 1)
                out.prepend("\r\n$ sz name.bin\r\n");
            // More than 5000 bytes guarantees that index 3000 and the range 2000 to 2699 exist.
            // Counting the piece limits the damage to one, so the resent data arrives whole.
            if (piece.size() > 5000 && fromSender == 6) {
                if (fault == "corrupt data")
                    out[3000] = char(out[3000] ^ 0x20);
                else if (fault == "drop data")
                    out.remove(2000, 700);
            }
            // This looks for a binary CRC-32 header: 'C' is the format and 4 the type ZFILE. The
            // sender must be using CRC-32 for it to match, which is checked after the run.
            if (fault == "drop ZFILE" && piece.contains("*\x18" "C\x04") && ++zfile == 1)
                out.clear();
            // Only the three bytes that introduce the header are overwritten, because the same
            // piece may also carry the last of the file's data, which should still arrive.
            if (fault == "drop ZEOF" && piece.contains("*\x18" "C\x0b") && ++zeof == 1)
                out.replace(piece.indexOf("*\x18" "C\x0b"), 3, "xxx");
            if (fault == "drop OO" && piece == "OO")
                out.clear();
        } else {
            if (fault == "drop ZRPOS" && piece.startsWith("**\x18" "B09") && ++zrpos == 1)
                out.clear();
            // The first ZRINIT answers the sender's start and has to pass; the second is the one
            // that follows the file.
            if (fault == "drop ZRINIT after file" && piece.startsWith("**\x18" "B01") && ++zrinit == 2)
                out.clear();
            if (fault == "drop ZFIN" && piece.startsWith("**\x18" "B08") && ++zfin == 1)
                out.clear();
        }
        return out;
    });
    QVERIFY(wire.Run());
    QCOMPARE(sender.status(), Status::Done);
    QCOMPARE(receiver.status(), Status::Done);
    // A ZFILE sent again after a loss must not create a second file in the sink.
    QCOMPARE(sink.files.size(), 1);
    QVERIFY(sink.files[0].finished);
    QCOMPARE(sink.files[0].info.name, QByteArray("name.bin"));
    QCOMPARE(sink.files[0].info.size, size);
    QCOMPARE(sink.files[0].info.mtime, 0x65000000);
    QCOMPARE(sink.files[0].data, data);
    QVERIFY(sender.usesCrc32());
    // Only the receiver was given the setting, so the sender can have learned it only from the
    // receiver's header.
    QCOMPARE(sender.escapesControls(), escapeControls);
    // Bytes sent again after a fault must not be counted twice, so both sides end on exactly the
    // file size.
    QCOMPARE(sender.progress().done, size);
    QCOMPARE(receiver.progress().done, size);
    QCOMPARE(receiver.progress().total, size);
    // The sender's last word is "OO" (unless the receiver, not hearing the
    // sender's repeated ZFIN, had ended already).
    if (fault != "drop ZFIN")
        QVERIFY(wire.fromSender.endsWith("OO"));
}

void tst_Zmodem::batch()
{
    // The empty file stands between two others, so it must neither be skipped nor end the batch
    // early. 70000 bytes also takes positions past 65535, beyond what two position bytes can hold.
    MemorySource a("a", Pattern(1500)), empty("empty", {}), b("b", Pattern(70000));
    MemorySink sink;
    ZmodemSender sender({&a, &empty, &b});
    ZmodemReceiver receiver(&sink);
    Wire wire(&sender, &receiver);
    QVERIFY(wire.Run());
    QCOMPARE(sender.status(), Status::Done);
    QCOMPARE(receiver.status(), Status::Done);
    QCOMPARE(sink.files.size(), 3);
    QCOMPARE(sink.files[0].data, Pattern(1500));
    QCOMPARE(sink.files[1].info.name, QByteArray("empty"));
    QCOMPARE(sink.files[1].data, QByteArray());
    QCOMPARE(sink.files[2].data, Pattern(70000));
    QCOMPARE(receiver.files().size(), 3u);
    // The file number counts from 0, so the last of three is 2.
    QCOMPARE(sender.progress().file, 2);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included after
// it because a class with Q_OBJECT is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_Zmodem)
#include "tst_zmodem.moc"
