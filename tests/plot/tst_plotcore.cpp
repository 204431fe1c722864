// The plot's core: lines of numbers into samples, the store's limit, the
// decimation that keeps every spike, and an export that gives back exactly
// the samples.
#include "plot/CsvExport.h"
#include "plot/Decimate.h"
#include "plot/LineParser.h"
#include "plot/PlotFeed.h"
#include "plot/SampleStore.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTest>

#include <charconv>
#include <cmath>

using namespace plot;

namespace {

// "key=value key=value" for what a line gave, to compare as text.
QString Describe(std::span<const LineValue> values)
{
    // Numbers are written in the shortest form that reads back as the same double, so comparing
    // the texts compares the values exactly: 4e-2 becomes 0.04.
    QStringList parts;
    for (const LineValue &value : values)
        parts << QString::fromUtf8(value.key.data(), static_cast<qsizetype>(value.key.size())) + '='
                     + QString::number(value.value, 'g', QLocale::FloatingPointShortest);
    return parts.join(' ');
}

// A view, not a copy: the QByteArray must outlive its use. A temporary passed in a call, as in
// Bytes(line + "\n"), lives until that whole statement ends, which is long enough.
std::span<const std::uint8_t> Bytes(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// Every line the parser completes, fed in the given pieces.
QStringList Lines(LineParser *parser, const QList<QByteArray> &pieces)
{
    // One parser takes all the pieces, so a line begun in one can end in the next. The values
    // become text inside the callback, and no span is held after it returns.
    QStringList lines;
    for (const QByteArray &piece : pieces)
        parser->Feed(Bytes(piece), [&](std::span<const LineValue> values) { lines << Describe(values); });
    return lines;
}

} // namespace

class tst_PlotCore : public QObject {
    Q_OBJECT

private slots:
    // What one line gives: bare numbers by place, names by name, and where
    // the reading stops.
    void parseLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("values");
        QTest::newRow("commas") << QByteArray("12.5,-3,4e-2") << "1=12.5 2=-3 3=0.04";
        QTest::newRow("blanks and tabs") << QByteArray("  1 \t2   3 ") << "1=1 2=2 3=3";
        // The empty field between two semicolons takes no number: the 3 is the third value, not
        // the fourth.
        QTest::newRow("semicolons") << QByteArray("1;2;;3") << "1=1 2=2 3=3";
        QTest::newRow("signs and exponents") << QByteArray("+7 -0.5 1E3 2.5e+2 .5 5.") << "1=7 2=-0.5 3=1000 4=250 5=0.5 6=5";
        QTest::newRow("names with colon") << QByteArray("temp:23.6 hum:43.9") << "temp=23.6 hum=43.9";
        QTest::newRow("names with equals, commas") << QByteArray("a=1,b=-2") << "a=1 b=-2";
        QTest::newRow("blank after the colon") << QByteArray("temp: 23.6") << "temp=23.6";
        // Bare numbers are counted apart from the named ones, so the 6 is channel 2 although it is
        // the third value on the line.
        QTest::newRow("names and bare numbers") << QByteArray("5 x:1 6") << "1=5 x=1 2=6";
        // The number before the bad one is kept. Nothing after it is read, so the 3 does not slip
        // into channel 2 and get plotted as another series.
        QTest::newRow("malformed number ends the line") << QByteArray("1,2x,3") << "1=1";
        QTest::newRow("junk after numbers") << QByteArray("1 2 ok 3") << "1=1 2=2";
        QTest::newRow("no number") << QByteArray("hello world") << "";
        QTest::newRow("lone sign") << QByteArray("- 1") << "";
        QTest::newRow("double sign") << QByteArray("+-3") << "";
        QTest::newRow("not finite") << QByteArray("inf nan") << "";
        // Beyond the range of a double. The value is dropped instead of being kept as infinity.
        QTest::newRow("1e999 overflows") << QByteArray("1e999") << "";
        QTest::newRow("hex is no number") << QByteArray("0x10") << "";
        QTest::newRow("empty name") << QByteArray(":5") << "";
        // The name does not reach across the comma for its value, and the 2 is not taken as a bare
        // number either: reading stops there.
        QTest::newRow("name without value") << QByteArray("temp: ,2") << "";
        QTest::newRow("UTF-8 name") << QByteArray("温度:21.5") << "温度=21.5";
        QByteArray many;
        QStringList expected;
        for (int i = 1; i <= 20; ++i) {
            many += QByteArray::number(i) + ' ';
            // All 20 numbers go into the line, but only the first kMaxChannels are expected back.
            // The rest are dropped without losing those before them.
            if (i <= kMaxChannels)
                expected << QStringLiteral("%1=%1").arg(i);
        }
        QTest::newRow("past 16 values") << many << expected.join(' ');
    }
    void parseLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, values);
        LineParser parser;
        QCOMPARE(Describe(parser.ParseLine(std::string_view(line.constData(), static_cast<std::size_t>(line.size())))),
                 values);
    }

    // Line ends of every kind, also cut between pieces; lines without a
    // number counted, empty ones not.
    void lineEnds_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("skipped");
        const QStringList three{"1=1", "1=2", "1=3"};
        QTest::newRow("LF") << QList<QByteArray>{"1\n2\n3\n"} << three << 0;
        QTest::newRow("CR") << QList<QByteArray>{"1\r2\r3\r"} << three << 0;
        QTest::newRow("CR LF") << QList<QByteArray>{"1\r\n2\r\n3\r\n"} << three << 0;
        // A CR completes its line at once, without waiting to see whether an LF follows. The LF
        // that opens the next piece then belongs to that line end and adds neither a line nor a
        // skipped one.
        QTest::newRow("CR LF split") << QList<QByteArray>{"1\r", "\n2\r", "\n3\r", "\n"} << three << 0;
        // The pieces join to 12.5e1, which is 125. A cut may fall inside the digits, after the
        // point or after the exponent's e.
        QTest::newRow("number split") << QList<QByteArray>{"1", "2.", "5e", "1\n"} << QStringList{"1=125"} << 0;
        QTest::newRow("unfinished line waits") << QList<QByteArray>{"1\n2"} << QStringList{"1=1"} << 0;
        QTest::newRow("junk lines counted") << QList<QByteArray>{"boot\r\n1\r\nready\r\n"} << QStringList{"1=1"} << 2;
        QTest::newRow("empty lines not counted") << QList<QByteArray>{"\n\n1\n\r\n"} << QStringList{"1=1"} << 0;
        // One byte longer than allowed, and all digits, so its length is what rules it out. The
        // length must add up across pieces: it comes in two, counts as one skipped line, and the 2
        // after it is read as usual.
        const QByteArray longLine(LineParser::kMaxLine + 1, '7');
        QTest::newRow("overlong line skipped")
            << QList<QByteArray>{longLine.left(100), longLine.mid(100), "\n2\n"} << QStringList{"1=2"} << 1;
    }
    void lineEnds()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QStringList, lines);
        QFETCH(int, skipped);
        LineParser parser;
        QCOMPARE(Lines(&parser, pieces), lines);
        QCOMPARE(parser.Skipped(), static_cast<std::uint64_t>(skipped));
    }

    // Channel names decoded as the display decodes: GBK and UTF-8.
    void namesDecoded_data()
    {
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << QByteArray("温度:1");
        // The name's two characters as GBK bytes. The colon is no hex digit, so it ends the last
        // escape.
        QTest::newRow("GBK") << QByteArray("GBK") << QByteArray("\xCE\xC2\xB6\xC8:1");
    }
    void namesDecoded()
    {
        QFETCH(QByteArray, codePage);
        QFETCH(QByteArray, line);
        // Which decoders exist depends on how Qt was built. A missing one skips this row instead
        // of failing it.
        if (!QStringDecoder(codePage.constData()).isValid())
            QSKIP("this Qt has no decoder for the code page");
        SampleStore store;
        PlotFeed feed(&store, codePage);
        // The line end is needed: without it the line would wait in the parser and no sample would
        // be made.
        feed.Feed(Bytes(line + "\n"), 0);
        QCOMPARE(store.ChannelCount(), 1);
        QCOMPARE(store.Name(0), QStringLiteral("温度"));
    }

    // A feed makes one sample per line; channels that appear later have no
    // value in earlier samples, and a line without a channel has none either.
    void feedRows()
    {
        SampleStore store;
        PlotFeed feed(&store, "UTF-8");
        // Both lines come in one call and share its time, 10. Channels are numbered by first
        // appearance, so a is 0 and b is 1, although b stands first on the second line.
        feed.Feed(Bytes("a:1\nb:2 a:3\n"), 10);
        feed.Feed(Bytes("b:4\n"), 20);
        QCOMPARE(store.Size(), std::size_t(3));
        QCOMPARE(store.ChannelCount(), 2);
        QCOMPARE(store.Value(0, 0), 1.0);
        QVERIFY(std::isnan(store.Value(1, 0)));
        QCOMPARE(store.Value(0, 1), 3.0);
        QCOMPARE(store.Value(1, 1), 2.0);
        QVERIFY(std::isnan(store.Value(0, 2)));
        QCOMPARE(store.Time(1), 10.0);
        QCOMPARE(store.Time(2), 20.0);
    }

    // The limit: the oldest go, the rest keep their indices and values,
    // and ranges over what is kept stay right across the wrap.
    void storeLimit_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("appended");
        QTest::newRow("not full") << 1000 << 999;
        QTest::newRow("exactly full") << 1000 << 1000;
        // Of 2345 samples the last 1000 stay: Begin is 1345, End is 2345 and Dropped is 1345. An
        // index belongs to a sample for good and is not renumbered when older ones go.
        QTest::newRow("wrapped, capacity not a block multiple") << 1000 << 2345;
        QTest::newRow("wrapped many times") << 512 << 10'000;
    }
    void storeLimit()
    {
        QFETCH(int, capacity);
        QFETCH(int, appended);
        SampleStore store(static_cast<std::size_t>(capacity));
        // The channel is made before the first Append, so that the values have a place to go.
        store.Channel("1", "1");
        for (int i = 0; i < appended; ++i) {
            // Each sample's value and time equal its index, so a sample read from the wrong place
            // after a wrap shows up at once.
            const double value = i;
            store.Append(i, {&value, 1});
        }
        const std::uint64_t kept = std::min(capacity, appended);
        QCOMPARE(store.Size(), kept);
        QCOMPARE(store.End(), static_cast<std::uint64_t>(appended));
        QCOMPARE(store.Dropped(), static_cast<std::uint64_t>(appended) - kept);
        for (std::uint64_t i = store.Begin(); i < store.End(); ++i)
            QCOMPARE(store.Value(0, i), static_cast<double>(i));
        const Extent all = store.Range(0, 0, store.End());
        QCOMPARE(all.min, static_cast<double>(store.Begin()));
        QCOMPARE(all.max, static_cast<double>(store.End() - 1));
        // The time asked for lies between two samples, and the later one is wanted: with 2345
        // appended, 2334.5 gives index 2335.
        QCOMPARE(store.FirstAtOrAfter(appended - 10.5), static_cast<std::uint64_t>(appended - 10));
    }

    // Each column keeps the lowest and highest of its samples: a single
    // spike among 100,000 samples shows in a plot 100 columns wide, and
    // every column's extent is what a plain scan finds.
    void decimationKeepsExtremes_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("100 columns") << 100 << 0 << 100'000;
        // 97,531 samples do not divide evenly by 37, so the columns cannot all be equally wide.
        QTest::newRow("ragged range") << 37 << 1234 << 98'765;
        QTest::newRow("more columns than samples") << 50 << 10 << 30;
    }
    void decimationKeepsExtremes()
    {
        QFETCH(int, columns);
        QFETCH(int, from);
        QFETCH(int, to);
        SampleStore store;
        store.Channel("1", "1");
        // The fixed seed gives the same samples in every run, so a failure can be repeated.
        QRandomGenerator random(7);
        std::vector<double> values;
        for (int i = 0; i < 100'000; ++i) {
            double value = random.bounded(1.0);
            if (i == 54'321)
                value = 1e6;
            if (i == 12'345)
                value = -1e6;
            // This comes last and would overwrite a spike at a multiple of 97. Neither is one:
            // 54,321 leaves 1 and 12,345 leaves 26. Whoever moves a spike or changes the step must
            // check that again.
            if (i % 97 == 0)
                value = std::nan("");
            values.push_back(value);
            store.Append(i, {&value, 1});
        }
        const std::vector<PlotColumn> result = DecimateByIndex(store, 0, from, to, columns);
        QCOMPARE(result.size(), std::size_t(columns));
        double highest = -1e300;
        double lowest = 1e300;
        for (const PlotColumn &column : result) {
            // The plain scan takes the column's own bounds and goes through the values kept
            // outside the store, so it depends on neither the store nor the decimation for its
            // numbers.
            Extent scanned;
            for (std::uint64_t i = column.from; i < column.to; ++i)
                scanned.Add(values[i]);
            QCOMPARE(column.extent.any, scanned.any);
            // A column without a value has no meaningful lowest or highest, so only the flag is
            // compared for it.
            if (scanned.any) {
                QCOMPARE(column.extent.min, scanned.min);
                QCOMPARE(column.extent.max, scanned.max);
                highest = std::max(highest, column.extent.max);
                lowest = std::min(lowest, column.extent.min);
            }
        }
        // The first column starts and the last one ends exactly at the range asked for, so
        // rounding the column widths loses no samples at either edge.
        QCOMPARE(result.front().from, std::uint64_t(from));
        QCOMPARE(result.back().to, std::uint64_t(to));
        // Only ranges that hold both spikes can show them. The row from 10 to 30 holds neither and
        // skips this check.
        if (from <= 12'345 && 54'321 < to) {
            QCOMPARE(highest, 1e6);
            QCOMPARE(lowest, -1e6);
        }
    }

    // Over time: samples fall in the column of their arrival; a column
    // without any has no extent.
    void decimationByTime()
    {
        SampleStore store;
        store.Channel("1", "1");
        // Pairs of time and value. From 0 to 40 in 4 columns, each is 10 wide: 0 and 5 fall in the
        // first, 10 in the second, none in the third, 35 and 39 in the last.
        const double samples[][2] = {{0, 1}, {5, 2}, {10, 3}, {35, 9}, {39, -9}};
        for (const auto &[time, value] : samples)
            store.Append(time, {&value, 1});
        const std::vector<PlotColumn> result = DecimateByTime(store, 0, 0, 40, 4);
        QCOMPARE(result.size(), std::size_t(4));
        QCOMPARE(result[0].extent.min, 1.0);
        QCOMPARE(result[0].extent.max, 2.0);
        // A sample exactly on a boundary belongs to the column that starts there, not to the one
        // that ends there.
        QCOMPARE(result[1].extent.min, 3.0);
        QVERIFY(!result[2].extent.any);
        QCOMPARE(result[3].extent.min, -9.0);
        QCOMPARE(result[3].extent.max, 9.0);
    }

    // The export reads back as exactly the samples kept: times, values to
    // the last bit, empty fields where a channel had none, quoted names.
    void exportExact()
    {
        // With room for 100 of the 150 samples, those from 50 to 149 stay. The export must start
        // at the oldest kept, not at index 0.
        SampleStore store(100);
        store.Channel("a", "a");
        store.Channel("b", "b,\"quoted\"");
        QRandomGenerator random(11);
        for (int i = 0; i < 150; ++i) {
            // A tiny number less a huge one gives values with many digits, and 0.1 * i is mostly
            // not exact in binary, so an export that rounds would be caught. The second channel
            // has a value only in every third sample.
            const double values[] = {random.generateDouble() * 1e-3 - random.generateDouble() * 1e9,
                                     i % 3 ? std::nan("") : 0.1 * i};
            store.Append(1000.25 + i, values);
        }
        CsvWriter writer(store);
        QByteArray csv;
        // Small pieces of the text, asked for until an empty one marks the end. The joined pieces
        // must form the whole file wherever they were cut.
        for (QByteArray piece; !(piece = writer.Next(64)).isEmpty();)
            csv += piece;
        const QList<QByteArray> rows = csv.split('\n');
        QCOMPARE(rows.first(), QByteArray("time_ms,a,\"b,\"\"quoted\"\"\""));
        QCOMPARE(rows.size(), 1 + 100 + 1); // the last line end leaves an empty piece
        QCOMPARE(rows.last(), QByteArray());
        for (std::uint64_t i = store.Begin(); i < store.End(); ++i) {
            // Row 0 is the header, so the oldest sample, index 50, is in row 1. Splitting at
            // commas works here because these rows hold only numbers; the header has a comma
            // inside a quoted name.
            const QList<QByteArray> fields = rows[static_cast<qsizetype>(1 + i - store.Begin())].split(',');
            QCOMPARE(fields.size(), 3);
            const auto read = [](const QByteArray &field) {
                double value = 0;
                std::from_chars(field.constData(), field.constData() + field.size(), value);
                return value;
            };
            // Compared with == on purpose: QCOMPARE allows doubles a small relative difference,
            // which would hide lost last digits.
            QVERIFY(read(fields[0]) == store.Time(i));
            QVERIFY(read(fields[1]) == store.Value(0, i));
            // A NaN is not equal even to itself, so a missing value needs its own check: the field
            // must be empty.
            if (std::isnan(store.Value(1, i)))
                QCOMPARE(fields[2], QByteArray());
            else
                QVERIFY(read(fields[2]) == store.Value(1, i));
        }
    }
};

QTEST_GUILESS_MAIN(tst_PlotCore)
#include "tst_plotcore.moc"
