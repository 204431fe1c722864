// The byte counts: each wraps like the 32-bit count the counter labels have
// always shown, and a reset zeroes both.
#include "Counters.h"

#include <QTest>

#include <cstdint>
#include <limits>

// Adds 64-bit amounts to a received and a sent count and checks that each keeps only the low 32
// bits, read as signed. The rows of add run on fresh CCounts objects, while readableNames uses the
// program-wide g_counts and resets it before and after, so nothing carries over.
class TestCounts : public QObject {
    Q_OBJECT

private slots:
    // A count at `start`, then `added` bytes: received and sent alike.
    void add_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("added");
        QTest::addColumn<std::int32_t>("expected");
        constexpr qint64 max = std::numeric_limits<std::int32_t>::max();
        QTest::newRow("from zero") << qint64(0) << qint64(5) << std::int32_t(5);
        QTest::newRow("up to the largest") << max - 1 << qint64(1) << std::int32_t(max);
        QTest::newRow("past the largest") << max << qint64(1) << std::numeric_limits<std::int32_t>::min();
        // 0xFFFFFFFF is held as -1, so one more byte gives 0.
        QTest::newRow("round to zero") << qint64(0xFFFFFFFF) << qint64(1) << std::int32_t(0);
        // One addition may exceed 32 bits: 2^32 + 3 leaves 3.
        QTest::newRow("4 GiB and more at once") << qint64(0) << (qint64(1) << 32) + 3 << std::int32_t(3);
    }
    void add()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, added);
        QFETCH(std::int32_t, expected);
        CCounts counts;
        counts.AddReceived(start);
        counts.AddSent(start);
        counts.AddReceived(added);
        QCOMPARE(counts.Received(), expected);
        // Sent must still stand at its start value here, which shows that adding received bytes
        // leaves it alone.
        QCOMPARE(counts.Sent(), static_cast<std::int32_t>(start));
        counts.AddSent(added);
        QCOMPARE(counts.Sent(), expected);
        QCOMPARE(counts.Received(), expected);
    }

    void reset()
    {
        CCounts counts;
        // The sum is formed in 64 bits and wraps to -2147483647, so the reset starts from a
        // negative count.
        counts.AddReceived(std::numeric_limits<std::int32_t>::max() + qint64(2));
        counts.AddSent(7);
        counts.Reset();
        QCOMPARE(counts.Received(), 0);
        QCOMPARE(counts.Sent(), 0);
        counts.AddSent(1);
        QCOMPARE(counts.Received(), 0);
        QCOMPARE(counts.Sent(), 1);
    }

    // What the program reads are the program's counts.
    void readableNames()
    {
        g_counts.Reset();
        g_counts.AddReceived(3);
        g_counts.AddSent(4);
        QCOMPARE(g_nReceived, 3);
        QCOMPARE(g_nSent, 4);
        g_counts.Reset();
        QCOMPARE(g_nReceived, 0);
    }
};

QTEST_GUILESS_MAIN(TestCounts)
#include "tst_counts.moc"
