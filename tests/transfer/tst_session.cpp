// What the window shows of a transfer, and how it sees a ZMODEM sender start.
#include "transfer/Session.h"

#include <QTest>

using namespace transfer;

// Checks the progress line built from protocol, direction, byte counts and rate, and the spot
// where a ZMODEM sender's opening header shows up in incoming bytes. Qt Test runs each test slot
// once per row added by the slot of the same name plus _data. The start check feeds one watch
// piece after piece, so a header cut between two reads is covered too.
class tst_Session : public QObject {
    Q_OBJECT

private slots:
    void progressText_data();
    void progressText();
    void zmodemStart_data();
    void zmodemStart();
};

void tst_Session::progressText_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<bool>("sending");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<QString>("text");
    QTest::newRow("ymodem send") << Protocol::Ymodem << true << qint64(64) << qint64(100) << qint64(412 * 1024)
                                 << "YMODEM 发送 fw.bin 64%  412 KB/s";
    // 1 of 3 gives 33%, and 1000 bytes per second is below 1024, so the rate is cut to 0 KB/s, not
    // rounded up to 1.
    QTest::newRow("zmodem receive") << Protocol::Zmodem << false << qint64(1) << qint64(3) << qint64(1000)
                                    << "ZMODEM 接收 fw.bin 33%  0 KB/s";
    QTest::newRow("xmodem, no length") << Protocol::Xmodem << false << qint64(5 * 1024) << qint64(-1)
                                       << qint64(2048) << "XMODEM 接收 fw.bin 5 KB  2 KB/s";
    // A total of 0 must give 100% without a division by zero; a total of -1, as above, shows the
    // KB done in place of a percentage.
    QTest::newRow("empty file") << Protocol::Xmodem1k << true << qint64(0) << qint64(0) << qint64(0)
                                << "XMODEM-1K 发送 fw.bin 100%  0 KB/s";
}

void tst_Session::progressText()
{
    QFETCH(Protocol, protocol);
    QFETCH(bool, sending);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(qint64, rate);
    QTEST(ProgressText(protocol, sending, QStringLiteral("fw.bin"), done, total, rate), "text");
}

void tst_Session::zmodemStart_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("piece"); // where the start is seen, -1: never
    QTest::addColumn<int>("at");
    // The literal is split after \x18 because B and 0 are hex digits and would be read as part of
    // the escape.
    const QByteArray header("**\x18" "B00000000000000\r\x8a\x11");
    QTest::newRow("whole") << QList<QByteArray>{"rz\r" + header} << 0 << 3;
    // The match began in the previous piece, so the position is 0, the start of the piece that
    // completed it.
    QTest::newRow("cut in two") << QList<QByteArray>{"rz\r**\x18", "B0000"} << 1 << 0;
    QTest::newRow("cut after the pads") << QList<QByteArray>{"ab**", "\x18" "B00"} << 1 << 0;
    QTest::newRow("one pad") << QList<QByteArray>{"x*\x18" "B00"} << 0 << 1;
    QTest::newRow("another header") << QList<QByteArray>{"**\x18" "B01"} << -1 << 0;
    QTest::newRow("text") << QList<QByteArray>{"** B00 **", "B00"} << -1 << 0;
}

void tst_Session::zmodemStart()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, piece);
    QFETCH(int, at);
    ZmodemStartWatch watch;
    for (int i = 0; i < pieces.size(); ++i) {
        const qsizetype found = watch.Feed(std::span<const char>(pieces[i].constData(), std::size_t(pieces[i].size())));
        if (i == piece) {
            QCOMPARE(found, qsizetype(at));
            return;
        }
        QCOMPARE(found, qsizetype(-1));
    }
    // Reached only when no piece reported a start, which is right just for the rows with -1.
    QCOMPARE(piece, -1);
}

QTEST_GUILESS_MAIN(tst_Session)
#include "tst_session.moc"
