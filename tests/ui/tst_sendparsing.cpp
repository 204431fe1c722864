// Reading what the user types for sending: hexadecimal digits and pairs, and
// the period in milliseconds.
#include "SendParsing.h"

#include <QTest>

#include <climits>
#include <vector>

class TestSendParsing : public QObject {
    Q_OBJECT

private slots:
    void hexCharValue()
    {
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

    void hexTextToBytes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("pairs with blanks") << QByteArray("AB CD EF") << QByteArray("\xAB\xCD\xEF");
        QTest::newRow("pairs without blanks") << QByteArray("ABCDEF") << QByteArray("\xAB\xCD\xEF");
        QTest::newRow("leading blank, lower case") << QByteArray(" 7e") << QByteArray("\x7E");
        QTest::newRow("many blanks between pairs") << QByteArray("  01   02 ") << QByteArray("\x01\x02");
        QTest::newRow("lone digit at the end") << QByteArray("41 4") << QByteArray("\x41");
        QTest::newRow("not a digit") << QByteArray("41 G2 43") << QByteArray("\x41");
        QTest::newRow("second digit not a digit") << QByteArray("41 4G 43") << QByteArray("\x41");
        QTest::newRow("blank inside a pair") << QByteArray("4 1") << QByteArray();
        QTest::newRow("line break") << QByteArray("41\r\n42") << QByteArray("\x41");
        QTest::newRow("zero bytes are data") << QByteArray("00 FF 00") << QByteArray("\x00\xFF\x00", 3);
        QTest::newRow("byte above 127") << QByteArray("41\xE4\xB8\xAD") << QByteArray("\x41");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("only blanks") << QByteArray("   ") << QByteArray();
        QTest::newRow("tab is no blank") << QByteArray("\t41") << QByteArray();
    }
    void hexTextToBytes()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bytes);
        // Guard bytes behind the room the text can need.
        std::vector<std::uint8_t> out(std::size_t(text.size() / 2) + 4, 0xEE);
        const int n = HexTextToBytes(text, out.data());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.data()), n), bytes);
        for (std::size_t i = std::size_t(n); i < out.size(); ++i)
            QCOMPARE(out[i], std::uint8_t(0xEE));
    }

    // More pairs than the 512 bytes a send used to hold: all are parsed.
    void hexTextToBytesLong()
    {
        QByteArray text;
        QByteArray bytes;
        for (int i = 0; i < 1500; ++i) {
            text += QByteArray::number(i & 0xFF, 16).rightJustified(2, '0') + ' ';
            bytes += char(i & 0xFF);
        }
        std::vector<std::uint8_t> out(std::size_t(text.size() / 2));
        QCOMPARE(HexTextToBytes(text, out.data()), 1500);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.data()), 1500), bytes);
    }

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
        QTest::newRow("too large") << "99999999999999999999" << INT_MAX;
        QTest::newRow("too small") << "-99999999999999999999" << INT_MIN;
        QTest::newRow("int max") << "2147483647" << INT_MAX;
        QTest::newRow("int min") << "-2147483648" << INT_MIN;
    }
    void leadingDecimal()
    {
        QFETCH(QString, text);
        QTEST(LeadingDecimal(text), "value");
    }
};

QTEST_MAIN(TestSendParsing)
#include "tst_sendparsing.moc"
