// The Telnet / RFC 2217 codec on its own: negotiation, IAC escaping, the
// commands sent, and answers taken apart wherever the reads split them.
#include "platform/remote/TelnetCodec.h"

#include <QTest>

#include <vector>

using platform::ComCommand;
using platform::TelnetCodec;
using namespace platform::telnet;
using Bytes = std::vector<std::uint8_t>;
// The data tables store Bytes columns as a Qt metatype. The macro specializes a template in the
// global namespace, so it has to stay outside the anonymous namespace below.
Q_DECLARE_METATYPE(Bytes)

namespace {

// Joins the parts in the order given, so that a row can mix a named sequence such as agree with
// bytes written out in braces.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Feeds the stream in the pieces given by the cut points; returns the data.
Bytes Feed(TelnetCodec *codec, const Bytes &stream, std::initializer_list<std::size_t> cuts, Bytes *replies)
{
    Bytes data;
    std::size_t from = 0;
    // The cut points must be in ascending order and none may lie past the end of the stream. The
    // stream's end is added as the last cut, so the tail is always fed. Two equal cuts give an
    // empty piece.
    std::vector<std::size_t> ends(cuts);
    ends.push_back(stream.size());
    for (const std::size_t end : ends) {
        // Decode works in place: it leaves the data at the front of the buffer and returns its
        // length. Each piece is therefore a copy, and the const stream stays whole for the next
        // piece.
        Bytes piece(stream.begin() + from, stream.begin() + end);
        const std::size_t kept = codec->Decode(piece.data(), piece.size(), replies);
        data.insert(data.end(), piece.begin(), piece.begin() + kept);
        from = end;
    }
    return data;
}

} // namespace

// Qt Test runs the private slots as tests. A slot named like a test with _data added fills the
// table, and the test then runs once for each row.
class tst_TelnetCodec : public QObject {
    Q_OBJECT

private slots:
    void offers();
    void negotiation_data();
    void negotiation();
    void allByteValuesRoundTrip();
    void partOfEscapedDataSent();
    void commands_data();
    void commands();
    void splitAtEveryPoint();
};

void tst_TelnetCodec::offers()
{
    TelnetCodec codec;
    Bytes out;
    codec.Start(&out);
    // Five offers of three bytes each, in exactly this order. None has been answered yet, so the
    // negotiation is not settled.
    QCOMPARE(out, (Bytes{IAC, WILL, kBinary, IAC, DO, kBinary, IAC, WILL, kSuppressGoAhead, IAC, DO, kSuppressGoAhead,
                         IAC, WILL, kComPort}));
    QVERIFY(!codec.NegotiationSettled());

    TelnetCodec raw(false);
    out.clear();
    raw.Start(&out);
    QCOMPARE(out.size(), 12u); // no com port option offered
    // With the option left out, there is no answer to wait for: the question counts as decided
    // from the start, and the decision is no.
    QVERIFY(raw.ComPortDecided());
    QVERIFY(!raw.ComPortAccepted());
}

void tst_TelnetCodec::negotiation_data()
{
    QTest::addColumn<Bytes>("server");
    QTest::addColumn<Bytes>("replies");
    QTest::addColumn<bool>("settled");
    QTest::addColumn<bool>("comPort");
    // The server's DO answers our WILL and its WILL answers our DO. These are replies to offers
    // already made, so answering them again could go on for ever.
    const Bytes agree{IAC, DO, kBinary, IAC, WILL, kBinary, IAC, DO, kSuppressGoAhead, IAC, WILL, kSuppressGoAhead};
    QTest::newRow("all agreed: nothing to answer") << Cat({agree, {IAC, DO, kComPort}}) << Bytes{} << true << true;
    QTest::newRow("com port refused") << Cat({agree, {IAC, DONT, kComPort}}) << Bytes{} << true << false;
    // Each of the two offers gets its own DONT, six bytes in and six out. Our own offers are still
    // unanswered, hence not settled.
    QTest::newRow("echo offered: refused once") << Bytes{IAC, WILL, 1, IAC, WILL, 1} << Bytes{IAC, DONT, 1, IAC, DONT, 1}
                                                << false << false;
    QTest::newRow("terminal type asked: refused") << Bytes{IAC, DO, 24} << Bytes{IAC, WONT, 24} << false << false;
    // Switching an option off later is confirmed with one WONT, but does not reopen the
    // negotiation: settled and comPort both stay true.
    QTest::newRow("agreed, then switched off: confirmed")
        << Cat({agree, {IAC, DO, kComPort, IAC, DONT, kBinary}}) << Bytes{IAC, WONT, kBinary} << true << true;
    QTest::newRow("repeated agreement: no loop") << Bytes{IAC, DO, kBinary, IAC, DO, kBinary} << Bytes{} << false << false;
}

void tst_TelnetCodec::negotiation()
{
    QFETCH(Bytes, server);
    TelnetCodec codec;
    Bytes out;
    // Start comes first so that the server's bytes count as answers to our offers. The offers are
    // then cleared from out, which leaves only the replies to compare.
    codec.Start(&out);
    out.clear();
    Bytes bytes = server;
    QCOMPARE(codec.Decode(bytes.data(), bytes.size(), &out), 0u);
    QTEST(out, "replies");
    QTEST(codec.NegotiationSettled(), "settled");
    QTEST(codec.ComPortAccepted(), "comPort");
}

void tst_TelnetCodec::allByteValuesRoundTrip()
{
    Bytes data;
    for (int i = 0; i < 256; ++i)
        data.push_back(std::uint8_t(i));
    // Unescaped, this tail would read as the end and the start of a subnegotiation. It holds five
    // IACs, and the 256 values before it one more: 263 bytes of data become 269 on the wire.
    data.insert(data.end(), {IAC, IAC, IAC, IAC, SE, IAC, SB});
    Bytes wire;
    TelnetCodec::Escape(data, &wire);
    QCOMPARE(wire.size(), data.size() + 6); // one IAC more for each
    TelnetCodec codec;
    Bytes replies;
    const std::size_t kept = codec.Decode(wire.data(), wire.size(), &replies);
    QCOMPARE(Bytes(wire.begin(), wire.begin() + kept), data);
    QVERIFY(replies.empty());
}

void tst_TelnetCodec::partOfEscapedDataSent()
{
    // Wherever a write of the escaped form ends, the data counted as sent is
    // exactly what went out whole, and a lone first half of an IAC pair is
    // told apart.
    const Bytes data{'a', IAC, IAC, 'b', IAC, 'c'};
    Bytes wire;
    TelnetCodec::Escape(data, &wire);
    // The wire form has 9 bytes for 6 of data. With 2 sent, 'a' is whole and the first IAC is half
    // out: done is 1, halfIac is true, and 1 + 1 gives 2 again. With 3 sent, done is 2 and no half
    // is left.
    for (std::size_t sent = 0; sent <= wire.size(); ++sent) {
        bool halfIac = false;
        const std::size_t done = TelnetCodec::DataSent(data, sent, &halfIac);
        Bytes whole;
        TelnetCodec::Escape({data.data(), done}, &whole);
        QCOMPARE(whole.size() + (halfIac ? 1 : 0), sent);
        // A half can only belong to an IAC. The && also keeps data[done] from being read when
        // everything is sent and done is 6, one past the last byte.
        QCOMPARE(halfIac, halfIac && data[done] == IAC);
    }
}

void tst_TelnetCodec::commands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<Bytes>("value");
    QTest::addColumn<Bytes>("wire");
    const auto c = [](ComCommand command) { return int(command); };
    // The rate goes out as four bytes, highest first: 0x25 * 256 + 0x80 = 9600.
    QTest::newRow("SET-BAUDRATE 9600") << c(ComCommand::SetBaudRate) << Bytes{0, 0, 0x25, 0x80}
                                       << Bytes{IAC, SB, 44, 1, 0, 0, 0x25, 0x80, IAC, SE};
    QTest::newRow("SET-BAUDRATE 255: IAC in the value") << c(ComCommand::SetBaudRate) << Bytes{0, 0, 0, 255}
                                                        << Bytes{IAC, SB, 44, 1, 0, 0, 0, IAC, IAC, IAC, SE};
    QTest::newRow("SET-DATASIZE 7") << c(ComCommand::SetDataSize) << Bytes{7} << Bytes{IAC, SB, 44, 2, 7, IAC, SE};
    QTest::newRow("SET-PARITY even") << c(ComCommand::SetParity) << Bytes{3} << Bytes{IAC, SB, 44, 3, 3, IAC, SE};
    QTest::newRow("SET-STOPSIZE 2") << c(ComCommand::SetStopSize) << Bytes{2} << Bytes{IAC, SB, 44, 4, 2, IAC, SE};
    QTest::newRow("SET-CONTROL DTR on") << c(ComCommand::SetControl) << Bytes{8} << Bytes{IAC, SB, 44, 5, 8, IAC, SE};
    QTest::newRow("SET-CONTROL break off") << c(ComCommand::SetControl) << Bytes{6} << Bytes{IAC, SB, 44, 5, 6, IAC, SE};
    // 0xF0 is also the value of SE. Only IAC is doubled, so it goes out as it is, and a reader
    // must take SE as the end only after an IAC.
    QTest::newRow("SET-MODEMSTATE-MASK") << c(ComCommand::SetModemStateMask) << Bytes{0xF0}
                                         << Bytes{IAC, SB, 44, 11, 0xF0, IAC, SE};
    QTest::newRow("PURGE-DATA both") << c(ComCommand::PurgeData) << Bytes{3} << Bytes{IAC, SB, 44, 12, 3, IAC, SE};
}

void tst_TelnetCodec::commands()
{
    QFETCH(int, command);
    QFETCH(Bytes, value);
    QFETCH(Bytes, wire);
    Bytes out;
    TelnetCodec::AppendCommand(ComCommand(command), value, &out);
    QCOMPARE(out, wire);
    if (ComCommand(command) == ComCommand::SetBaudRate) {
        out.clear();
        // The first byte is widened before the shift, since a value of 128 or more shifted by 24
        // would not fit an int. The other shifts stay within it.
        TelnetCodec::AppendBaudRate(std::uint32_t(value[0]) << 24 | value[1] << 16 | value[2] << 8 | value[3], &out);
        QCOMPARE(out, wire);
    }

    // The server's answer is the same with the code + 100, and is taken apart
    // into the value that was asked for.
    Bytes answer = wire;
    // Index 3 is the command code, after IAC, SB and the option. SET-BAUDRATE thus turns from 1
    // into 101.
    answer[3] = std::uint8_t(answer[3] + platform::kServerOffset);
    TelnetCodec codec;
    Bytes replies;
    QCOMPARE(codec.Decode(answer.data(), answer.size(), &replies), 0u);
    QCOMPARE(codec.AnswerCount(ComCommand(command)), 1u);
    QCOMPARE(codec.LastAnswer(ComCommand(command)), value);
}

void tst_TelnetCodec::splitAtEveryPoint()
{
    // Data, an escaped IAC, answers (one with an IAC in its value), the
    // line notifications and a negotiation, all between data bytes.
    const Bytes stream = Cat({{'a', IAC, IAC, 'b'},
                              {IAC, SB, 44, 101, 0, 0, 0, IAC, IAC, IAC, SE},
                              {'c'},
                              {IAC, SB, 44, 107, platform::com::kModemCts | platform::com::kModemDsr, IAC, SE},
                              {IAC, SB, 44, 106, 0x10, IAC, SE},
                              {IAC, WILL, 1},
                              {IAC, NOP, 'd', IAC, IAC},
                              {IAC, SB, 44, 105, 8, IAC, SE}});
    const Bytes data{'a', IAC, 'b', 'c', 'd', IAC};
    // Both loops include the ends and second starts at first, so empty pieces occur at the start,
    // in the middle and at the end. The stream's 45 bytes give 1081 pairs of cuts.
    for (std::size_t first = 0; first <= stream.size(); ++first) {
        for (std::size_t second = first; second <= stream.size(); ++second) {
            // A new codec for each pair: state left by an earlier pass would spoil the counts of 1
            // checked below.
            TelnetCodec codec;
            Bytes replies;
            const QByteArray where = QByteArray::number(qulonglong(first)) + "," + QByteArray::number(qulonglong(second));
            QVERIFY2(Feed(&codec, stream, {first, second}, &replies) == data, where);
            // Exactly one refusal, even when the three bytes of the offer arrive in different
            // pieces.
            QVERIFY2((replies == Bytes{IAC, DONT, 1}), where);
            QVERIFY2(codec.AnswerCount(ComCommand::SetBaudRate) == 1, where);
            QVERIFY2((codec.LastAnswer(ComCommand::SetBaudRate) == Bytes{0, 0, 0, IAC}), where);
            QVERIFY2((codec.LastAnswer(ComCommand::SetControl) == Bytes{8}), where);
            QVERIFY2(codec.ModemState() == (platform::com::kModemCts | platform::com::kModemDsr), where);
            QVERIFY2(codec.ModemStateCount() == 1 && codec.LineState() == 0x10, where);
        }
    }
}

QTEST_GUILESS_MAIN(tst_TelnetCodec)
#include "tst_telnetcodec.moc"
