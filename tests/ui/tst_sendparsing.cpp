// Reading what the user types for sending: hexadecimal digits and pairs, and
// the period in milliseconds.
#include "SendParsing.h"

#include <QTest>

#include <climits>

// Lets HexFault travel in a QVariant, as the "fault" column and QTEST do with it; it has to stand
// at namespace scope, ahead of the class that uses the type.
Q_DECLARE_METATYPE(HexFault)

class TestSendParsing : public QObject {
    Q_OBJECT

private slots:
    // Checks all 256 byte values against a table worked out here, so both letter cases and the
    // neighbours of each range are covered: 'F' gives 15, 'G' gives 16, the value for anything
    // that is no digit.
    void hexCharValue()
    {
        // The counter is an int because a char could never reach 256 and the loop would not end.
        // Where char is signed, values from 128 up arrive as negative arguments.
        for (int b = 0; b < 256; ++b) {
            int expected = 16;
            if (b >= '0' && b <= '9')
                expected = b - '0';
            else if (b >= 'A' && b <= 'F')
                expected = b - 'A' + 10;
            else if (b >= 'a' && b <= 'f')
                expected = b - 'a' + 10;
            QVERIFY2(HexCharValue(char(b)) == expected, qPrintable(QString::number(b)));
        }
    }

    // Pairs with separators between them are bytes; anything else is a
    // fault at a position counted in the send area's characters, from 1,
    // and then no bytes count.
    void parseHexText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<HexFault>("fault");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("character");
        // A clean parse must also leave position 0 and an empty character, not only the right
        // bytes.
        const auto good = [](const char *name, const QString &text, const QByteArray &bytes) {
            QTest::newRow(name) << text << bytes << HexFault::None << 0 << QString();
        };
        // The expected bytes are always empty here, so a row such as "41 G2 43" also proves that
        // the good pair before the fault is dropped.
        const auto bad = [](const char *name, const QString &text, HexFault fault, int position, const QString &c) {
            QTest::newRow(name) << text << QByteArray() << fault << position << c;
        };
        good("pairs with blanks", "AB CD EF", QByteArray("\xAB\xCD\xEF"));
        good("pairs without blanks", "ABCDEF", QByteArray("\xAB\xCD\xEF"));
        good("leading blank, lower case", " 7e", QByteArray("\x7E"));
        good("many blanks between pairs", "  01   02 ", QByteArray("\x01\x02"));
        good("line break", "41\r\n42", QByteArray("\x41\x42"));
        good("tabs and line breaks", "41\t42\r\n\r\n43\t\r\n 44\r\n", QByteArray("\x41\x42\x43\x44"));
        good("tab at the start", "\t41", QByteArray("\x41"));
        // The length is given because a QByteArray built from a plain C string would end at the
        // first zero byte and be empty.
        good("zero bytes are data", "00 FF 00", QByteArray("\x00\xFF\x00", 3));
        good("empty", "", QByteArray());
        good("only separators", " \t\r\n ", QByteArray());
        bad("not a digit first", "hello", HexFault::NotHexDigit, 1, "h");
        bad("not a digit", "41 G2 43", HexFault::NotHexDigit, 4, "G");
        bad("second digit not a digit", "41 4G 43", HexFault::NotHexDigit, 5, "G");
        // The 0 is left without a partner too, but the x that follows it is what gets reported.
        bad("0x prefix", "0x41", HexFault::NotHexDigit, 2, "x");
        // Each \r\n counts as one character: five for "0D 0A", two for the line breaks, so the
        // first z is the 8th, not the 10th.
        bad("after two line breaks", "0D 0A\r\n\r\nzz", HexFault::NotHexDigit, 8, "z");
        bad("Chinese character", QStringLiteral("41中"), HexFault::NotHexDigit, 3, QStringLiteral("中"));
        bad("beyond the BMP counts one", QStringLiteral("\U0001F600 41 x"), HexFault::NotHexDigit, 1,
            QStringLiteral("\U0001F600"));
        // QString holds this character as two UTF-16 units; both must come back together in the
        // character field.
        bad("after a character beyond the BMP", QStringLiteral("41\U0001F600"), HexFault::NotHexDigit, 3,
            QStringLiteral("\U0001F600"));
        // QChar::isSpace() accepts U+3000, so this row fails if separators are recognised that
        // way.
        bad("full-width blank", QStringLiteral("41\u300042"), HexFault::NotHexDigit, 3, QStringLiteral("\u3000"));
        bad("full-width digit", QStringLiteral("4\uFF11"), HexFault::NotHexDigit, 2, QStringLiteral("\uFF11"));
        bad("lone digit at the end", "41 4", HexFault::LoneDigit, 4, "4");
        bad("lone digit alone", "4", HexFault::LoneDigit, 1, "4");
        // A separator ends the pair, and the position is that of the digit left alone, not of the
        // blank.
        bad("blank inside a pair", "4 1", HexFault::LoneDigit, 1, "4");
        bad("tab inside a pair", "4\t1", HexFault::LoneDigit, 1, "4");
        // Digits pair up from the left: AB is a byte, C is left over at position 3, and DEF is not
        // reached.
        bad("odd run of digits", "ABC DEF", HexFault::LoneDigit, 3, "C");
        bad("lone digit after a line break", "41\r\n4\r\n", HexFault::LoneDigit, 4, "4");
    }
    void parseHexText()
    {
        QFETCH(QString, text);
        const HexParse parse = ParseHexText(text);
        QTEST(parse.bytes, "bytes");
        QTEST(parse.fault, "fault");
        // The cast matches the int column, since QTEST compares values of the same type.
        QTEST(int(parse.position), "position");
        QTEST(parse.character, "character");
    }

    // Many pairs, far more than the 512 bytes a send used to hold: all are
    // parsed.
    void parseHexTextLong()
    {
        QString text;
        QByteArray bytes;
        for (int i = 0; i < 1500; ++i) {
            // Padding matters: 5 must be written "05", or it would be a lone digit. A line break
            // follows each 16th pair and a blank the others, so both separators occur throughout.
            text += QString::number(i & 0xFF, 16).rightJustified(2, u'0') + (i % 16 == 15 ? "\r\n" : " ");
            bytes += char(i & 0xFF);
        }
        const HexParse parse = ParseHexText(text);
        // Compared before the bytes, because a fault empties them and would otherwise show only as
        // a size mismatch.
        QCOMPARE(parse.fault, HexFault::None);
        QCOMPARE(parse.bytes, bytes);
    }

    // The messages say where and what, and how to send instead.
    void hexFaultText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString advice = QStringLiteral("请输入如 41 42 0D 0A 的字节，或取消“十六进制发送”。");
        QTest::newRow("not a digit") << "hello"
                                     << QStringLiteral("第 1 个字符 'h' 不是十六进制数字。") + advice;
        QTest::newRow("lone digit") << "41 4"
                                    << QStringLiteral("第 4 个字符 '4' 是单独的一位数字，每个字节要两位十六进制数字。")
                                           + advice;
        QTest::newRow("Chinese character") << QStringLiteral("41 中文")
                                           << QStringLiteral("第 4 个字符 '中' 不是十六进制数字。") + advice;
        QTest::newRow("beyond the BMP") << QStringLiteral("\U0001F600")
                                        << QStringLiteral("第 1 个字符 '\U0001F600' 不是十六进制数字。") + advice;
        // Characters that cannot be seen go by their code points.
        QTest::newRow("full-width blank") << QStringLiteral("41\u300042")
                                          << QStringLiteral("第 3 个字符 U+3000 不是十六进制数字。") + advice;
        QTest::newRow("control character") << QStringLiteral("41 \u0001")
                                           << QStringLiteral("第 4 个字符 U+0001 不是十六进制数字。") + advice;
        QTest::newRow("zero character") << QStringView(u"\u000041", 3).toString()
                                        << QStringLiteral("第 1 个字符 U+0000 不是十六进制数字。") + advice;
    }
    void hexFaultText()
    {
        QFETCH(QString, text);
        const HexParse parse = ParseHexText(text);
        // Stops a row whose text parses cleanly before a message is asked for.
        QVERIFY(parse.fault != HexFault::None);
        QTEST(HexFaultText(parse), "message");
    }

    // The rows fix these rules: leading white space is skipped, one sign may follow, digits count
    // up to the first other character, no digits give 0, and values outside int stop at its
    // limits.
    void leadingDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("digits") << "1000" << 1000;
        QTest::newRow("blank and unit") << " 250ms" << 250;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("minus") << "-5" << -5;
        QTest::newRow("plus") << "+40" << 40;
        QTest::newRow("white space") << "\t\n 7" << 7;
        QTest::newRow("sign alone") << "-" << 0;
        QTest::newRow("blank after sign") << "- 5" << 0;
        QTest::newRow("digits after letters") << "x12" << 0;
        QTest::newRow("full-width digits") << QStringLiteral("１２") << 0;
        // Twenty nines exceed 64 bits as well, so reading into a wider integer and clamping
        // afterwards is not enough.
        QTest::newRow("too large") << "99999999999999999999" << INT_MAX;
        QTest::newRow("too small") << "-99999999999999999999" << INT_MIN;
        QTest::newRow("int max") << "2147483647" << INT_MAX;
        // The magnitude is one more than INT_MAX, so collecting it as a positive int and negating
        // at the end would overflow.
        QTest::newRow("int min") << "-2147483648" << INT_MIN;
    }
    void leadingDecimal()
    {
        QFETCH(QString, text);
        QTEST(LeadingDecimal(text), "value");
    }
};

// Supplies main(), which runs each private slot as a test; a slot ending in _data first fills the
// table, and its test then runs once per row.
QTEST_MAIN(TestSendParsing)
#include "tst_sendparsing.moc"
