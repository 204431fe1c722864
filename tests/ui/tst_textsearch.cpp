// The receive area's search without widgets: the matches of a text or a
// regular expression, kept up to date over text added in pieces, and the
// next and previous match from a position.
#include "TextSearch.h"

#include <QTest>

namespace {

using Matches = std::vector<CTextSearch::Match>;

// Writes each match as start+length with spaces between, so a whole list compares as one string
// and a failing row prints readably. No matches give an empty string, which is what the rows
// without a match expect.
QString Show(const Matches &matches)
{
    QStringList parts;
    for (const CTextSearch::Match &m : matches)
        parts << QStringLiteral("%1+%2").arg(m.start).arg(m.length);
    return parts.join(u' ');
}

} // namespace

// Qt Test runs each private slot and pairs it by name with its _data slot, once per row.
// lookBackBounded has no rows and runs once.
class TestTextSearch : public QObject {
    Q_OBJECT

private slots:
    void whole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("regex");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("matches");
        QTest::newRow("text, any case") << "OK ok Ok\nok" << "ok" << false << false << true << "0+2 3+2 6+2 9+2";
        QTest::newRow("text, case") << "OK ok Ok\nok" << "ok" << false << true << true << "3+2 9+2";
        // The search goes on from the end of a match: after 0+2 it resumes at 2, so 1+2 is not
        // reported.
        QTest::newRow("not overlapping") << "aaaa" << "aa" << false << false << true << "0+2 2+2";
        // Each pair takes three characters with its space, so the second match starts at 3 * 3 =
        // 9.
        QTest::newRow("hex pairs") << "41 42 43 41 42 " << "41 42" << false << false << true << "0+5 9+5";
        QTest::newRow("none") << "abc" << "x" << false << false << true << "";
        QTest::newRow("empty pattern") << "abc" << "" << false << false << true << "";
        QTest::newRow("expression") << "t=12 t=345\nt=6" << "t=\\d+" << true << false << true << "0+4 5+5 11+3";
        QTest::newRow("expression, case") << "Err err ERR" << "err" << true << true << true << "4+3";
        QTest::newRow("expression, any case") << "Err err ERR" << "err" << true << false << true << "0+3 4+3 8+3";
        // The anchors hold for the whole text, not for each line, so neither "ab" matches.
        QTest::newRow("line anchors") << "ab\nab" << "^ab$" << true << false << true << "";
        QTest::newRow("empty matches left out") << "abba" << "b*" << true << false << true << "1+2";
        // SetPattern must return false here, and the Reset that follows must still leave no
        // matches.
        QTest::newRow("not an expression") << "a(b" << "(b" << true << false << false << "";
        QTest::newRow("brackets as text") << "a(b" << "(b" << false << false << true << "1+2";
    }
    void whole()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, regex);
        QFETCH(bool, matchCase);
        QFETCH(bool, valid);
        CTextSearch search;
        QCOMPARE(search.SetPattern(pattern, regex, matchCase), valid);
        search.Reset(text);
        QTEST(Show(search.Matches()), "matches");
    }

    // Text added in two pieces, cut at every place: the matches are those of
    // the whole text, found again only from near the cut.
    void appended_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("regex");
        QTest::newRow("word") << "hello world, hello hello" << "hello" << false;
        // Cut at 5, the first piece has only 0+3; the match 3+3 begins before the cut and ends
        // after it.
        QTest::newRow("repeats") << "aaaaaaa" << "aaa" << false;
        QTest::newRow("hex") << "48 45 4C 4C 4F 20 48 45 " << "48 45" << false;
        // Cut at 4, the first piece ends in the match 0+4, which has to grow to 0+6 once "34"
        // follows.
        QTest::newRow("greedy expression") << "x=1234 y=56 x=7" << "[a-z]=\\d+" << true;
        QTest::newRow("expression over lines") << "ab\ncd ab\nab" << "b\\s*[ac]" << true;
    }
    void appended()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, regex);
        CTextSearch whole;
        whole.SetPattern(pattern, regex, false);
        whole.Reset(text);
        // Both ends are included, so an empty first piece and an empty addition are tried too.
        for (qsizetype cut = 0; cut <= text.size(); ++cut) {
            CTextSearch search;
            search.SetPattern(pattern, regex, false);
            search.Reset(text.left(cut));
            const Matches before = search.Matches();
            // Append takes the whole text and the index where the new part begins, not the added
            // piece alone.
            search.Append(text, cut);
            QCOMPARE(Show(search.Matches()), Show(whole.Matches()));
            // What is reported unchanged is the start of what there was.
            QVERIFY(search.Unchanged() <= before.size());
            QVERIFY(std::equal(before.begin(), before.begin() + qsizetype(search.Unchanged()), search.Matches().begin()));
        }
    }

    // A regular expression is not tried again over the whole text: a match
    // that began long before the added text does not grow.
    void lookBackBounded()
    {
        // The "a" lies twice the look-back before the end, out of reach when the "c" arrives.
        const QString start = QStringLiteral("a") + QString(CTextSearch::kRegexLookBack * 2, u'b');
        CTextSearch search;
        search.SetPattern(QStringLiteral("ab+c"), true, false);
        search.Reset(start);
        search.Append(start + u'c', start.size());
        QCOMPARE(search.Matches().size(), std::size_t(0));
        // Reset searches from the beginning and so finds the match that Append left out.
        search.Reset(start + u'c');
        QCOMPARE(search.Matches().size(), std::size_t(1));
    }

    void nextAndPrevious_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<int>("next");
        // Both results are indexes into the list of matches, not text positions; -1 means there is
        // none.
        QTest::addColumn<int>("previous");
        // "ab" at 0, 4 and 8.
        QTest::newRow("before the first") << "ab  ab  ab" << qsizetype(-1) << 0 << 2;
        // A match starting exactly at the position is passed over both ways: next is 1, and
        // previous goes round to 2.
        QTest::newRow("on the first") << "ab  ab  ab" << qsizetype(0) << 1 << 2;
        // Position 5 is inside the match at 4, which counts as previous because it starts earlier.
        QTest::newRow("between") << "ab  ab  ab" << qsizetype(5) << 2 << 1;
        QTest::newRow("on the last: round") << "ab  ab  ab" << qsizetype(8) << 0 << 1;
        QTest::newRow("no matches") << "xyz" << qsizetype(0) << -1 << -1;
    }
    void nextAndPrevious()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, position);
        CTextSearch search;
        search.SetPattern(QStringLiteral("ab"), false, false);
        search.Reset(text);
        // QTEST reads the expected value from the named column, whose type must be exactly that of
        // the result.
        QTEST(search.Next(position), "next");
        QTEST(search.Previous(position), "previous");
    }
};

// Sets up a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
