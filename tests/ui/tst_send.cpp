// Typed and periodic sending of the terminal window, driven headless: what
// reaches the device, the send counter, the messages, and the three states
// of periodic sending.
#include "PortWindow.h"

#include "ControlIds.h"

#include <QTest>

#include <langinfo.h>

namespace {

bool LocaleIsGbk()
{
    return QByteArray(nl_langinfo(CODESET)).startsWith("GB");
}

// At least `times` copies of one send of periodic sending, and nothing else.
bool Repeats(const QByteArray &got, const QByteArray &unit, int times)
{
    return got.size() >= unit.size() * times && got == unit.repeated(got.size() / unit.size());
}

QString Count(int n)
{
    return QStringLiteral("发送计数：%1").arg(n);
}

const QString kNoPort = QStringLiteral("串口没有打开，请打开串口");
const QString kEmpty = QStringLiteral("请在待发送数据区输入要发送的字符！");
const QString kBadPeriod = QStringLiteral("发送周期必须大于0毫秒");
const QString kNotHex = QStringLiteral("第 %1 个字符 '%2' 不是十六进制数字。请输入如 41 42 0D 0A 的字节，或取消“十六进制发送”。");
const QString kLone = QStringLiteral(
    "第 %1 个字符 '%2' 是单独的一位数字，每个字节要两位十六进制数字。请输入如 41 42 0D 0A 的字节，或取消“十六进制发送”。");

// Counts the timer ticks the window gets.
class TickCounter : public QObject {
public:
    int ticks = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++ticks;
        return false;
    }
};

} // namespace

class TestSend : public QObject {
    Q_OBJECT

    std::unique_ptr<PortWindow> w;

    // Periodic sending switched on with a period and a text in the send area.
    void StartAutoSend(const QString &period, const QString &text)
    {
        w->TypePeriod(period);
        w->Type(IDC_SEND_AREA, text);
        w->ClickCheckBox(IDC_AUTO_SEND);
    }

private slots:
    void init() { w = std::make_unique<PortWindow>(); }
    void cleanup() { w.reset(); }

    // Hexadecimal sending: blanks, tabs and line breaks separate the pairs,
    // which all go out and are counted byte by byte. Text that is not pairs
    // sends nothing, leaves the counter, and says where it went wrong.
    void hexSend_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("box");
        const auto good = [](const char *name, const QString &text, const QByteArray &bytes) {
            QTest::newRow(name) << text << bytes << QString();
        };
        const auto bad = [](const char *name, const QString &text, const QString &box) {
            QTest::newRow(name) << text << QByteArray() << box;
        };
        good("AB CD EF", "AB CD EF", QByteArray("\xAB\xCD\xEF"));
        good("ABCDEF", "ABCDEF", QByteArray("\xAB\xCD\xEF"));
        good(" 7e", " 7e", QByteArray("\x7E"));
        good("two lines", "41\n42", QByteArray("\x41\x42"));
        good("tabs and line breaks", "41\t42\n\n0D 0A\n", QByteArray("\x41\x42\x0D\x0A"));
        good("zero bytes", "00 41 00", QByteArray("\x00\x41\x00", 3));
        bad("hello", "hello", kNotHex.arg(1).arg("h"));
        bad("41 G2 43", "41 G2 43", kNotHex.arg(4).arg("G"));
        bad("on the second line", "41 42\nzz", kNotHex.arg(7).arg("z"));
        bad("41 4", "41 4", kLone.arg(4).arg("4"));
        bad("4 1", "4 1", kLone.arg(1).arg("4"));
        bad("only separators", " \t\n ", kEmpty);
    }
    void hexSend()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, box);
        QVERIFY(w->Start());
        QVERIFY(w->Ctl<QCheckBox>(IDC_HEX_SEND)->isChecked());
        w->Type(IDC_SEND_AREA, text);
        w->Click(IDC_MANUAL_SEND);
        if (bytes.isEmpty())
            QCOMPARE(w->Drain(1, 300), QByteArray());
        else
            QCOMPARE(w->Received(1, bytes.size()), bytes);
        QCOMPARE(w->SendCount(), Count(int(bytes.size())));
        QCOMPARE(w->BoxTexts(), box.isEmpty() ? QStringList() : QStringList{box});
    }

    // Periodic sending that meets text that is not pairs sends nothing,
    // says so once and ends, its box unticked, as for a closed port.
    void autoSendStopsAtBadHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("box");
        QTest::newRow("not a digit") << "41 4x" << kNotHex.arg(5).arg("x");
        QTest::newRow("lone digit") << "41\n4" << kLone.arg(4).arg("4");
    }
    void autoSendStopsAtBadHex()
    {
        QFETCH(QString, text);
        QFETCH(QString, box);
        QVERIFY(w->Start());
        TickCounter counter;
        w->dlg().installEventFilter(&counter);
        StartAutoSend("20", text);
        QTRY_COMPARE(w->BoxTexts(), QStringList{box});
        QVERIFY(!w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        // No more ticks, and so no more boxes.
        const int ticks = counter.ticks;
        QCOMPARE(w->Drain(1, 300), QByteArray());
        QCOMPARE(counter.ticks, ticks);
        QCOMPARE(w->BoxTexts(), QStringList{box});
        QCOMPARE(w->SendCount(), Count(0));
        // Mended, and switched on again: it runs.
        w->Ctl<QPlainTextEdit>(IDC_SEND_AREA)->setPlainText(QStringLiteral("41"));
        w->ClickCheckBox(IDC_AUTO_SEND);
        QVERIFY(Repeats(w->Received(1, 2), "A", 2));
        w->ClickCheckBox(IDC_AUTO_SEND);
        QCOMPARE(w->BoxTexts(), QStringList{box});
    }

    // Plain text goes out as bytes of the system code page, line breaks as
    // CR LF, counted byte by byte.
    void plainSend_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QByteArray>("gbk");
        QTest::newRow("AB, Enter, C") << "AB\nC" << QByteArray("AB\r\nC") << QByteArray("AB\r\nC");
        QTest::newRow("Chinese") << QStringLiteral("中文") << QByteArray("\xE4\xB8\xAD\xE6\x96\x87")
                                 << QByteArray("\xD6\xD0\xCE\xC4");
        QTest::newRow("mixed on two lines") << QStringLiteral("a中\n文b") << QByteArray("a\xE4\xB8\xAD\r\n\xE6\x96\x87" "b")
                                            << QByteArray("a\xD6\xD0\r\n\xCE\xC4" "b");
    }
    void plainSend()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, utf8);
        QFETCH(QByteArray, gbk);
        const QByteArray bytes = LocaleIsGbk() ? gbk : utf8;
        QVERIFY(w->Start());
        w->ClickCheckBox(IDC_HEX_SEND);
        QVERIFY(!w->Ctl<QCheckBox>(IDC_HEX_SEND)->isChecked());
        w->Type(IDC_SEND_AREA, text);
        QCOMPARE(w->Ctl<QPlainTextEdit>(IDC_SEND_AREA)->toPlainText(), text);
        w->Click(IDC_MANUAL_SEND);
        QCOMPARE(w->Received(1, bytes.size()), bytes);
        QCOMPARE(w->SendCount(), Count(int(bytes.size())));
        QCOMPARE(w->BoxTexts(), QStringList());
    }

    // The send area's menu ends, after a separator, with "换行符": CR LF
    // ticked at start, LF and CR exclusive. The choice is what an Enter puts
    // on the line in plain-text sending, counted as sent; hexadecimal sending
    // stays as it is.
    void lineEnds_data()
    {
        QTest::addColumn<QString>("choice"); // empty: as the window starts
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("counted");
        QTest::newRow("at start") << QString() << false << QByteArray("AB\r\nC\r\n") << 7;
        QTest::newRow("CR LF") << "CR LF" << false << QByteArray("AB\r\nC\r\n") << 7;
        QTest::newRow("LF") << "LF" << false << QByteArray("AB\nC\n") << 5;
        QTest::newRow("CR") << "CR" << false << QByteArray("AB\rC\r") << 5;
        // Line breaks only separate pairs.
        QTest::newRow("LF, hexadecimal") << "LF" << true << QByteArray("\x41") << 1;
    }
    void lineEnds()
    {
        QFETCH(QString, choice);
        QFETCH(bool, hex);
        QFETCH(QByteArray, bytes);
        QFETCH(int, counted);
        QVERIFY(w->Start());
        QMenu *menu = w->ContextMenu(IDC_SEND_AREA);
        QVERIFY(menu);
        const QList<QAction *> items = menu->actions();
        QVERIFY(items.size() >= 2);
        QVERIFY(items.at(items.size() - 2)->isSeparator());
        QCOMPARE(items.last()->text(), QStringLiteral("换行符"));
        QStringList ticked;
        QStringList texts;
        for (QAction *item : items.last()->menu()->actions()) {
            texts << item->text();
            if (item->isChecked())
                ticked << item->text();
        }
        QCOMPARE(texts, (QStringList{"CR LF", "LF", "CR"}));
        QCOMPARE(ticked, QStringList{"CR LF"});
        if (!choice.isEmpty()) {
            QAction *item = PortWindow::MenuItem(menu, QStringLiteral("换行符/") + choice);
            QVERIFY(item);
            item->trigger();
        }
        menu->close();

        if (!hex)
            w->ClickCheckBox(IDC_HEX_SEND);
        w->Type(IDC_SEND_AREA, hex ? QStringLiteral("41\n\n\n") : QStringLiteral("AB\nC\n"));
        w->Click(IDC_MANUAL_SEND);
        QCOMPARE(w->Received(1, bytes.size()), bytes);
        QCOMPARE(w->Drain(1, 100), QByteArray());
        QCOMPARE(w->SendCount(), Count(counted));
        QCOMPARE(w->BoxTexts(), QStringList());

        // The choice stays ticked, and only it.
        menu = w->ContextMenu(IDC_SEND_AREA);
        QVERIFY(menu);
        ticked.clear();
        for (QAction *item : PortWindow::MenuItem(menu, QStringLiteral("换行符"))->menu()->actions()) {
            if (item->isChecked())
                ticked << item->text();
        }
        QCOMPARE(ticked, QStringList{choice.isEmpty() ? QStringLiteral("CR LF") : choice});
        menu->close();

        // And it stays through a change of rate and of port.
        if (hex)
            return;
        QVERIFY(w->Choose(IDC_BAUD, 6));
        QVERIFY(w->Choose(IDC_PORT, 1));
        w->Click(IDC_MANUAL_SEND);
        QCOMPARE(w->Received(2, bytes.size()), bytes);
        QCOMPARE(w->BoxTexts(), QStringList());
    }

    // A zero character pasted into the send area goes out as a zero byte
    // with the rest of the text, and the counter counts what went out.
    void plainSendWithZero()
    {
        QVERIFY(w->Start());
        w->ClickCheckBox(IDC_HEX_SEND);
        w->Ctl<QPlainTextEdit>(IDC_SEND_AREA)->insertPlainText(QStringView(u"A\u0000B", 3).toString());
        QCOMPARE(w->Ctl<QPlainTextEdit>(IDC_SEND_AREA)->toPlainText().size(), 3);
        w->Click(IDC_MANUAL_SEND);
        QCOMPARE(w->Received(1, 3), QByteArray("A\0B", 3));
        QCOMPARE(w->SendCount(), Count(3));
        QCOMPARE(w->BoxTexts(), QStringList());
    }

    // Text longer than the engine's 512-byte buffer is sent whole, plain or
    // as more than 512 pairs.
    void longSend_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("counted");
        QByteArray plain;
        for (int i = 0; i < 2000; ++i)
            plain += char('a' + i % 26);
        QTest::newRow("plain 511") << false << QString::fromLatin1(plain.left(511)) << plain.left(511) << 511;
        QTest::newRow("plain 512") << false << QString::fromLatin1(plain.left(512)) << plain.left(512) << 512;
        QTest::newRow("plain 2000") << false << QString::fromLatin1(plain) << plain << 2000;
        QString pairs;
        QByteArray bytes;
        for (int i = 0; i < 700; ++i) {
            pairs += QString::number(i & 0xFF, 16).rightJustified(2, u'0') + u' ';
            bytes += char(i & 0xFF);
        }
        QTest::newRow("hex 512 pairs") << true << pairs.left(512 * 3) << bytes.left(512) << 512;
        QTest::newRow("hex 513 pairs") << true << pairs.left(513 * 3) << bytes.left(513) << 513;
        QTest::newRow("hex 700 pairs") << true << pairs << bytes << 700;
    }
    void longSend()
    {
        QFETCH(bool, hex);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QVERIFY(w->Start());
        if (!hex)
            w->ClickCheckBox(IDC_HEX_SEND);
        // Pasted: a change of the send area like typing, in one go.
        w->Ctl<QPlainTextEdit>(IDC_SEND_AREA)->setPlainText(text);
        w->Click(IDC_MANUAL_SEND);
        QCOMPARE(w->Received(1, bytes.size()), bytes);
        QFETCH(int, counted);
        QCOMPARE(w->SendCount(), Count(counted));
    }

    // The counter adds up the sends.
    void counterAddsUp()
    {
        QVERIFY(w->Start());
        w->Type(IDC_SEND_AREA, "41 42");
        w->Click(IDC_MANUAL_SEND);
        QCOMPARE(w->Received(1, 2), QByteArray("AB"));
        w->Click(IDC_MANUAL_SEND);
        QCOMPARE(w->Received(1, 2), QByteArray("AB"));
        QCOMPARE(w->SendCount(), Count(4));
    }

    // Nothing is sent without a port or without text; the counter stays.
    void refusedSend_data()
    {
        QTest::addColumn<bool>("portPresent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("box");
        QTest::newRow("no port") << false << "41" << kNoPort;
        QTest::newRow("no port, empty text") << false << "" << kNoPort;
        QTest::newRow("empty text") << true << "" << kEmpty;
    }
    void refusedSend()
    {
        QFETCH(bool, portPresent);
        QFETCH(QString, text);
        QVERIFY(w->Start(portPresent));
        w->boxes.clear();
        w->Type(IDC_SEND_AREA, text);
        w->Click(IDC_MANUAL_SEND);
        QTEST(w->BoxTexts().join('|'), "box");
        QCOMPARE(w->SendCount(), Count(0));
        if (portPresent)
            QCOMPARE(w->Drain(1, 300), QByteArray());
    }

    // "清空重填" empties the send area; a send then has nothing to send.
    void clearSend()
    {
        QVERIFY(w->Start());
        w->Type(IDC_SEND_AREA, "41\n42");
        w->Click(IDC_CLEAR_SEND);
        QVERIFY(w->Ctl<QPlainTextEdit>(IDC_SEND_AREA)->toPlainText().isEmpty());
        w->Click(IDC_MANUAL_SEND);
        QCOMPARE(w->BoxTexts(), QStringList{kEmpty});
        QCOMPARE(w->SendCount(), Count(0));
    }

    // Periodic sending: off, running, or on without a timer.
    void autoSendRuns()
    {
        QVERIFY(w->Start());
        StartAutoSend("20", "41");
        QVERIFY(w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        QVERIFY(Repeats(w->Received(1, 3), "A", 3));
        // Each tick reads the area anew.
        w->ClickCheckBox(IDC_HEX_SEND);
        QByteArray plain;
        QTRY_VERIFY((plain += w->Drain(1, 20)).contains("41"));
        w->ClickCheckBox(IDC_AUTO_SEND);
        QVERIFY(!w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        w->Drain(1, 300); // a send handed over just before
        QCOMPARE(w->Drain(1, 300), QByteArray());
        QCOMPARE(w->BoxTexts(), QStringList());
    }

    void autoSendWithoutText()
    {
        QVERIFY(w->Start());
        w->TypePeriod("20");
        w->ClickCheckBox(IDC_AUTO_SEND);
        QCOMPARE(w->BoxTexts(), QStringList{kEmpty});
        QVERIFY(w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        // On, but no timer: typing now sends nothing.
        w->Type(IDC_SEND_AREA, "41");
        QCOMPARE(w->Drain(1, 300), QByteArray());
        // The next click switches it off, without a message.
        w->ClickCheckBox(IDC_AUTO_SEND);
        QVERIFY(!w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        QCOMPARE(w->BoxTexts(), QStringList{kEmpty});
        // And the one after that switches it on for real.
        w->ClickCheckBox(IDC_AUTO_SEND);
        QVERIFY(Repeats(w->Received(1, 2), "A", 2));
    }

    // Without a port, or without a positive period, it stays off; each
    // further click says so again.
    void autoSendRefused_data()
    {
        QTest::addColumn<bool>("portPresent");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("box");
        QTest::newRow("no port") << false << "1000" << kNoPort;
        QTest::newRow("period 0") << true << "0" << kBadPeriod;
        QTest::newRow("period abc") << true << "abc" << kBadPeriod;
        QTest::newRow("period -5") << true << "-5" << kBadPeriod;
        QTest::newRow("period empty") << true << "" << kBadPeriod;
    }
    void autoSendRefused()
    {
        QFETCH(bool, portPresent);
        QFETCH(QString, period);
        QFETCH(QString, box);
        QVERIFY(w->Start(portPresent));
        w->boxes.clear();
        StartAutoSend(period, "41");
        QCOMPARE(w->BoxTexts(), QStringList{box});
        QVERIFY(!w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        w->ClickCheckBox(IDC_AUTO_SEND);
        QCOMPARE(w->BoxTexts(), QStringList({box, box}));
        QVERIFY(!w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        if (portPresent)
            QCOMPARE(w->Drain(1, 300), QByteArray());
        QCOMPARE(w->SendCount(), Count(0));
    }

    // A new period is taken when periodic sending is next switched on; the
    // running timer keeps its own.
    void periodChangeWaitsForRestart_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("slow to fast") << "60000" << " 20ms";
        QTest::newRow("fast to slow") << "20" << "60000";
    }
    void periodChangeWaitsForRestart()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const bool fastFirst = first == "20";
        QVERIFY(w->Start());
        StartAutoSend(first, "41");
        if (fastFirst)
            QVERIFY(Repeats(w->Received(1, 2), "A", 2));
        else
            QCOMPARE(w->Drain(1, 300), QByteArray());

        w->TypePeriod(second);
        if (fastFirst)
            QVERIFY(Repeats(w->Received(1, 3), "A", 3)); // still ticking
        else
            QCOMPARE(w->Drain(1, 300), QByteArray());

        w->ClickCheckBox(IDC_AUTO_SEND);
        w->ClickCheckBox(IDC_AUTO_SEND);
        QVERIFY(w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        w->Drain(1, 300); // a send handed over before the switch
        if (fastFirst)
            QCOMPARE(w->Drain(1, 300), QByteArray());
        else
            QVERIFY(Repeats(w->Received(1, 3), "A", 3));
        QCOMPARE(w->BoxTexts(), QStringList());
    }

    // While a box of typed sending is up, ticks of periodic sending do
    // nothing: boxes do not pile up. (A box opened by a tick holds off its
    // own timer already; one opened by a click does not.)
    void ticksDoNotStackBoxes()
    {
        QVERIFY(w->Start());
        StartAutoSend("20", "41");
        QVERIFY(Repeats(w->Received(1, 1), "A", 1));

        TickCounter counter;
        w->dlg().installEventFilter(&counter);
        int depth = 0;
        int deepest = 0;
        int ticksWhileUp = 0;
        w->onBox = [&] {
            deepest = std::max(deepest, ++depth);
            if (depth == 1 && w->boxes.size() == 1) {
                // The box's own loop runs while the user reads it.
                const int start = counter.ticks;
                if (QTest::qWaitFor([&] { return counter.ticks >= start + 5; }))
                    ticksWhileUp = counter.ticks - start;
            }
            --depth;
        };
        // The area emptied while periodic sending runs, then a click on
        // "手动发送", with no tick in between.
        w->Ctl<QPushButton>(IDC_CLEAR_SEND)->click();
        w->Ctl<QPushButton>(IDC_MANUAL_SEND)->click();
        QVERIFY(ticksWhileUp >= 5);
        QCOMPARE(deepest, 1);
        QVERIFY(w->BoxTexts().startsWith(kEmpty));
        w->onBox = nullptr;
        w->ClickCheckBox(IDC_AUTO_SEND);
        QVERIFY(!w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
    }

    // The port lost while periodic sending runs: the tick says so once and
    // periodic sending is off, as its unticked box shows.
    void portLostWhileAutoSending()
    {
        QVERIFY(w->Start());
        qputenv("VORLAN_COM2", kAbsentPort);
        StartAutoSend("20", "41");
        QVERIFY(Repeats(w->Received(1, 1), "A", 1));
        QVERIFY(w->Choose(IDC_PORT, 1));
        QTRY_COMPARE(w->BoxTexts(), QStringList({"没有发现此串口或被占用", kNoPort}));
        QVERIFY(!w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        // Off: a click tries to switch it on and is refused again.
        w->ClickCheckBox(IDC_AUTO_SEND);
        QCOMPARE(w->BoxTexts(), QStringList({"没有发现此串口或被占用", kNoPort, kNoPort}));
        QVERIFY(!w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
    }

    // A click on "手动发送" without a port unticks periodic sending and
    // switches it off, so that the next click on the box switches it on.
    void manualSendWithoutPortEndsAutoSend()
    {
        QVERIFY(w->Start(false));
        w->boxes.clear();
        w->ClickCheckBox(IDC_AUTO_SEND); // on without a timer: the area is empty
        QCOMPARE(w->BoxTexts(), QStringList{kEmpty});
        w->Click(IDC_MANUAL_SEND);
        QCOMPARE(w->BoxTexts(), QStringList({kEmpty, kNoPort}));
        QVERIFY(!w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        w->ClickCheckBox(IDC_AUTO_SEND);
        QCOMPARE(w->BoxTexts(), QStringList({kEmpty, kNoPort, kEmpty}));
        QVERIFY(w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
    }
};

QTEST_MAIN(TestSend)
#include "tst_send.moc"
