// XMODEM and YMODEM as state machines alone: the checks, the framing, what
// each side answers byte by byte, and our sender against our receiver on a
// line that corrupts, loses and repeats.
#include "MemoryFiles.h"
#include "Wire.h"

#include "transfer/BlockFrame.h"
#include "transfer/BlockReceiver.h"
#include "transfer/BlockSender.h"
#include "transfer/BlockTiming.h"
#include "transfer/Crc.h"

#include <QTest>

#include <cerrno>

using namespace transfer;
using Status = Machine::Status;
// Lets addColumn and QFETCH carry the enum in a test row. The macro has to stand outside any
// namespace, hence the full name.
Q_DECLARE_METATYPE(transfer::Protocol)
Q_DECLARE_METATYPE(transfer::FailureKind)

namespace {

// Each byte depends on its index alone, so Pattern(128) is also the start of Pattern(2000); the
// tests build the expected first block that way. The i / 251 term breaks the 256-byte period of i
// * 7: byte 0 is 0 but byte 256 is (1792 + 1) & 0xFF = 1, so blocks swapped or repeated in a file
// show up.
QByteArray Pattern(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xFF);
    return data;
}

// Takes ints so that values above 0x7F can be listed without a cast; each is cut to its low byte.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// What XMODEM leaves of a file: its blocks padded with SUB, 1K blocks while
// more than 896 bytes remain (with CRC), 128-byte ones for the rest.
QByteArray XmodemPadded(const QByteArray &data, bool big)
{
    // Counts bytes, not blocks: the length of the data once padded.
    qint64 blocks = 0;
    for (qint64 left = data.size(); left > 0;) {
        // 1025 bytes with big give 1024 + 128 = 1152, and 5000 give 5 * 1024 = 5120, as the last
        // 904 are still more than 896. An empty file never enters the loop and stays empty.
        const qint64 size = big && left > 896 ? 1024 : 128;
        blocks += size;
        left -= size;
    }
    return data + QByteArray(blocks - data.size(), byte::Sub);
}

} // namespace

// Qt Test runs a slot that has a _data twin once for each of its rows. Time is a plain number
// handed to Start, Receive and Tick, so a minute's timeout takes no real waiting. Where the
// turnaround is set to 0, an answer can be taken right after the call that caused it.
class tst_BlockProtocol : public QObject {
    Q_OBJECT

private slots:
    void checks_data();
    void checks();
    void framing_data();
    void framing();
    void ymodemHeader_data();
    void ymodemHeader();

    void senderFollowsReceiversChoice_data();
    void senderFollowsReceiversChoice();
    void receiverAsksForCrcThenChecksum();
    void answersHeldForTurnaround();
    void silentEndOfBatchSucceeds();
    void startTimeouts_data();
    void startTimeouts();
    void retriesRunOut_data();
    void retriesRunOut();
    void duplicateBlockAckedNotWritten();
    void outOfSequenceBlockCancels();
    void cancel_data();
    void cancel();
    void fileErrors_data();
    void fileErrors();

    void transfers_data();
    void transfers();
    void ymodemBatch();
};

void tst_BlockProtocol::checks_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<uint>("checksum");
    QTest::addColumn<uint>("crc16");
    QTest::addColumn<uint>("crc32");
    // The checksum is the sum cut to eight bits: the nine digits add up to 477 = 0x1DD, which
    // leaves 0xDD.
    QTest::newRow("check string") << QByteArray("123456789") << 0xDDu << 0x31C3u << 0xCBF43926u;
    QTest::newRow("empty") << QByteArray() << 0u << 0u << 0u;
    // Bytes above 0x7F are negative where char is signed, so this row catches a check that forgets
    // to go through unsigned. The sum is 0x180, cut to 0x80.
    QTest::newRow("high bytes") << Bytes({0xFF, 0x80, 0x01}) << 0x80u << 0xC4DAu << 0x0D5D4522u;
    QTest::newRow("128 SUB") << QByteArray(128, byte::Sub) << 0x00u << 0xF8B0u << 0x5CF8538Du;
}

void tst_BlockProtocol::checks()
{
    QFETCH(QByteArray, data);
    QFETCH(uint, checksum);
    QFETCH(uint, crc16);
    QFETCH(uint, crc32);
    QCOMPARE(uint(Checksum8(data)), checksum);
    QCOMPARE(uint(Crc16(data)), crc16);
    QCOMPARE(uint(Crc32(data)), crc32);
    // Continued in two pieces gives the same.
    const qsizetype half = data.size() / 2;
    const std::span<const char> all(data.constData(), size_t(data.size()));
    // The second argument is the CRC so far, so the first half has to be the inner call. Nine
    // bytes split into 4 and 5; the empty row continues over two empty pieces.
    QCOMPARE(uint(Crc16(all.subspan(half), Crc16(all.first(half)))), crc16);
    // Crc32Update works on the raw register: it starts at all ones and is inverted once, after the
    // last piece. Inverting between the pieces would give another value.
    QCOMPARE(uint(~Crc32Update(Crc32Update(0xFFFFFFFFu, all.first(half)), all.subspan(half))), crc32);
}

void tst_BlockProtocol::framing_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("crc");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("size");
    // The head is the start byte, the number, its complement (0x01 and 0xFE), then data; the 0x1A
    // after 'A' is the first padding byte. The size is 3 + 128 + 1 = 132, and one more with a CRC.
    QTest::newRow("checksum") << 1 << QByteArray("A") << false << Bytes({0x01, 0x01, 0xFE, 'A', 0x1A}) << 132;
    QTest::newRow("crc") << 2 << QByteArray(128, 'x') << true << Bytes({0x01, 0x02, 0xFD, 'x'}) << 133;
    // One byte too many for a 128-byte block, so the frame grows to 3 + 1024 + 2 = 1029. 255 is
    // also the highest number, with 0x00 as its complement.
    QTest::newRow("1K") << 255 << QByteArray(129, 'y') << true << Bytes({0x02, 0xFF, 0x00, 'y'}) << 1029;
    QTest::newRow("block 256 is 0") << 0 << QByteArray(1024, 'z') << true << Bytes({0x02, 0x00, 0xFF}) << 1029;
}

void tst_BlockProtocol::framing()
{
    QFETCH(int, number);
    QFETCH(QByteArray, payload);
    QFETCH(bool, crc);
    QFETCH(QByteArray, head);
    QFETCH(int, size);
    const QByteArray block = FrameBlock(quint8(number), payload, crc);
    QCOMPARE(block.size(), size);
    QVERIFY(block.startsWith(head));
    // Takes off the three head bytes and the check: 132 - 3 - 1 = 128, 1029 - 3 - 2 = 1024.
    const qsizetype dataSize = size - 3 - (crc ? 2 : 1);
    const QByteArray data = block.mid(3, dataSize);
    QCOMPARE(data, payload + QByteArray(dataSize - payload.size(), byte::Sub));
    if (crc) {
        const quint16 check = Crc16(data);
        // The CRC goes out high byte first.
        QCOMPARE(block.right(2), Bytes({check >> 8, check & 0xFF}));
    } else {
        QCOMPARE(quint8(block.back()), Checksum8(data));
    }
}

void tst_BlockProtocol::ymodemHeader_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("mtime");
    // The length is given because the text has a NUL inside, at which it would otherwise end: 7
    // bytes with the NUL plus 32 make 39. The literal is in two parts because "\01025" would be
    // read as the octal escape \010 followed by "25".
    QByteArray full("fw.bin\0" "1025 14731172610 100644 0 1 1025", 39);
    full.append(128 - full.size(), '\0');
    // The time is octal in the header: 14731172610 is octal 1473117261 with a 0 added, which is
    // that number times 8.
    QTest::newRow("all fields") << full << QByteArray("fw.bin") << qint64(1025) << qint64(01473117261 * 8);
    // A missing size reads as -1, so that it differs from a file of 0 bytes as in the next row; a
    // missing time reads as 0.
    QTest::newRow("name only") << QByteArray("a\0\0\0", 4) << QByteArray("a") << qint64(-1) << qint64(0);
    // The name ends at the NUL, not at a space.
    QTest::newRow("size only") << QByteArray("a b\0" "0\0", 6) << QByteArray("a b") << qint64(0) << qint64(0);
    // An empty name is what marks the end of the batch.
    QTest::newRow("end of batch") << QByteArray(128, '\0') << QByteArray() << qint64(-1) << qint64(0);
}

void tst_BlockProtocol::ymodemHeader()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, name);
    QFETCH(qint64, size);
    QFETCH(qint64, mtime);
    const FileInfo info = ParseYmodemHeader(payload);
    QCOMPARE(info.name, name);
    QCOMPARE(info.size, size);
    QCOMPARE(info.mtime, mtime);
    // Rows without a size are parsed only; the round trip is checked for those that have one.
    if (size >= 0) {
        // What we send reads back the same.
        const QByteArray ours = YmodemHeader(info);
        QCOMPARE(ours.size(), 128);
        const FileInfo back = ParseYmodemHeader(ours);
        QCOMPARE(back.name, name);
        QCOMPARE(back.size, size);
        QCOMPARE(back.mtime, mtime);
    }
}

void tst_BlockProtocol::senderFollowsReceiversChoice_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<char>("start");
    QTest::addColumn<QByteArray>("first");
    QTest::newRow("xmodem NAK") << Protocol::Xmodem << byte::Nak << FrameBlock(1, Pattern(128), false);
    QTest::newRow("xmodem C") << Protocol::Xmodem << byte::CrcStart << FrameBlock(1, Pattern(128), true);
    QTest::newRow("1K C") << Protocol::Xmodem1k << byte::CrcStart << FrameBlock(1, Pattern(1024), true);
    // 1K blocks need the CRC: with the checksum they are 128 bytes.
    QTest::newRow("1K NAK") << Protocol::Xmodem1k << byte::Nak << FrameBlock(1, Pattern(128), false);
    // YMODEM opens with block 0, the header. Its name, size and time must match the source made in
    // the test: "f", 2000 bytes, 0.
    QTest::newRow("ymodem C") << Protocol::Ymodem << byte::CrcStart
                              << FrameBlock(0, YmodemHeader({"f", 2000, 0}), true);
}

void tst_BlockProtocol::senderFollowsReceiversChoice()
{
    QFETCH(Protocol, protocol);
    QFETCH(char, start);
    QFETCH(QByteArray, first);
    MemorySource file("f", Pattern(2000));
    BlockSender sender(protocol, {&file});
    sender.SetTurnaroundMs(0);
    sender.Start(0);
    // None of these bytes is a NAK or a capital C, so the sender has to pass over them and keep
    // waiting for a start byte.
    sender.Receive(QByteArray("garbage"), 10);
    QCOMPARE(sender.TakeOutput(), QByteArray());
    sender.Receive(QByteArray(1, start), 20);
    QCOMPARE(sender.TakeOutput(), first);
}

void tst_BlockProtocol::receiverAsksForCrcThenChecksum()
{
    MemorySink sink;
    // XMODEM carries no name or size, so the caller supplies them; -1 is an unknown size.
    BlockReceiver receiver(Protocol::Xmodem, &sink, {"out", -1, 0});
    receiver.SetTurnaroundMs(0);
    receiver.Start(0);
    QByteArray asked = receiver.TakeOutput();
    qint64 now = 0;
    // Jumps from deadline to deadline. The first request already went out at Start, so five
    // requests span four intervals, which is the time checked below.
    while (asked.size() < 5) {
        now = receiver.NextDeadlineMs();
        receiver.Tick(now);
        asked += receiver.TakeOutput();
    }
    QCOMPARE(asked, QByteArray("CCC") + QByteArray(2, byte::Nak));
    QCOMPARE(now, 4 * timing::kStartRepeatMs);
    // A checksum block is taken now.
    receiver.Receive(FrameBlock(1, "data", false), now);
    QCOMPARE(receiver.TakeOutput(), QByteArray(1, byte::Ack));
    QCOMPARE(sink.files.size(), 1);
    // With the size unknown the padding cannot be told from data and stays in the file.
    QVERIFY(sink.files[0].data.startsWith("data\x1A"));
}

void tst_BlockProtocol::answersHeldForTurnaround()
{
    MemorySource file("f", Pattern(500));
    BlockSender sender(Protocol::Xmodem, {&file});
    sender.SetTurnaroundMs(5);
    sender.Start(0);
    sender.Receive(QByteArray("C"), 100);
    QCOMPARE(sender.TakeOutput(), QByteArray());
    // The C came at 100 and the turnaround is 5, so block 1 is due at 105 and not a millisecond
    // earlier.
    QCOMPARE(sender.NextDeadlineMs(), 105);
    sender.Tick(104);
    QCOMPARE(sender.TakeOutput(), QByteArray());
    sender.Tick(105);
    QCOMPARE(sender.TakeOutput(), FrameBlock(1, Pattern(128), true));
    // A data block's ACK: the receiver reads on, the next block goes at once.
    sender.Receive(QByteArray(1, byte::Ack), 200);
    QCOMPARE(sender.TakeOutput(), FrameBlock(2, Pattern(256).mid(128), true));
    // A block lost: its repeat waits, and so does every answer after it.
    sender.Receive(QByteArray(1, byte::Nak), 300);
    QCOMPARE(sender.TakeOutput(), QByteArray());
    sender.Tick(305);
    QCOMPARE(sender.TakeOutput(), FrameBlock(2, Pattern(256).mid(128), true));
    // The same ACK that released block 2 at once now only queues block 3, because a NAK has come
    // in between.
    sender.Receive(QByteArray(1, byte::Ack), 400);
    QCOMPARE(sender.TakeOutput(), QByteArray());
    // Our own cancel is not held back, and drops what is.
    sender.Cancel();
    QCOMPARE(sender.TakeOutput(), CancelSequence(Protocol::Xmodem));
    // Block 3 was held from 400 and due at 405; a cancel that left it queued would let it out
    // here.
    sender.Tick(500);
    QCOMPARE(sender.TakeOutput(), QByteArray());
}

void tst_BlockProtocol::silentEndOfBatchSucceeds()
{
    // A receiver that exits right after the end-of-batch block may take
    // its ACK along: the file is in, and the sender does not keep the user
    // waiting for long.
    MemorySource file("f", Pattern(10));
    BlockSender sender(Protocol::Ymodem, {&file});
    sender.SetTurnaroundMs(0);
    sender.Start(0);
    const QByteArray ack(1, byte::Ack);
    // In order: C brings the header, ACK accepts it, the second C brings block 1, its ACK brings
    // the EOT, the NAK makes the sender repeat the EOT, and the last ACK ends the file. Only the
    // end of the batch is then left to send.
    for (const QByteArray &answer : {QByteArray("C"), ack, QByteArray("C"), ack, QByteArray(1, byte::Nak), ack})
        sender.Receive(answer, 10);
    sender.TakeOutput();
    sender.Receive(QByteArray("C"), 100);
    const QByteArray end = FrameBlock(0, QByteArray(128, '\0'), true);
    QCOMPARE(sender.TakeOutput(), end);
    // The waits are 3 seconds from each sending: 100 + 3000 repeats the block, and 3100 + 3000
    // ends the transfer as Done instead of Failed.
    sender.Tick(3099);
    QCOMPARE(sender.TakeOutput(), QByteArray());
    sender.Tick(3100);
    QCOMPARE(sender.TakeOutput(), end);
    sender.Tick(6099);
    QVERIFY(sender.IsRunning());
    sender.Tick(6100);
    QCOMPARE(sender.status(), Status::Done);
}

void tst_BlockProtocol::startTimeouts_data()
{
    QTest::addColumn<bool>("sending");
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<FailureKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("sender") << true << Protocol::Xmodem << FailureKind::ReceiverSilent
                            << QStringLiteral("接收方 60 秒内没有回应 NAK 或 C");
    QTest::newRow("ymodem sender") << true << Protocol::Ymodem << FailureKind::ReceiverSilent
                                   << QStringLiteral("接收方 60 秒内没有回应 NAK 或 C");
    QTest::newRow("receiver") << false << Protocol::Ymodem << FailureKind::SenderSilent
                              << QStringLiteral("发送方 60 秒内没有开始发送");
}

void tst_BlockProtocol::startTimeouts()
{
    QFETCH(bool, sending);
    QFETCH(Protocol, protocol);
    QFETCH(FailureKind, kind);
    QFETCH(QString, text);
    MemorySource file("f", Pattern(10));
    MemorySink sink;
    BlockSender sender(protocol, {&file});
    BlockReceiver receiver(protocol, &sink);
    // The cast gives both arms the common type Machine; the two derived classes have none between
    // them.
    Machine &machine = sending ? static_cast<Machine &>(sender) : receiver;
    // Starting at 1000 instead of 0 shows that the limit counts from Start and not from the
    // clock's zero.
    machine.Start(1000);
    machine.Tick(1000 + timing::kStartMs - 1);
    // Works off what is still due before the limit, such as repeated requests, so that the next
    // tick can only be the limit itself.
    while (machine.IsRunning() && machine.NextDeadlineMs() < 1000 + timing::kStartMs)
        machine.Tick(machine.NextDeadlineMs());
    QVERIFY(machine.IsRunning());
    // Drops the requests made so far, so that the last check sees only what the failure sends.
    machine.TakeOutput();
    machine.Tick(1000 + timing::kStartMs);
    QCOMPARE(machine.status(), Status::Failed);
    QCOMPARE(machine.failure().kind, kind);
    QCOMPARE(FailureText(machine.failure()), text);
    QVERIFY(machine.TakeOutput().startsWith(QByteArray(5, byte::Can)));
}

void tst_BlockProtocol::retriesRunOut_data()
{
    QTest::addColumn<bool>("sending");
    QTest::addColumn<QByteArray>("answer"); // to each try
    QTest::addColumn<qint64>("block");
    QTest::newRow("sender, no answer") << true << QByteArray() << qint64(1);
    QTest::newRow("sender, NAKs") << true << QByteArray(1, byte::Nak) << qint64(1);
    QTest::newRow("receiver, no block") << false << QByteArray() << qint64(2);
    // Changes the first data byte after the CRC was worked out: byte 3 follows the start byte, the
    // number and its complement.
    QTest::newRow("receiver, bad CRC") << false << FrameBlock(2, "x", true).replace(3, 1, "y") << qint64(2);
}

void tst_BlockProtocol::retriesRunOut()
{
    QFETCH(bool, sending);
    QFETCH(QByteArray, answer);
    QFETCH(qint64, block);
    MemorySource file("f", Pattern(300));
    MemorySink sink;
    BlockSender sender(Protocol::Xmodem, {&file});
    BlockReceiver receiver(Protocol::Xmodem, &sink, {"f", -1, 0});
    Machine &machine = sending ? static_cast<Machine &>(sender) : receiver;
    machine.SetTurnaroundMs(0);
    machine.Start(0);
    // Brings the machine into the transfer: the sender has block 1 out and waits for its answer,
    // the receiver has block 1 and waits for block 2. Those are the block numbers expected in the
    // rows.
    machine.Receive(sending ? QByteArray("C") : FrameBlock(1, "x", true), 0);
    const QByteArray first = machine.TakeOutput();
    qint64 now = 0;
    int tries = 0;
    while (machine.IsRunning()) {
        // Ends the loop if a machine never gives up.
        QVERIFY(tries <= timing::kRetries);
        // An empty answer means silence, so the clock jumps to the deadline; otherwise the bad
        // answer arrives one millisecond later, well before a timeout can play a part.
        if (answer.isEmpty()) {
            now = machine.NextDeadlineMs();
            machine.Tick(now);
        } else {
            machine.Receive(answer, ++now);
        }
        const QByteArray again = machine.TakeOutput();
        // The turn on which the machine gives up sends a cancel rather than a repeat, so it is not
        // counted as a try.
        if (machine.IsRunning()) {
            QCOMPARE(again, sending ? first : QByteArray(1, byte::Nak));
            ++tries;
        }
    }
    QCOMPARE(tries, timing::kRetries);
    QCOMPARE(machine.failure().kind, FailureKind::TooManyRetries);
    QCOMPARE(machine.failure().block, block);
    QCOMPARE(FailureText(machine.failure()), QStringLiteral("第 %1 块重试 10 次仍未成功").arg(block));
}

void tst_BlockProtocol::duplicateBlockAckedNotWritten()
{
    MemorySink sink;
    BlockReceiver receiver(Protocol::Ymodem, &sink);
    receiver.SetTurnaroundMs(0);
    receiver.Start(0);
    QCOMPARE(receiver.TakeOutput(), QByteArray("C"));
    const QByteArray header = FrameBlock(0, YmodemHeader({"f", 200, 0}), true);
    const QByteArray one = FrameBlock(1, QByteArray(128, 'a'), true);
    const QByteArray two = FrameBlock(2, QByteArray(128, 'b'), true);
    const QByteArray ack(1, byte::Ack);
    const QByteArray nak(1, byte::Nak);
    const QByteArray eot(1, byte::Eot);
    // Each entry is a piece coming in and the exact answer to it. The receiver keeps its state
    // from one to the next, so their order matters: the first EOT gets a NAK, the second an ACK
    // and a C, and a third the same answer again, although the file is already closed.
    const struct {
        QByteArray in, out;
    } steps[] = {
        {header, ack + "C"}, {header, ack + "C"}, // block 0's ACK lost
        {one, ack}, {one, ack}, {two, ack}, {two, ack},
        {eot, nak}, {eot, ack + "C"}, {eot, ack + "C"}, // EOT's ACK lost
        {FrameBlock(0, YmodemHeader({}), true), ack},
    };
    for (const auto &step : steps) {
        receiver.Receive(step.in, 1);
        QCOMPARE(receiver.TakeOutput(), step.out);
    }
    QCOMPARE(receiver.status(), Status::Done);
    // The repeated header must not open a second file.
    QCOMPARE(sink.files.size(), 1);
    // The header's 200 bytes cut the padding off: 128 from block 1 and 72 from block 2.
    QCOMPARE(sink.files[0].data, QByteArray(128, 'a') + QByteArray(72, 'b'));
    QVERIFY(sink.files[0].finished);
}

void tst_BlockProtocol::outOfSequenceBlockCancels()
{
    MemorySink sink;
    BlockReceiver receiver(Protocol::Xmodem, &sink, {"f", -1, 0});
    receiver.SetTurnaroundMs(0);
    receiver.Start(0);
    // After block 1 only 2, or a repeat of 1, would fit. Both frames come in one call, so the
    // receiver also has to split them.
    receiver.Receive(FrameBlock(1, "a", true) + FrameBlock(3, "c", true), 1);
    QCOMPARE(receiver.status(), Status::Failed);
    QCOMPARE(receiver.failure().kind, FailureKind::OutOfSequence);
    // The block reported is the one expected, not the 3 that came.
    QCOMPARE(receiver.failure().block, 2);
    // Output piles up until it is taken: the C from Start, the ACK for block 1, then the cancel.
    QCOMPARE(receiver.TakeOutput(), QByteArray("C") + byte::Ack + CancelSequence(Protocol::Xmodem));
    QCOMPARE(sink.files.size(), 0);
    QCOMPARE(sink.abandoned, 1);
}

void tst_BlockProtocol::cancel_data()
{
    QTest::addColumn<bool>("sending");
    QTest::addColumn<bool>("byPeer");
    QTest::newRow("sender cancels") << true << false;
    QTest::newRow("receiver cancels") << false << false;
    QTest::newRow("peer cancels sender") << true << true;
    QTest::newRow("peer cancels receiver") << false << true;
}

void tst_BlockProtocol::cancel()
{
    QFETCH(bool, sending);
    QFETCH(bool, byPeer);
    MemorySource file("f", Pattern(1000));
    MemorySink sink;
    BlockSender sender(Protocol::Xmodem1k, {&file});
    BlockReceiver receiver(Protocol::Xmodem1k, &sink, {"f", -1, 0});
    Machine &machine = sending ? static_cast<Machine &>(sender) : receiver;
    machine.SetTurnaroundMs(0);
    machine.Start(0);
    machine.Receive(sending ? QByteArray("C") : FrameBlock(1, Pattern(1024), true), 0);
    // 1000 bytes fit in a single 1K block, so this ACK takes the sender past its data; for the
    // receiver the call brings nothing.
    machine.Receive(sending ? QByteArray(1, byte::Ack) : QByteArray(), 0);
    QVERIFY(!machine.TakeOutput().isEmpty());
    if (byPeer) {
        // One CAN is a byte of noise; two in a row cancel.
        machine.Receive(QByteArray(1, byte::Can), 1);
        QVERIFY(machine.IsRunning());
        // The two CANs come in separate calls, so the count has to survive from one Receive to the
        // next.
        machine.Receive(QByteArray(1, byte::Can), 2);
    } else {
        machine.Cancel();
    }
    QCOMPARE(machine.status(), Status::Failed);
    QCOMPARE(machine.failure().kind, byPeer ? FailureKind::CancelledByPeer : FailureKind::Cancelled);
    // A machine cancelled by its peer stays silent; one that cancels itself sends five CANs and
    // five backspaces.
    QCOMPARE(machine.TakeOutput(), byPeer ? QByteArray() : QByteArray(5, byte::Can) + QByteArray(5, byte::Bs));
    // -1 means no deadline: an ended machine has nothing left to wait for.
    QCOMPARE(machine.NextDeadlineMs(), -1);
    if (!sending) {
        QCOMPARE(sink.files.size(), 0);
        QCOMPARE(sink.abandoned, 1);
    }
}

void tst_BlockProtocol::fileErrors_data()
{
    QTest::addColumn<bool>("sending");
    QTest::addColumn<bool>("atOpen");
    QTest::addColumn<QString>("text");
    QTest::newRow("read") << true << false << QStringLiteral("无法读取文件 f: 原因");
    QTest::newRow("create") << false << true << QStringLiteral("无法写入文件 f: 原因");
    QTest::newRow("write") << false << false << QStringLiteral("无法写入文件 f: 原因");
}

void tst_BlockProtocol::fileErrors()
{
    QFETCH(bool, sending);
    QFETCH(bool, atOpen);
    QFETCH(QString, text);
    // 3000 bytes run past the 1024 set for reads and writes, so those two rows fail in
    // mid-transfer.
    MemorySource file("f", Pattern(3000));
    MemorySink sink;
    if (sending)
        file.FailReadsAt(1024, EIO);
    else if (atOpen)
        sink.FailOpen(EACCES);
    else
        sink.FailWritesPast(1024, ENOSPC);
    BlockSender sender(Protocol::Ymodem, {&file});
    BlockReceiver receiver(Protocol::Ymodem, &sink);
    Wire wire(&sender, &receiver);
    // True only says that both sides ended in time; that they failed is checked below.
    QVERIFY(wire.Run());
    Machine &machine = sending ? static_cast<Machine &>(sender) : receiver;
    Machine &other = sending ? static_cast<Machine &>(receiver) : sender;
    QCOMPARE(machine.status(), Status::Failed);
    QCOMPARE(machine.failure().kind, sending ? FailureKind::ReadFailed : FailureKind::WriteFailed);
    QCOMPARE(machine.failure().error, sending ? EIO : atOpen ? EACCES : ENOSPC);
    // The machine keeps only the error number; the words for it come from the caller, here a fixed
    // text.
    QCOMPARE(FailureText(machine.failure(), QStringLiteral("原因")), text);
    // The other side hears of it at once, and no partial file is left.
    QCOMPARE(other.failure().kind, FailureKind::CancelledByPeer);
    // A refused open adds no entry at all; in the other two rows the entry was made and Abandon
    // has to take it out again.
    QCOMPARE(sink.files.size(), 0);
}

void tst_BlockProtocol::transfers_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<bool>("checksum"); // the receiver asks for it
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("fault");
    const struct {
        const char *name;
        Protocol protocol;
        bool checksum;
    } variants[] = {
        {"xmodem checksum", Protocol::Xmodem, true},
        {"xmodem crc", Protocol::Xmodem, false},
        {"xmodem-1k", Protocol::Xmodem1k, false},
        {"ymodem", Protocol::Ymodem, false},
    };
    for (const auto &v : variants) {
        // Sizes on both sides of the 128 and 1024 byte limits, an empty file, and one of several
        // blocks.
        for (const int size : {0, 1, 127, 128, 1023, 1024, 1025, 5000}) {
            QTest::addRow("%s %d", v.name, size) << v.protocol << v.checksum << size << QString();
        }
        // 3000 bytes make three 1K blocks or twenty-four of 128 bytes, so block 2 exists in each
        // variant and has others after it.
        for (const char *fault : {"corrupt block 2", "drop ACK 2", "drop byte of block 2", "repeat block 2",
                                  "noise before start", "drop EOT", "drop first C"})
            QTest::addRow("%s %s", v.name, fault) << v.protocol << v.checksum << 3000 << QString(fault);
    }
}

// Our sender to our receiver, on a line with the fault given.
void tst_BlockProtocol::transfers()
{
    QFETCH(Protocol, protocol);
    QFETCH(bool, checksum);
    QFETCH(int, size);
    QFETCH(QString, fault);
    const QByteArray data = Pattern(size);
    MemorySource file("name.bin", data, 0x65000000);
    MemorySink sink;
    BlockSender sender(protocol, {&file});
    // The name given here counts for XMODEM only; with YMODEM the header's name has to win, as
    // checked at the end.
    BlockReceiver receiver(protocol, &sink, {"chosen", -1, 0},
                           checksum ? BlockReceiver::Check::Checksum : BlockReceiver::Check::CrcThenChecksum);
    // The filter holds these by reference and counts across all pieces, repeats included. As each
    // fault asks for one exact count, it strikes once and the repeat gets through.
    int blocks = 0, acks = 0, eots = 0, starts = 0;
    // YMODEM's header is a block too, so data block 2 is the third block sent. The same number
    // serves for the ACKs, as the header gets one of its own.
    const qint64 dataBlock = protocol == Protocol::Ymodem ? 3 : 2; // pieces from the sender
    Wire wire(&sender, &receiver, [&](const QByteArray &piece, bool fromSender) {
        QByteArray out = piece;
        if (fromSender) {
            const bool isBlock = piece.startsWith(byte::Soh) || piece.startsWith(byte::Stx);
            blocks += isBlock;
            if (isBlock && blocks == dataBlock) {
                if (fault == "corrupt block 2")
                    out[10] = char(out[10] ^ 0x40);
                else if (fault == "drop byte of block 2")
                    out.remove(50, 1);
                else if (fault == "repeat block 2")
                    out += piece;
            }
            if (piece == QByteArray(1, byte::Eot) && ++eots == 1 && fault == "drop EOT")
                out.clear();
            if (blocks == 0 && fault == "noise before start")
                out.prepend("\r\nU-Boot> ");
        } else {
            // Goes byte by byte because one piece can hold both an ACK and a C. The i-- after a
            // removal keeps the byte that moves up from being skipped.
            for (qsizetype i = 0; i < out.size(); ++i) {
                if (out[i] == byte::Ack && ++acks == dataBlock && fault == "drop ACK 2")
                    out.remove(i--, 1);
                else if (out[i] == 'C' && ++starts == 1 && fault == "drop first C")
                    out.remove(i--, 1);
            }
        }
        return out;
    });
    QVERIFY(wire.Run());
    QCOMPARE(sender.status(), Status::Done);
    QCOMPARE(receiver.status(), Status::Done);
    // Holds for size 0 as well: even if no data block comes, one finished file has to be there.
    QCOMPARE(sink.files.size(), 1);
    QVERIFY(sink.files[0].finished);
    // No fault, not even the lost first C, may push the two sides down to the checksum.
    QCOMPARE(sender.usesCrc(), !checksum);
    if (protocol == Protocol::Ymodem) {
        QCOMPARE(sink.files[0].info.name, QByteArray("name.bin"));
        QCOMPARE(sink.files[0].info.size, size);
        QCOMPARE(sink.files[0].info.mtime, 0x65000000);
        QCOMPARE(sink.files[0].data, data);
    } else {
        QCOMPARE(sink.files[0].info.name, QByteArray("chosen"));
        // XMODEM sends no length, so the padding stays: 1025 bytes arrive as 1152 in 1K mode and
        // also in 128-byte blocks.
        QCOMPARE(sink.files[0].data, XmodemPadded(data, protocol == Protocol::Xmodem1k && !checksum));
    }
    // The sender counts bytes of the file, without padding or repeats; the receiver counts what it
    // wrote, so with XMODEM its figure includes the padding.
    QCOMPARE(sender.progress().done, size);
    QCOMPARE(sender.progress().total, size);
    QCOMPARE(receiver.progress().done, sink.files[0].data.size());
}

void tst_BlockProtocol::ymodemBatch()
{
    // The empty file stands in the middle to show that a size of 0 does not end the batch; only an
    // empty name does.
    MemorySource a("a", Pattern(1500)), empty("empty", {}), b("b", Pattern(129));
    MemorySink sink;
    BlockSender sender(Protocol::Ymodem, {&a, &empty, &b});
    BlockReceiver receiver(Protocol::Ymodem, &sink);
    Wire wire(&sender, &receiver);
    QVERIFY(wire.Run());
    QCOMPARE(sender.status(), Status::Done);
    QCOMPARE(receiver.status(), Status::Done);
    QCOMPARE(sink.files.size(), 3);
    QCOMPARE(sink.files[0].data, Pattern(1500));
    QCOMPARE(sink.files[1].info.name, QByteArray("empty"));
    QCOMPARE(sink.files[1].data, QByteArray());
    QCOMPARE(sink.files[2].data, Pattern(129));
    QCOMPARE(receiver.files().size(), 3u);
    // The end of the batch is an empty block 0.
    QVERIFY(wire.fromSender.endsWith(FrameBlock(0, QByteArray(128, '\0'), true)));
}

// Gives the test a core application without a GUI; the machines need no window.
QTEST_GUILESS_MAIN(tst_BlockProtocol)
#include "tst_blockprotocol.moc"
