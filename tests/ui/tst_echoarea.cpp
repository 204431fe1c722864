// Local echo without widgets: the text shown for what went out, and where the
// receive area holds it as the area is edited, so that the received text can
// be told from it.
#include "EchoArea.h"

#include <QTest>

namespace {

// A short way to write the mark in the tables.
QString Marked(QString text)
{
    // Replaces every ">" in the text, so an expected value in the tables can't hold a literal ">"
    // of its own.
    return text.replace(QLatin1String(">"), CEchoArea::kMark.toString());
}

} // namespace

class TestEchoArea : public QObject {
    Q_OBJECT

private slots:
    void block_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("atLineStart");
        // A count of bytes left out; above zero it adds a note inside the block, before its
        // closing newline.
        QTest::addColumn<qint64>("notShown");
        QTest::addColumn<QString>("block");
        QTest::newRow("one line") << "AT" << true << qint64(0) << ">AT\n";
        // Received text with an open line gets a newline first, so the mark still begins a line.
        QTest::newRow("after a line's text") << "AT" << false << qint64(0) << "\n>AT\n";
        QTest::newRow("CR LF ends it") << "AT\r\n" << true << qint64(0) << ">AT\n";
        QTest::newRow("lines") << "a\rb\nc\r\nd" << true << qint64(0) << ">a\n>b\n>c\n>d\n";
        QTest::newRow("empty line kept") << "a\n\nb\n" << true << qint64(0) << ">a\n>\n>b\n";
        // QStringLiteral takes its length from the array and so keeps the zero in the middle; a
        // plain literal would be cut to "a" on its way into the column.
        QTest::newRow("zero bytes") << QStringLiteral("a\0b").replace(u'\0', QChar(0)) << true << qint64(0)
                                    << ">ab\n";
        QTest::newRow("only a line end") << "\r\n" << true << qint64(0) << ">\n";
        // Here 0D 0A is text, not a line end, so the pairs stay on one line and keep their
        // trailing space.
        QTest::newRow("hex pairs") << "41 54 0D 0A " << false << qint64(0) << "\n>41 54 0D 0A \n";
        QTest::newRow("more not shown") << "abc" << true << qint64(5000) << ">abc …（另有 5000 字节）\n";
    }
    void block()
    {
        QFETCH(QString, shown);
        QFETCH(bool, atLineStart);
        QFETCH(qint64, notShown);
        QFETCH(QString, block);
        QCOMPARE(CEchoArea::Block(shown, atLineStart, notShown), Marked(block));
    }

    void hexPairs()
    {
        // The length is given because the first byte is zero and would otherwise end the array at
        // once; 0xFF has the top bit set and must still give two digits.
        QCOMPARE(CEchoArea::HexPairs(QByteArray("\x00\x41\xff", 3)), QStringLiteral("00 41 FF "));
    }

    // An area "rrrEEEEEErrr" (r received, E echo) changed at a place: the
    // area's received text afterwards.
    void edited_data()
    {
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<qsizetype>("removed");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("received");
        QTest::newRow("added at the end") << qsizetype(12) << qsizetype(0) << "xy" << "rrrrrrxy";
        QTest::newRow("typed before") << qsizetype(1) << qsizetype(0) << "x" << "rxrrrrr";
        QTest::newRow("typed at its start") << qsizetype(3) << qsizetype(0) << "x" << "rrrxrrr";
        // Typing inside splits the echo: 3 to 8 becomes 3 to 4 and 6 to 9, with the "x" at 5
        // counted as received.
        QTest::newRow("typed in it") << qsizetype(5) << qsizetype(0) << "x" << "rrrxrrr";
        QTest::newRow("typed at its end") << qsizetype(9) << qsizetype(0) << "x" << "rrrxrrr";
        QTest::newRow("part of it removed") << qsizetype(4) << qsizetype(2) << "" << "rrrrrr";
        // Takes one received character and two of echo, leaving "rrxEEEErrr".
        QTest::newRow("over its start") << qsizetype(2) << qsizetype(3) << "x" << "rrxrrr";
        QTest::newRow("all rewritten") << qsizetype(0) << qsizetype(12) << "rrrrrrrr" << "rrrrrrrr";
    }
    void edited()
    {
        QFETCH(qsizetype, position);
        QFETCH(qsizetype, removed);
        QFETCH(QString, added);
        QString area = QStringLiteral("rrrEEEEEErrr");
        CEchoArea echo;
        // Position and length: the echo covers 3 to 8. Changed() gets only the sizes of the edit,
        // so the same edit must be made to the string before Strip() compares them.
        echo.Add(3, 6);
        area.replace(position, removed, added);
        echo.Changed(position, removed, added.size());
        QTEST(echo.Strip(area), "received");
    }

    void touchingEchoJoined()
    {
        CEchoArea echo;
        echo.Add(4, 2);
        echo.Add(0, 2);
        // Fills the gap between the two ranges added out of order, so 0 to 5 is all echo.
        echo.Add(2, 2);
        QCOMPARE(echo.Strip(QStringLiteral("EEEEEErr")), QStringLiteral("rr"));
        echo.Clear();
        QVERIFY(echo.Empty());
        QCOMPARE(echo.Strip(QStringLiteral("EEEEEErr")), QStringLiteral("EEEEEErr"));
    }
};

// Runs with a QCoreApplication, so nothing tested here may need a widget or a display.
QTEST_GUILESS_MAIN(TestEchoArea)
#include "tst_echoarea.moc"
