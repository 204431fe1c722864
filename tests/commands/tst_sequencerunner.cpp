// The runner of command sequences without a port: what it hands to its
// sink, when, and what the received bytes make it do.
#include "commands/CommandFile.h"
#include "commands/SequenceRunner.h"

#include <QElapsedTimer>
#include <QTest>

using namespace commands;
using End = SequenceRunner::End;

// Drives a SequenceRunner with no port behind it: a lambda plays the sending side and Feed() the
// receiving side. init() clears the records and builds a new runner for each test; the sink notes
// the bytes with their time, and Finished fills m_end and m_endStep, which the tests then compare.
// Commands are written as JSON and go through ParseCommand(). Timed steps need the event loop, so
// those tests wait with the QTRY macros, while steps that need no time are already done when
// Start() or Feed() returns.
Q_DECLARE_METATYPE(commands::Pacing)

namespace {

// Plain text as UTF-8; hex through QByteArray's reading, any odd digit refused.
Encoder TestEncoder()
{
    Encoder encoder;
    encoder.text = [](const QString &text) { return text.toUtf8(); };
    encoder.hex = [](const QString &text, QString *why) -> std::optional<QByteArray> {
        QString digits = text;
        digits.remove(u' ');
        // QByteArray::fromHex() reports no error, so an odd count has to be caught here: "55 AA
        // 01" has six digits without its spaces and passes, "414" has three and is refused.
        if (digits.size() % 2) {
            *why = QStringLiteral("odd");
            return std::nullopt;
        }
        return QByteArray::fromHex(digits.toLatin1());
    };
    return encoder;
}

Command Parse(const QByteArray &json)
{
    const ParsedFile parsed = ParseCommand(json);
    // A parse error yields an empty Command instead of a failure here, so a slip in a test's JSON
    // shows only in what the runner then does.
    return parsed.error ? Command{} : parsed.set.commands.front();
}

// QTest stores a bare literal streamed into a row as a QString, which does not fit a QByteArray
// column.
QByteArray Bytes(const char *text) { return QByteArray(text); }

} // namespace

class TestSequenceRunner : public QObject {
    Q_OBJECT

    struct Sent {
        QByteArray bytes;
        qint64 atMs;
    };
    // What the sink accepted, in order; a refused send leaves no entry.
    std::vector<Sent> m_sent;
    bool m_accept = true;
    QElapsedTimer m_clock;
    // Empty until Finished arrives, which makes it the condition the tests wait on.
    std::optional<End> m_end;
    // The index of the step that ended the sequence, or the number of steps after a full run.
    int m_endStep = -1;
    std::unique_ptr<SequenceRunner> m_runner;

    QByteArrayList SentBytes() const
    {
        QByteArrayList list;
        for (const Sent &sent : m_sent)
            list << sent.bytes;
        return list;
    }
    void Feed(const QByteArray &bytes)
    {
        // The size goes with the span, so a zero byte inside a hand-off does not end it.
        m_runner->Received(std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())));
    }

private slots:
    void init()
    {
        m_sent.clear();
        m_accept = true;
        m_end.reset();
        m_endStep = -1;
        m_clock.start();
        // The sink reads m_accept at each call, so a test can switch refusal on and off without
        // building another runner.
        m_runner = std::make_unique<SequenceRunner>(TestEncoder(), QByteArray("UTF-8"), [this](const QByteArray &bytes) {
            if (m_accept)
                m_sent.push_back({bytes, m_clock.elapsed()});
            return m_accept;
        });
        // Runner and test live in one thread, so the slot runs directly and m_end is set before
        // the emitting call returns. The tests that look at it right after Start() or Feed() rely
        // on this.
        connect(m_runner.get(), &SequenceRunner::Finished, this, [this](End end, int step, const QString &) {
            m_end = end;
            m_endStep = step;
        });
    }

    // Sends go out in order; waits hold the next step.
    void steps_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArrayList>("sent");
        QTest::newRow("text") << Bytes(R"({"name": "a", "text": "AT\r\n"})") << QByteArrayList{"AT\r\n"};
        QTest::newRow("hex") << Bytes(R"({"name": "a", "hex": "55 AA 01"})") << QByteArrayList{"\x55\xAA\x01"};
        QTest::newRow("steps") << Bytes(R"({"name": "a", "steps": [{"text": "A"}, {"wait_ms": 0}, {"hex": "42"},
                                         {"wait_ms": 30}, {"text": "C"}]})")
                               << QByteArrayList{"A", "B", "C"};
    }
    void steps()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArrayList, sent);
        QVERIFY(m_runner->Start(Parse(command), {}));
        QTRY_VERIFY(m_end);
        QCOMPARE(*m_end, End::Done);
        QCOMPARE(SentBytes(), sent);
    }

    // wait_for sees only what comes after its step began, decoded as the
    // display decodes it, however the bytes are split into hand-offs.
    void waitFor_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QByteArray>("before"); // during the wait before it
        QTest::addColumn<QByteArrayList>("after");
        QTest::addColumn<bool>("matches");
        QTest::newRow("one hand-off") << "OK" << QByteArray() << QByteArrayList{"\r\nOK\r\n"} << true;
        QTest::newRow("split") << "OK" << QByteArray() << QByteArrayList{"O", "K"} << true;
        // The match is spread over four hand-offs, cut inside the prefix and inside the number,
        // and the xx before it shows that it need not begin at the first character.
        QTest::newRow("split expression") << "\\+CSQ: \\d+,\\d+" << QByteArray()
                                          << QByteArrayList{"xx+CS", "Q: 2", "3,", "99\r\n"} << true;
        // The six bytes are cut after the second and after the fifth, inside both characters, so
        // an unfinished character must be kept from one hand-off to the next.
        QTest::newRow("split character") << "好了" << QByteArray() << QByteArrayList{"\xE5\xA5", "\xBD\xE4\xBA", "\x86"}
                                         << true;
        // The zero byte is dropped before matching, so O, zero, K reads as OK. The length 2 is
        // needed because the literal begins with that zero.
        QTest::newRow("zero bytes shown as nothing") << "OK" << QByteArray() << QByteArrayList{"O", QByteArray("\0K", 2)}
                                                     << true;
        QTest::newRow("already there") << "OK" << QByteArray("OK") << QByteArrayList{"\r\n"} << false;
        // The O came during the wait before, so the K alone is no match: earlier bytes do not
        // count even as the first half.
        QTest::newRow("half there") << "OK" << QByteArray("O") << QByteArrayList{"K"} << false;
        QTest::newRow("other reply") << "OK" << QByteArray() << QByteArrayList{"ERROR\r\n"} << false;
    }
    void waitFor()
    {
        QFETCH(QString, pattern);
        QFETCH(QByteArray, before);
        QFETCH(QByteArrayList, after);
        QFETCH(bool, matches);
        Command command = Parse(R"({"name": "a", "steps": [{"text": "A"}, {"wait_ms": 50}, {"wait_for": "x", "timeout_ms": 1000},
                                    {"text": "B"}]})");
        // Put in after parsing, which spares escaping the backslashes of an expression for JSON;
        // index 2 is the wait_for step.
        command.steps[2].text = pattern;
        QVERIFY(m_runner->Start(command, {}));
        // The text of step 0 went out inside Start(), so the bytes fed next fall into the 50 ms
        // wait.
        QCOMPARE(m_runner->StepIndex(), 1);
        Feed(before);
        // The remaining bytes may be fed only once the wait_for step has begun, or they would
        // count as earlier ones.
        QTRY_COMPARE(m_runner->StepIndex(), 2);
        for (const QByteArray &bytes : after)
            Feed(bytes);
        QTRY_VERIFY(m_end);
        QCOMPARE(*m_end, matches ? End::Done : End::TimedOut);
        // A match runs on through B to 4, the number of steps; a timeout ends at 2, the wait_for
        // itself, and B is not sent.
        QCOMPARE(m_endStep, matches ? 4 : 2);
        QCOMPARE(SentBytes(), matches ? QByteArrayList({"A", "B"}) : QByteArrayList({"A"}));
    }

    // Two waits in a row share a hand-off: what followed the first match is
    // the second one's.
    void waitsInARow()
    {
        QVERIFY(m_runner->Start(Parse(R"({"name": "a", "steps": [{"wait_for": "OK"}, {"wait_for": "READY"}, {"text": "go"}]})"), {}));
        // OK ends step 0, and the REA after it is kept for step 1, where the DY of the next
        // hand-off completes READY.
        Feed("OK\r\nREA");
        QCOMPARE(m_runner->StepIndex(), 1);
        Feed("DY\r\n");
        QVERIFY(m_end);
        QCOMPARE(SentBytes(), QByteArrayList{"go"});
        // Called by hand for a new runner and empty records; m_end would otherwise still be set
        // from the first half.
        init();
        QVERIFY(m_runner->Start(Parse(R"({"name": "a", "steps": [{"wait_for": "OK"}, {"wait_for": "READY"}, {"text": "go"}]})"), {}));
        Feed("OK\r\nREADY\r\n");
        QVERIFY(m_end);
        QCOMPARE(SentBytes(), QByteArrayList{"go"});
    }

    // A second start is refused while one runs; a stop ends it where it is.
    void secondStartAndStop()
    {
        // The timeout of a minute is far longer than the test takes, so it is Stop() that ends the
        // sequence.
        const Command waiting = Parse(R"({"name": "a", "steps": [{"text": "A"}, {"wait_for": "OK", "timeout_ms": 60000}, {"text": "B"}]})");
        QVERIFY(m_runner->Start(waiting, {}));
        QVERIFY(!m_runner->Start(Parse(R"({"name": "b", "text": "X"})"), {}));
        QVERIFY(m_runner->IsRunning());
        m_runner->Stop();
        QVERIFY(!m_runner->IsRunning());
        QCOMPARE(*m_end, End::Stopped);
        QCOMPARE(m_endStep, 1);
        // These bytes would have met the wait; after the stop they must not bring B out.
        Feed("OK");
        QCOMPARE(SentBytes(), QByteArrayList{"A"});
        QVERIFY(m_runner->Start(Parse(R"({"name": "b", "text": "X"})"), {}));
        QCOMPARE(SentBytes(), QByteArrayList({"A", "X"}));
    }

    // A send that cannot go out (the port closed) ends the sequence there;
    // so do hex digits that are no bytes.
    void failures()
    {
        m_accept = false;
        // The short wait makes the refused send step 1, so the reported index cannot be mistaken
        // for a default of 0.
        QVERIFY(m_runner->Start(Parse(R"({"name": "a", "steps": [{"wait_ms": 1}, {"text": "A"}, {"text": "B"}]})"), {}));
        QTRY_VERIFY(m_end);
        QCOMPARE(*m_end, End::NotSent);
        QCOMPARE(m_endStep, 1);
        m_accept = true;
        m_end.reset();
        // Start() answers true although the sequence fails inside it: A goes out, then the encoder
        // refuses the three digits. Finished has already arrived when Start() returns.
        QVERIFY(m_runner->Start(Parse(R"({"name": "a", "steps": [{"text": "A"}, {"hex": "414"}]})"), {}));
        QCOMPARE(*m_end, End::BadStep);
        QCOMPARE(m_endStep, 1);
        QCOMPARE(SentBytes(), QByteArrayList{"A"});
    }

    // Pacing: each character alone, the delay after it; after a line end
    // the longer line delay. The command's own pacing wins over the default.
    void pacing_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<Pacing>("byDefault");
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QList<int>>("gaps"); // at least, before each piece after the first
        // The pair is the delay after a character and the delay after a line end: A and B are each
        // followed by 20 ms, and \r\n goes out as one piece that holds C back for 60.
        QTest::newRow("default") << Bytes(R"({"name": "a", "text": "AB\r\nC"})") << Pacing{20, 60}
                                 << QByteArrayList{"A", "B", "\r\n", "C"} << QList<int>{20, 20, 60};
        // The default has a character delay of 0, so the gap after A can come only from the
        // command's own 30.
        QTest::newRow("own") << Bytes(R"({"name": "a", "text": "A\rB", "char_delay_ms": 30})") << Pacing{0, 200}
                             << QByteArrayList{"A", "\r", "B"} << QList<int>{30, 30};
        // Hex is paced byte by byte but text by character, so the three bytes of the wide one stay
        // together. The delay also holds across steps, between 02 and the text.
        QTest::newRow("hex and a wide character") << Bytes(R"({"name": "a", "steps": [{"hex": "01 02"}, {"text": "好"}]})")
                                                  << Pacing{25, 0} << QByteArrayList{"\x01", "\x02", "\xE5\xA5\xBD"}
                                                  << QList<int>{25, 25};
        // A delay of 0 in the command counts as a choice: it switches off both default delays and
        // the text goes out whole.
        QTest::newRow("none") << Bytes(R"({"name": "a", "text": "AB\r\nC", "char_delay_ms": 0})") << Pacing{50, 50}
                              << QByteArrayList{"AB\r\nC"} << QList<int>{};
    }
    void pacing()
    {
        QFETCH(QByteArray, command);
        QFETCH(Pacing, byDefault);
        QFETCH(QByteArrayList, pieces);
        QFETCH(QList<int>, gaps);
        QVERIFY(m_runner->Start(Parse(command), byDefault));
        QTRY_VERIFY(m_end);
        QCOMPARE(SentBytes(), pieces);
        // gaps[i] lies between piece i and piece i + 1. Only the lower bound is checked, since a
        // busy machine may run timers late.
        for (qsizetype i = 0; i < gaps.size(); ++i)
            QVERIFY2(m_sent[std::size_t(i + 1)].atMs - m_sent[std::size_t(i)].atMs >= gaps[i], qPrintable(QString::number(i)));
    }

    // With a port that keeps the time, the unpaced send after a wait is
    // handed over when the wait begins, due when it ends, and counts as sent
    // when its step comes; each wait counts from when the step before it was
    // due. Refused, or where nothing fits, steps are sent as ever.
    void handedAhead_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QByteArrayList>("handed");
        QTest::addColumn<QByteArrayList>("sent"); // through the sink
        const QByteArray chain = R"({"name": "a", "steps": [{"text": "A"}, {"wait_ms": 30}, {"hex": "42"},
                                     {"wait_ms": 40}, {"text": "C"}]})";
        // A has no wait before it and goes through the sink; B and C each follow a wait and are
        // handed over instead.
        QTest::newRow("chain") << chain << true << QByteArrayList{"B", "C"} << QByteArrayList{"A"};
        QTest::newRow("refused") << chain << false << QByteArrayList{} << QByteArrayList{"A", "B", "C"};
        // Neither wait leads to a hand-over: AB is paced and goes as two pieces, and after the
        // second wait comes a wait_for. That one ends by its 1 ms timeout, which will do, as the
        // test does not ask how the sequence ended.
        QTest::newRow("paced or no send next")
            << Bytes(R"({"name": "a", "char_delay_ms": 5, "steps": [{"wait_ms": 20}, {"text": "AB"},
                        {"wait_ms": 20}, {"wait_for": "x", "timeout_ms": 1}]})")
            << true << QByteArrayList{} << QByteArrayList{"A", "B"};
    }
    void handedAhead()
    {
        using Clock = SequenceRunner::Clock;
        QFETCH(QByteArray, command);
        QFETCH(bool, accept);
        QFETCH(QByteArrayList, handed);
        QFETCH(QByteArrayList, sent);
        struct Handed {
            QByteArray bytes;
            Clock::time_point at, due;
        };
        std::vector<Handed> handOvers;
        QByteArrayList came;
        std::vector<Clock::time_point> cameAt;
        // The three calls are the hand-over with its due time, which may refuse, the notice that
        // the handed bytes' step has come, and the taking back, which must not happen when a
        // sequence runs to its end.
        m_runner->SetAhead({[&](const QByteArray &bytes, Clock::time_point due) {
                                if (accept)
                                    handOvers.push_back({bytes, Clock::now(), due});
                                return accept;
                            },
                            [&](const QByteArray &bytes) {
                                came << bytes;
                                cameAt.push_back(Clock::now());
                                return true;
                            },
                            [] { QFAIL("nothing to take back"); }});
        QVERIFY(m_runner->Start(Parse(command), {}));
        QTRY_VERIFY(m_end);
        QCOMPARE(SentBytes(), sent);
        QCOMPARE(came, handed);
        QCOMPARE(qsizetype(handOvers.size()), handed.size());
        for (std::size_t i = 0; i < handOvers.size(); ++i) {
            QCOMPARE(handOvers[i].bytes, handed[qsizetype(i)]);
            // Handed over before the due time, but not counted as sent until it has come.
            QVERIFY(handOvers[i].at < handOvers[i].due);
            QVERIFY(cameAt[i] >= handOvers[i].due);
        }
        // Exactly the second wait, however late the timers fired, because due times are reckoned
        // from each other and not from the clock at the hand-over.
        if (handOvers.size() == 2)
            QCOMPARE(handOvers[1].due - handOvers[0].due, std::chrono::milliseconds(40));
    }

    // A stop, or a step's end, before the handed bytes' step takes them back.
    void handedAheadTakenBack()
    {
        int takenBack = 0;
        QByteArrayList came;
        m_runner->SetAhead({[](const QByteArray &, SequenceRunner::Clock::time_point) { return true; },
                            [&](const QByteArray &bytes) {
                                came << bytes;
                                return true;
                            },
                            [&] { ++takenBack; }});
        // B is handed over when the long wait begins, inside Start(), so it is still pending when
        // Stop() is called.
        QVERIFY(m_runner->Start(Parse(R"({"name": "a", "steps": [{"text": "A"}, {"wait_ms": 60000}, {"text": "B"}]})"), {}));
        QCOMPARE(m_runner->StepIndex(), 1);
        m_runner->Stop();
        // Taken back once, and B reaches neither the notice nor the sink.
        QCOMPARE(takenBack, 1);
        QVERIFY(came.isEmpty());
        QCOMPARE(SentBytes(), QByteArrayList{"A"});
    }
};

QTEST_GUILESS_MAIN(TestSequenceRunner)
#include "tst_sequencerunner.moc"
