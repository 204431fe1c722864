// The receive display's logic on its own, with a fixed-pitch layout: the
// bytes of a hand-off taken together must leave exactly what they leave when
// appended one by one (the reference below follows the handler byte by byte).
#include "ByteDecoder.h"
#include "ReadTimes.h"
#include "ReceiveLog.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Every character one column wide; a line holds `columns`; breaks after
// spaces, which hang past the edge; a longer word breaks anywhere.
class FixedPitch : public CLineMeasure {
public:
    int columns = 40;
    bool pairsKnown = true;

    std::vector<int> LineStarts(QStringView text) override
    {
        std::vector<int> starts{0};
        int lineStart = 0;
        int lastBreak = -1;
        for (int i = 0; i < int(text.size()); ++i) {
            if (text[i] == u' ') {
                lastBreak = i + 1;
                continue;
            }
            if (i - lineStart >= columns) {
                lineStart = lastBreak > lineStart ? lastBreak : i;
                starts.push_back(lineStart);
                lastBreak = -1;
                while (i - lineStart >= columns) {
                    lineStart += columns;
                    starts.push_back(lineStart);
                }
            }
        }
        return starts;
    }
    bool SurelyOneLine(QStringView text) override { return text.size() <= columns && !text.contains(u' '); }
    int HexPairsPerLine() override { return pairsKnown ? (columns + 1) / 3 : 0; }
};

// The handler's steps, one byte at a time, on a plain string.
class Reference {
public:
    Reference(CLineMeasure &measure) : m_measure(measure) {}

    QString area;
    QByteArray received;

    int Lines()
    {
        // Blocks before the last stay as they are while bytes are appended.
        const qsizetype lastStart = area.lastIndexOf(u'\n') + 1;
        if (lastStart != m_lastStart) {
            m_linesBefore = 0;
            if (lastStart > 0) {
                for (const QStringView block : QStringView(area).left(lastStart - 1).split(u'\n'))
                    m_linesBefore += int(m_measure.LineStarts(block).size());
            }
            m_lastStart = lastStart;
        }
        return m_linesBefore + int(m_measure.LineStarts(QStringView(area).mid(lastStart)).size());
    }

    void Receive(std::uint8_t byte, bool hex, bool autoClear, bool stamps = false, qint64 ms = 0)
    {
        QChar chars[CByteDecoder::kMaxChars];
        const bool pending = m_decoder.Pending();
        const int count = hex || byte == 0 ? 0 : m_decoder.Feed(byte, chars);
        // A CR and the LF right after it (zero bytes, which show nothing, in
        // between) are one break: the limits are looked at once it has ended.
        // Nor are a character's bytes after its first, nor the byte that
        // breaks an unfinished one off.
        const bool held = !hex && ((m_crLast && (byte == 0 || (count == 1 && chars[0] == u'\n'))) || pending);
        if (!held && autoClear && Lines() > 25) {
            area.clear();
            received.clear();
            m_lastStart = -1;
        }
        if (!held && Lines() > 400) {
            m_lastStart = -1;
            received = CReceiveLog::kWarning;
            area = QString::fromLatin1(received).replace(QLatin1String("\r\n"), QLatin1String("\n"));
        }
        // With stamps, a line of the area begins with the time its first byte came.
        const bool lineStart = area.isEmpty() || area.endsWith(u'\n');
        const auto stamp = [&] {
            const QString text = CReceiveLog::StampText(ms);
            area += text;
            received += text.toLatin1();
        };
        const bool burst = !m_hexStamped || ms - m_lastMs >= 20;
        m_hexStamped = hex && stamps;
        m_lastMs = ms;
        if (hex && stamps && (burst || lineStart)) {
            if (!lineStart) {
                area += u'\n';
                received += "\r\n";
            }
            stamp();
        } else if (!hex && stamps && lineStart && !held) {
            stamp();
        }
        if (hex) {
            m_decoder.Reset();
            m_crLast = false;
            const QByteArray pair = QByteArray::number(byte, 16).toUpper().rightJustified(2, '0') + ' ';
            area += QString::fromLatin1(pair);
            received += pair;
            return;
        }
        if (byte == 0)
            return;
        received += char(byte);
        for (const QChar c : QStringView(chars, count)) {
            if (c == u'\n' && m_crLast) {
                m_crLast = false;
                continue;
            }
            m_crLast = c == u'\r';
            area += (c == u'\r') ? QChar(u'\n') : c;
        }
    }

private:
    CLineMeasure &m_measure;
    CByteDecoder m_decoder{"UTF-8"};
    qsizetype m_lastStart = -1;
    int m_linesBefore = 0;
    bool m_crLast = false;
    bool m_hexStamped = false;
    qint64 m_lastMs = 0;
};

// Bytes as a span for the log.
std::span<const std::uint8_t> Bytes(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

// What the area shows once rewritten from `received`: decoded, and a CR, an
// LF or a CR LF pair one break each.
QString ShownFrom(const QByteArray &received)
{
    CByteDecoder decoder("UTF-8");
    QString shown;
    bool crLast = false;
    for (const char byte : received) {
        QChar chars[CByteDecoder::kMaxChars];
        const int count = decoder.Feed(std::uint8_t(byte), chars);
        for (const QChar c : QStringView(chars, count)) {
            if (c != u'\n' || !crLast)
                shown += c == u'\r' ? QChar(u'\n') : c;
            crLast = c == u'\r';
        }
    }
    return shown;
}

// What the window does with an update: the area and the received text.
void Apply(const CReceiveLog::Update &update, QString *area, QByteArray *received)
{
    if (update.reset) {
        *received = update.resetTo;
        *area = QString::fromLatin1(update.resetTo).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    *area += update.append;
    *received += update.received;
}

enum class Data { Random, Words, Lines, Utf8, ShortLines };

QByteArray MakeData(Data kind, int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray data;
    static const QByteArray words[] = {"a", "bc", "def ", "ghij", " ", "klmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "\r\n", "\n", "\r", "xy "};
    static const QByteArray utf8[] = {"中", "文", "\xF0\x9F\x98\x80", "A", " ", "\xFF", "\xE4\xB8", "\r\n", "\0", "\xEF\xBB\xBF"};
    while (data.size() < size) {
        switch (kind) {
        case Data::Random:
            data.append(char(random.bounded(256)));
            break;
        case Data::Words:
            data.append(words[random.bounded(int(std::size(words)))]);
            break;
        case Data::Lines:
            data.append(QByteArray(random.bounded(90), 'x') + "\r\n");
            break;
        case Data::ShortLines:
            data.append("x\r\n");
            break;
        case Data::Utf8: {
            const QByteArray &piece = utf8[random.bounded(int(std::size(utf8)))];
            data.append(piece.isEmpty() ? QByteArray(1, '\0') : piece);
            break;
        }
        }
    }
    data.truncate(size);
    return data;
}

} // namespace

Q_DECLARE_METATYPE(Data)

class TestReceiveLog : public QObject {
    Q_OBJECT

private slots:
    void formats_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("received");
        QTest::newRow("text A B zero") << false << QByteArray("AB\0", 3) << QStringLiteral("AB") << QByteArray("AB");
        QTest::newRow("hex A B zero") << true << QByteArray("AB\0", 3) << QStringLiteral("41 42 00 ")
                                      << QByteArray("41 42 00 ");
        QTest::newRow("hex 0A FF") << true << QByteArray("\n\xff") << QStringLiteral("0A FF ") << QByteArray("0A FF ");
        QTest::newRow("text Chinese") << false << QByteArray("中文") << QStringLiteral("中文") << QByteArray("中文");
        QTest::newRow("text invalid bytes kept") << false << QByteArray("\xff" "A\xe4\xb8" "B")
                                                 << QStringLiteral("\uFFFDA\uFFFDB") << QByteArray("\xff" "A\xe4\xb8" "B");
        QTest::newRow("text byte order mark") << false << QByteArray("\xEF\xBB\xBFx") << QStringLiteral("\uFEFFx")
                                              << QByteArray("\xEF\xBB\xBFx");
        QTest::newRow("text line ends") << false << QByteArray("a\r\nb\nc\rd\n\re") << QStringLiteral("a\nb\nc\nd\n\ne")
                                        << QByteArray("a\r\nb\nc\rd\n\re");
    }
    void formats()
    {
        QFETCH(bool, hex);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(QByteArray, received);
        FixedPitch measure;
        CReceiveLog log(measure, "UTF-8");
        const auto span = std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
        const CReceiveLog::Update update = log.Receive(span, hex, true);
        QVERIFY(!update.reset);
        QCOMPARE(update.append, shown);
        QCOMPARE(update.received, received);
    }

    // A character arriving in pieces shows whole once its last byte is in.
    void characterInPieces_data()
    {
        QTest::addColumn<QByteArrayList>("handoffs");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("byte by byte") << QByteArrayList{"\xE4", "\xB8", "\xAD"} << QStringList{"", "", "中"};
        QTest::newRow("two and one") << QByteArrayList{"A\xE4\xB8", "\xAD" "B"} << QStringList{"A", "中B"};
        QTest::newRow("emoji split") << QByteArrayList{"\xF0\x9F", "\x98\x80"} << QStringList{"", "\U0001F600"};
        QTest::newRow("cut short") << QByteArrayList{"\xE4\xB8", "A"} << QStringList{"", "\uFFFDA"};
        QTest::newRow("CR then LF") << QByteArrayList{"a\r", "\nb"} << QStringList{"a\n", "b"};
    }
    void characterInPieces()
    {
        QFETCH(QByteArrayList, handoffs);
        QFETCH(QStringList, shown);
        FixedPitch measure;
        CReceiveLog log(measure, "UTF-8");
        for (int i = 0; i < handoffs.size(); ++i) {
            const QByteArray &bytes = handoffs[i];
            const auto update = log.Receive(
                std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())), false,
                true);
            QCOMPARE(update.append, shown[i]);
            QCOMPARE(update.received, bytes);
        }
    }

    // The stamp's form: local time, milliseconds with three digits.
    void stampText()
    {
        const QDateTime at(QDate(2026, 3, 7), QTime(14, 5, 9, 7));
        QCOMPARE(CReceiveLog::StampText(at.toMSecsSinceEpoch()), QStringLiteral("[14:05:09.007] "));
    }

    // Each line gets one stamp, with the time its first byte came; a line ends
    // at LF, at CR LF (split or not) or at a lone CR. Hand-offs are split at
    // '|'; each is dated by the clock, which says 1000 + its index.
    void stampedLines_data()
    {
        QTest::addColumn<QByteArray>("handoffs");
        QTest::addColumn<QStringList>("expected"); // the area's lines, stamp times as [N]
        QTest::newRow("LF") << QByteArray("ab\ncd\n") << QStringList{"[0]ab", "[0]cd", ""};
        QTest::newRow("CR LF") << QByteArray("ab\r\ncd") << QStringList{"[0]ab", "[0]cd"};
        QTest::newRow("lone CR") << QByteArray("ab\rcd\r") << QStringList{"[0]ab", "[0]cd", ""};
        QTest::newRow("CR LF split") << QByteArray("ab\r|\ncd") << QStringList{"[0]ab", "[1]cd"};
        QTest::newRow("CR, zero, LF") << QByteArray("ab\r|\0|\ncd", 9) << QStringList{"[0]ab", "[2]cd"};
        QTest::newRow("line split") << QByteArray("a|b|c\nd") << QStringList{"[0]abc", "[2]d"};
        QTest::newRow("empty lines") << QByteArray("\n|\n") << QStringList{"[0]", "[1]", ""};
        QTest::newRow("character split") << QByteArray("x\n\xE4|\xB8\xAD") << QStringList{"[0]x", "[0]中"};
    }
    void stampedLines()
    {
        QFETCH(QByteArray, handoffs);
        QFETCH(QStringList, expected);
        FixedPitch measure;
        measure.columns = 200;
        qint64 now = 0;
        const qint64 base = QDateTime(QDate(2026, 12, 16), QTime(9, 0)).toMSecsSinceEpoch();
        CReceiveLog log(measure, "UTF-8", [&] { return base + now; });
        QString area;
        QByteArray received;
        for (const QByteArray &handoff : handoffs.split('|')) {
            Apply(log.Receive(Bytes(handoff), false, true, true), &area, &received);
            ++now;
        }
        QString shown = expected.join(u'\n');
        for (int i = 0; i < 3; ++i)
            shown.replace(QStringLiteral("[%1]").arg(i), CReceiveLog::StampText(base + i));
        QCOMPARE(area, shown);
        // A save writes what the area shows.
        QCOMPARE(ShownFrom(received), area);
    }

    // The time is the one the bytes were read at, not the clock's.
    void stampsTakeReadTimes()
    {
        FixedPitch measure;
        CReceiveLog log(measure, "UTF-8", [] { return qint64(0); });
        const qint64 t = QDateTime(QDate(2026, 12, 16), QTime(9, 0)).toMSecsSinceEpoch();
        const ReadTime reads[] = {{3, t}, {6, t + 5}};
        const auto update = log.Receive(Bytes("a\nb\ncd"), false, true, true, reads);
        QCOMPARE(update.append, CReceiveLog::StampText(t) + "a\n" + CReceiveLog::StampText(t) + "b\n"
                                    + CReceiveLog::StampText(t + 5) + "cd");
    }

    // Hex: a gap of 20 ms or more starts a new line with a stamp; less does not.
    void stampedBursts_data()
    {
        QTest::addColumn<QList<int>>("gaps"); // before each byte after the first, in ms
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one burst") << QList<int>{0, 19, 19, 1} << QStringList{"[0]41 42 43 44 "};
        QTest::newRow("20 ms splits") << QList<int>{0, 20, 5} << QStringList{"[0]41 ", "[20]42 43 "};
        QTest::newRow("each alone") << QList<int>{0, 25, 40} << QStringList{"[0]41 ", "[25]42 ", "[65]43 "};
    }
    void stampedBursts()
    {
        QFETCH(QList<int>, gaps);
        QFETCH(QStringList, expected);
        FixedPitch measure;
        measure.columns = 200;
        const qint64 base = QDateTime(QDate(2026, 12, 16), QTime(9, 0)).toMSecsSinceEpoch();
        qint64 now = base;
        CReceiveLog log(measure, "UTF-8", [&] { return now; });
        QString area;
        QByteArray received;
        for (int i = 0; i < gaps.size(); ++i) {
            now += gaps[i];
            const std::uint8_t byte = std::uint8_t('A' + i);
            Apply(log.Receive(std::span(&byte, 1), true, true, true), &area, &received);
        }
        QString shown = expected.join(u'\n');
        for (const int ms : {0, 20, 25, 65})
            shown.replace(QStringLiteral("[%1]").arg(ms), CReceiveLog::StampText(base + ms));
        QCOMPARE(area, shown);
        // Saved with the program's line ends.
        QCOMPARE(received, shown.toLatin1().replace("\n", "\r\n"));
    }

    // Hand-offs of any size against the byte-by-byte reference, checked after
    // every hand-off: the area, the received text and the line count.
    void matchesByteByByte_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("autoClear");
        QTest::addColumn<Data>("data");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("pairsKnown");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("stamps");
        for (const int handoff : {1, 7, 100, 4099, 70000}) {
            const QByteArray h = " / " + QByteArray::number(handoff);
            // Stamps count as text: the limits still pass at the same byte as
            // byte by byte.
            QTest::newRow("stamped hex auto-clear" + h) << true << true << Data::Random << handoff << true << 40 << true;
            QTest::newRow("stamped hex 400 lines" + h) << true << false << Data::Random << handoff << true << 31 << true;
            QTest::newRow("stamped text auto-clear, words" + h) << false << true << Data::Words << handoff << true << 40 << true;
            QTest::newRow("stamped text 400 lines, long lines" + h) << false << false << Data::Lines << handoff << true << 40 << true;
            QTest::newRow("stamped text auto-clear, CR LF" + h) << false << true << Data::ShortLines << handoff << true << 40 << true;
            QTest::newRow("stamped text 400 lines, random" + h) << false << false << Data::Random << handoff << true << 40 << true;
            QTest::newRow("stamped text auto-clear, UTF-8" + h) << false << true << Data::Utf8 << handoff << true << 23 << true;
            QTest::newRow("hex auto-clear" + h) << true << true << Data::Random << handoff << true << 40 << false;
            QTest::newRow("hex auto-clear, pairs laid out" + h) << true << true << Data::Random << handoff << false << 40 << false;
            QTest::newRow("hex 400 lines" + h) << true << false << Data::Random << handoff << true << 40 << false;
            QTest::newRow("hex 400 lines, pairs laid out" + h) << true << false << Data::Random << handoff << false << 31 << false;
            QTest::newRow("text auto-clear, words" + h) << false << true << Data::Words << handoff << true << 40 << false;
            QTest::newRow("text 400 lines, words" + h) << false << false << Data::Words << handoff << true << 40 << false;
            QTest::newRow("text 400 lines, long lines" + h) << false << false << Data::Lines << handoff << true << 40 << false;
            QTest::newRow("text auto-clear, long lines" + h) << false << true << Data::Lines << handoff << true << 40 << false;
            QTest::newRow("text auto-clear, CR LF" + h) << false << true << Data::ShortLines << handoff << true << 40 << false;
            QTest::newRow("text 400 lines, CR LF" + h) << false << false << Data::ShortLines << handoff << true << 40 << false;
            QTest::newRow("text auto-clear, random" + h) << false << true << Data::Random << handoff << true << 40 << false;
            QTest::newRow("text 400 lines, random" + h) << false << false << Data::Random << handoff << true << 40 << false;
            QTest::newRow("text 400 lines, UTF-8" + h) << false << false << Data::Utf8 << handoff << true << 23 << false;
            QTest::newRow("text auto-clear, UTF-8" + h) << false << true << Data::Utf8 << handoff << true << 23 << false;
        }
    }
    void matchesByteByByte()
    {
        QFETCH(bool, hex);
        QFETCH(bool, autoClear);
        QFETCH(Data, data);
        QFETCH(int, size);
        QFETCH(bool, pairsKnown);
        QFETCH(int, columns);
        QFETCH(bool, stamps);
        FixedPitch measure;
        measure.columns = columns;
        measure.pairsKnown = pairsKnown;
        const QByteArray bytes = MakeData(data, 30000, 7);
        const std::vector<qint64> times = MakeTimes(bytes.size(), 11);
        CReceiveLog log(measure, "UTF-8");
        Reference reference(measure);
        QString area;
        QByteArray received;
        int resets = 0;
        for (qsizetype at = 0; at < bytes.size(); at += size) {
            const QByteArray handoff = bytes.mid(at, size);
            for (qsizetype i = 0; i < handoff.size(); ++i)
                reference.Receive(std::uint8_t(handoff[i]), hex, autoClear, stamps, times[std::size_t(at + i)]);
            const auto update =
                log.Receive(Bytes(handoff), hex, autoClear, stamps, ReadTimes(times, at, handoff.size()));
            resets += update.reset;
            Apply(update, &area, &received);
            QCOMPARE(area, reference.area);
            QCOMPARE(received, reference.received);
            if (!hex)
                QCOMPARE(ShownFrom(received), area);
            QCOMPARE(log.Lines(), reference.Lines());
        }
        // The limits were really passed.
        QVERIFY(resets > 0 || size > 4099);
        QVERIFY(reference.Lines() <= (autoClear ? 26 : 401));
    }

    // The area written afresh between a CR and its LF: still ending with the
    // CR's break (rewritten from the received text), the LF closes it; emptied,
    // the LF is a break of its own, as the received text then has it.
    void areaRewrittenBetweenCrAndLf_data()
    {
        QTest::addColumn<QString>("rewritten");
        QTest::addColumn<QString>("shown");
        QTest::newRow("rewritten from the received text") << QStringLiteral("a\n") << QString();
        QTest::newRow("emptied") << QString() << QStringLiteral("\n");
    }
    void areaRewrittenBetweenCrAndLf()
    {
        QFETCH(QString, rewritten);
        QFETCH(QString, shown);
        FixedPitch measure;
        CReceiveLog log(measure, "UTF-8");
        const std::uint8_t cr[] = {'a', '\r'};
        QCOMPARE(log.Receive(cr, false, true).append, QStringLiteral("a\n"));
        log.SetArea(rewritten);
        const std::uint8_t lf = '\n';
        QCOMPARE(log.Receive(std::span(&lf, 1), false, true).append, shown);
        QCOMPARE(log.Lines(), int((rewritten + shown).count(u'\n')) + 1);
    }

    // Text already in the area (typed, or left over) counts towards the limits.
    void areaTextCounts()
    {
        FixedPitch measure;
        CReceiveLog log(measure, "UTF-8");
        QString typed;
        for (int i = 0; i < 25; ++i)
            typed += QStringLiteral("line\n");
        log.SetArea(typed);
        QCOMPARE(log.Lines(), 26);
        const std::uint8_t byte = 'A';
        const auto update = log.Receive(std::span(&byte, 1), true, true);
        QVERIFY(update.reset);
        QCOMPARE(update.resetTo, QByteArray());
        QCOMPARE(update.append, QStringLiteral("41 "));
        QCOMPARE(log.Lines(), 1);
    }
};

QTEST_MAIN(TestReceiveLog)
#include "tst_receivelog.moc"
