// The receive display and counters of the real window, headless, with a
// pseudo-terminal as COM1: what each byte shows, the pause, the counters and
// their labels, the two line limits against a byte-by-byte reference on a
// twin window's area, characters in pieces, and the received text kept exact.
#include "PortWindow.h"

#include "ByteDecoder.h"
#include "ControlIds.h"
#include "Counters.h"
#include "dialog/MessageMap.h"
#include "ReadTimes.h"
#include "ReceiveLog.h"
#include "ReceiveMeasure.h"
#include "VorlanDlg.h"
#include "platform/gui/CodePage.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <optional>

namespace {

// The lines the area holds as it reports them: every block laid out.
int AreaLines(QPlainTextEdit *area)
{
    QTextDocument *document = area->document();
    auto *layout = qobject_cast<QPlainTextDocumentLayout *>(document->documentLayout());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        layout->ensureBlockLayout(block);
    return int(layout->documentSize().height());
}

QString Shown(const QByteArray &ansi)
{
    return platform::FromAnsi(ansi).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// What the area shows for `received` written into it afresh: decoded as
// the area decodes a stream, a CR LF pair one break.
QString Rewritten(const QByteArray &received)
{
    CByteDecoder decoder(platform::CodePageName());
    QString text;
    for (const char byte : received) {
        QChar chars[CByteDecoder::kMaxChars];
        text.append(chars, decoder.Feed(std::uint8_t(byte), chars));
    }
    QTextDocument document;
    document.setPlainText(text.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    return document.toPlainText();
}

// The handler's steps for one byte at a time, on an area of its own, lines
// counted by the area itself.
struct WidgetReference {
    QPlainTextEdit *area = nullptr;
    QByteArray received;
    bool crLast = false;
    int resets = 0;
    CByteDecoder decoder{platform::CodePageName()};

    // As AreaLines, remembering the blocks before the last, which appending
    // at the end leaves alone.
    int Lines()
    {
        QTextDocument *document = area->document();
        auto *layout = qobject_cast<QPlainTextDocumentLayout *>(document->documentLayout());
        if (document->blockCount() != m_blocks) {
            m_blocks = document->blockCount();
            m_linesBefore = 0;
            for (QTextBlock block = document->begin(); block != document->lastBlock(); block = block.next()) {
                layout->ensureBlockLayout(block);
                m_linesBefore += block.lineCount();
            }
        }
        layout->ensureBlockLayout(document->lastBlock());
        return m_linesBefore + document->lastBlock().lineCount();
    }

    void Receive(std::uint8_t byte, bool hex, bool autoClear, bool stamps = false, qint64 ms = 0)
    {
        QChar chars[CByteDecoder::kMaxChars];
        const bool pending = decoder.Pending();
        const int count = hex || byte == 0 ? 0 : decoder.Feed(byte, chars);
        // A CR and the LF right after it (zero bytes, which show nothing, in
        // between) are one break: the limits are looked at once it has ended.
        // Nor are a character's bytes after its first, nor the byte that
        // breaks an unfinished one off.
        const bool held = !hex && ((crLast && (byte == 0 || (count == 1 && chars[0] == u'\n'))) || pending);
        if (!held && autoClear && Lines() > 25) {
            received.clear();
            area->setPlainText(QString());
            m_blocks = -1;
            ++resets;
        }
        if (!held && Lines() > 400) {
            received = CReceiveLog::kWarning;
            area->setPlainText(Shown(received));
            m_blocks = -1;
            ++resets;
        }
        QString piece;
        // With stamps, a line of the area begins with the time its first byte came.
        const int characters = area->document()->characterCount();
        const bool lineStart =
            characters <= 1 || area->document()->characterAt(characters - 2) == QChar::ParagraphSeparator;
        const bool burst = !hexStamped || ms - lastMs >= CReceiveLog::kBurstGapMs;
        hexStamped = hex && stamps;
        lastMs = ms;
        if (hex && stamps && (burst || lineStart)) {
            if (!lineStart) {
                piece += u'\n';
                received += "\r\n";
            }
            piece += CReceiveLog::StampText(ms);
            received += CReceiveLog::StampText(ms).toLatin1();
        } else if (!hex && stamps && lineStart && !held) {
            piece += CReceiveLog::StampText(ms);
            received += CReceiveLog::StampText(ms).toLatin1();
        }
        if (hex) {
            piece += QString::asprintf("%02X ", byte);
            received += QByteArray::number(byte, 16).toUpper().rightJustified(2, '0') + ' ';
        } else if (byte != 0) {
            received += char(byte);
            for (const QChar c : QStringView(chars, count)) {
                if (c != u'\n' || !crLast)
                    piece += c == u'\r' ? QChar(u'\n') : c;
                crLast = c == u'\r';
            }
        }
        QTextCursor cursor(area->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(piece);
    }

    bool hexStamped = false;
    qint64 lastMs = 0;

private:
    int m_blocks = -1;
    int m_linesBefore = 0;
};

QByteArray MakeLines(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray data;
    while (data.size() < size) {
        const int length = random.bounded(160);
        for (int i = 0; i < length; ++i)
            data.append(random.bounded(6) == 0 ? ' ' : char('a' + random.bounded(26)));
        data.append(random.bounded(4) == 0 ? "\n" : "\r\n");
    }
    return data.left(size);
}

QByteArray MakeRandom(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray data(size, '\0');
    for (char &byte : data)
        byte = char(random.bounded(256));
    return data;
}

} // namespace

class TestReceive : public QObject {
    Q_OBJECT

    std::optional<PortWindow> m_window;

    template <class T = QWidget>
    T *Ctl(int id) const
    {
        return m_window->Ctl<T>(id);
    }
    QPlainTextEdit *Area() const { return Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA); }

    // One hand-off from the engine, as the monitor thread delivers it; the
    // area brought up to date at once rather than at the frame's end.
    void Handoff(const QByteArray &bytes, bool flush = true, std::span<const ReadTime> times = {})
    {
        PortNotification notification;
        notification.port = 1;
        notification.received =
            std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
        notification.readTimes = times;
        m_window->dlg().OnPortNotification(notification);
        if (flush)
            m_window->dlg().FlushReceiveDisplay();
    }
    void Send(std::uint8_t byte, int port = 1)
    {
        m_window->dlg().SendMessage(WM_PORT_RECEIVED, byte, port);
        m_window->dlg().FlushReceiveDisplay();
    }
    void Feed(const QByteArray &bytes, int handoff)
    {
        for (qsizetype at = 0; at < bytes.size(); at += handoff)
            Handoff(bytes.mid(at, handoff));
    }
    void SetDisplay(bool hex, bool autoClear)
    {
        Ctl<QCheckBox>(IDC_HEX_DISPLAY)->setChecked(hex);
        Ctl<QCheckBox>(IDC_AUTO_CLEAR)->setChecked(autoClear);
    }
    static QString RecvLabel(int count) { return QStringLiteral("接收计数：:%1").arg(count); }

private slots:
    void init()
    {
        m_window.emplace();
        QVERIFY(m_window->Start());
        QCOMPARE(m_window->boxes.size(), std::size_t(0));
    }
    void cleanup() { m_window.reset(); }

    // From the device through the engine: each byte counted, shown and kept.
    void bytesFromDevice_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("received");
        QTest::newRow("text 65 66 0") << false << QByteArray("AB\0", 3) << QStringLiteral("AB") << QByteArray("AB");
        QTest::newRow("hex 65 66 0") << true << QByteArray("AB\0", 3) << QStringLiteral("41 42 00 ")
                                     << QByteArray("41 42 00 ");
        QTest::newRow("hex 10") << true << QByteArray("\n") << QStringLiteral("0A ") << QByteArray("0A ");
        QTest::newRow("text line") << false << QByteArray("OK\r\n") << QStringLiteral("OK\n") << QByteArray("OK\r\n");
    }
    void bytesFromDevice()
    {
        QFETCH(bool, hex);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(QByteArray, received);
        SetDisplay(hex, true);
        QVERIFY(m_window->device(1).Write(bytes));
        QTRY_COMPARE(Ctl<QLabel>(IDC_RECEIVE_COUNT)->text(), RecvLabel(int(bytes.size())));
        QTRY_COMPARE(Area()->toPlainText(), shown);
        QCOMPARE(m_window->dlg().ReceivedText(), received);
        QCOMPARE(g_nReceived, std::int32_t(bytes.size()));
        // Scrolled into view with the caret at the end.
        QCOMPARE(Area()->textCursor().position(), Area()->document()->characterCount() - 1);
    }

    // Only ports 1 to 5 count.
    void portNumber_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("taken");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("5") << 5 << true;
        QTest::newRow("6") << 6 << false;
    }
    void portNumber()
    {
        QFETCH(int, port);
        QFETCH(bool, taken);
        Send('A', port);
        QCOMPARE(g_nReceived, std::int32_t(taken ? 1 : 0));
        QCOMPARE(Ctl<QLabel>(IDC_RECEIVE_COUNT)->text(), taken ? RecvLabel(1) : QStringLiteral("接收计数：0"));
        QCOMPARE(Area()->toPlainText(), taken ? QStringLiteral("41 ") : QString());
        QCOMPARE(m_window->dlg().ReceivedText(), taken ? QByteArray("41 ") : QByteArray());
    }

    // Paused, bytes are counted but neither shown nor kept; after resuming
    // only new bytes show.
    void pauseCountsWithoutShowing()
    {
        auto *button = Ctl<QPushButton>(IDC_STOP_DISPLAY);
        QCOMPARE(button->text(), QStringLiteral("停止显示"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("继续显示"));
        QVERIFY(m_window->device(1).Write("AB"));
        QTRY_COMPARE(Ctl<QLabel>(IDC_RECEIVE_COUNT)->text(), RecvLabel(2));
        QCOMPARE(Area()->toPlainText(), QString());
        QCOMPARE(m_window->dlg().ReceivedText(), QByteArray());

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("停止显示"));
        QVERIFY(m_window->device(1).Write("C"));
        QTRY_COMPARE(Ctl<QLabel>(IDC_RECEIVE_COUNT)->text(), RecvLabel(3));
        QTRY_COMPARE(Area()->toPlainText(), QStringLiteral("43 "));
        QCOMPARE(m_window->dlg().ReceivedText(), QByteArray("43 "));
    }

    // "计数清零" zeroes both counts and labels and leaves the area alone.
    void resetCounts()
    {
        Handoff("xyz");
        g_counts.AddSent(7);
        QCOMPARE(Ctl<QLabel>(IDC_RECEIVE_COUNT)->text(), RecvLabel(3));
        QTest::mouseClick(Ctl(IDC_RESET_COUNTS), Qt::LeftButton);
        QCOMPARE(g_nReceived, 0);
        QCOMPARE(g_nSent, 0);
        QCOMPARE(Ctl<QLabel>(IDC_RECEIVE_COUNT)->text(), QStringLiteral("接收计数：0"));
        QCOMPARE(Ctl<QLabel>(IDC_SEND_COUNT)->text(), QStringLiteral("发送计数：0"));
        QCOMPARE(Area()->toPlainText(), QStringLiteral("78 79 7A "));
        Handoff("!");
        QCOMPARE(Ctl<QLabel>(IDC_RECEIVE_COUNT)->text(), RecvLabel(1));
    }

    // "清空接收" empties the area and the received text, keeps the count, and
    // writes every exchanged text back from its member.
    void clearReceive()
    {
        Handoff("abc");
        auto *savePath = Ctl<QLineEdit>(IDC_SAVE_PATH);
        savePath->setText(QStringLiteral("已保存"));
        QTest::mouseClick(Ctl(IDC_CLEAR_RECEIVE), Qt::LeftButton);
        QCOMPARE(Area()->toPlainText(), QString());
        QCOMPARE(m_window->dlg().ReceivedText(), QByteArray());
        QCOMPARE(Ctl<QLabel>(IDC_RECEIVE_COUNT)->text(), RecvLabel(3));
        QCOMPARE(savePath->text(), QDir::homePath() + QStringLiteral("/SerialData"));
        Handoff("d");
        QCOMPARE(Area()->toPlainText(), QStringLiteral("64 "));
    }

    // At the limit exactly: with 25 (400) lines nothing happens; the byte that
    // arrives when the area holds 26 (401) follows the clear (the warning).
    void limitEdge_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("autoClear");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("auto-clear, hex") << true << true << QByteArray("\x5A") << 25 << QByteArray();
        QTest::newRow("auto-clear, text lines") << false << true << QByteArray("line\r\n") << 25 << QByteArray();
        QTest::newRow("no auto-clear, text lines") << false << false << QByteArray("y\r\n") << 400
                                                   << QByteArray(CReceiveLog::kWarning);
        QTest::newRow("no auto-clear, wrapped lines") << false << false << QByteArray("w ").repeated(70) + "\n" << 400
                                                      << QByteArray(CReceiveLog::kWarning);
    }
    void limitEdge()
    {
        QFETCH(bool, hex);
        QFETCH(bool, autoClear);
        QFETCH(QByteArray, pattern);
        QFETCH(int, limit);
        QFETCH(QByteArray, after);
        SetDisplay(hex, autoClear);
        // Byte by byte until the area holds limit + 1 lines; it never shrinks.
        qsizetype i = 0;
        int lines = AreaLines(Area());
        while (lines <= limit) {
            const int before = Area()->document()->characterCount();
            Send(std::uint8_t(pattern[i++ % pattern.size()]));
            QVERIFY(Area()->document()->characterCount() >= before);
            lines = AreaLines(Area());
        }
        QCOMPARE(lines, limit + 1);
        Send('Q');
        const QByteArray q = hex ? QByteArray("51 ") : QByteArray("Q");
        QCOMPARE(m_window->dlg().ReceivedText(), after + q);
        QCOMPARE(Area()->toPlainText(), Shown(after + q));
    }

    // Limits passed in the middle of hand-offs of any size leave exactly
    // what appending byte by byte leaves, lines counted by the area itself.
    void limitsMatchByteByByte_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("autoClear");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("handoff");
        QTest::addColumn<bool>("stamps");
        const QByteArray random = MakeRandom(1700, 3);
        const QByteArray lines = MakeLines(30000, 5);
        const QByteArray shortLines = MakeLines(3000, 9);
        const QByteArray crLf = QByteArray("x\r\n").repeated(500);
        const QByteArray noise = MakeRandom(30000, 11);
        for (const int handoff : {1, 97, 4096, 65536}) {
            const QByteArray h = " / " + QByteArray::number(handoff);
            QTest::newRow("hex auto-clear" + h) << true << true << random << handoff << false;
            QTest::newRow("text auto-clear, random" + h) << false << true << noise.left(8000) << handoff << false;
            QTest::newRow("text 400 lines, random" + h) << false << false << noise << handoff << false;
            QTest::newRow("text auto-clear" + h) << false << true << shortLines << handoff << false;
            QTest::newRow("text 400 lines" + h) << false << false << lines << handoff << false;
            QTest::newRow("text auto-clear, CR LF" + h) << false << true << crLf << handoff << false;
            QTest::newRow("text 400 lines, CR LF" + h) << false << false << crLf << handoff << false;
            // Stamps are text like any other for the limits.
            QTest::newRow("stamped hex auto-clear" + h) << true << true << random << handoff << true;
            QTest::newRow("stamped hex 400 lines" + h) << true << false << noise << handoff << true;
            QTest::newRow("stamped text auto-clear" + h) << false << true << shortLines << handoff << true;
            QTest::newRow("stamped text 400 lines" + h) << false << false << lines << handoff << true;
            QTest::newRow("stamped text 400 lines, CR LF" + h) << false << false << crLf << handoff << true;
        }
        // A line breaks where it does within its paragraph: measured alone,
        // the last line of this noise once took one line fewer than the area.
        QTest::newRow("text 400 lines, random, line in context") << false << false << MakeRandom(30000, 15) << 97
                                                                 << false;
        // A clear right after an unfinished character: nothing of it is left
        // in the area that the received text does not show.
        QTest::newRow("text auto-clear, random, broken character") << false << true << MakeRandom(8000, 14) << 97
                                                                   << false;
    }
    void limitsMatchByteByByte()
    {
        QFETCH(bool, hex);
        QFETCH(bool, autoClear);
        QFETCH(QByteArray, bytes);
        QFETCH(int, handoff);
        QFETCH(bool, stamps);
        SetDisplay(hex, autoClear);
        m_window->dlg().SetTimestamps(stamps);
        const std::vector<qint64> times = MakeTimes(bytes.size(), 5);
        // The twin window's area has the same font and width.
        qputenv("VORLAN_COM1", kAbsentPort);
        CVorlanDlg twin;
        twin.Create();
        twin.show();
        qputenv("VORLAN_COM1", m_window->device(1).slavePath().toLocal8Bit());
        QVERIFY(QTest::qWaitForWindowExposed(&twin));
        WidgetReference reference;
        reference.area = twin.findChild<QPlainTextEdit *>(ControlName(IDC_RECEIVE_AREA));
        QCOMPARE(reference.area->viewport()->width(), Area()->viewport()->width());

        for (qsizetype at = 0; at < bytes.size(); at += handoff) {
            const QByteArray chunk = bytes.mid(at, handoff);
            for (qsizetype i = 0; i < chunk.size(); ++i)
                reference.Receive(std::uint8_t(chunk[i]), hex, autoClear, stamps, times[std::size_t(at + i)]);
            Handoff(chunk, true, ReadTimes(times, at, chunk.size()));
            QCOMPARE(Area()->toPlainText(), reference.area->toPlainText());
            QCOMPARE(m_window->dlg().ReceivedText(), reference.received);
            // The area is what the received text shows: a clear writes
            // nothing the area did not have.
            QCOMPARE(Rewritten(m_window->dlg().ReceivedText()), Area()->toPlainText());
        }
        QCOMPARE(AreaLines(Area()), AreaLines(reference.area));
        QCOMPARE(AreaLines(Area()), reference.Lines());
        QVERIFY(reference.resets > 0);
        QCOMPARE(g_nReceived, std::int32_t(bytes.size()));

        // "保存数据" writes, after its date line, what the area shows.
        QTemporaryDir folder;
        Ctl<QLineEdit>(IDC_SAVE_PATH)->setText(folder.path());
        QTest::mouseClick(Ctl(IDC_SAVE_DATA), Qt::LeftButton);
        QFile file(folder.filePath(QStringLiteral("Recv00.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        const QByteArray body = saved.mid(saved.indexOf("\r\n") + 2);
        QCOMPARE(body, reference.received);
        QCOMPARE(Rewritten(body), Area()->toPlainText());
    }

    // Hand-offs close together are shown together at the end of the frame;
    // the received text and the count are current at once.
    void frameCatchesUp()
    {
        SetDisplay(false, false);
        Handoff("one ", false);
        Handoff("two ", false);
        Handoff("three", false);
        QCOMPARE(m_window->dlg().ReceivedText(), QByteArray("one two three"));
        QCOMPARE(Ctl<QLabel>(IDC_RECEIVE_COUNT)->text(), RecvLabel(13));
        QTRY_COMPARE(Area()->toPlainText(), QStringLiteral("one two three"));
        // Typing, or any exchange, takes the area up to date first. No event
        // loop runs in between: the frame that "!" opens is still running.
        Handoff("!", false);
        Handoff("?", false);
        QCOMPARE(Area()->toPlainText(), QStringLiteral("one two three!"));
        Area()->setFocus();
        Area()->moveCursor(QTextCursor::End);
        QTest::keyClick(Area(), Qt::Key_X);
        QCOMPARE(Area()->toPlainText(), QStringLiteral("one two three!?x"));
        Handoff("#", false);
        QVERIFY(m_window->dlg().UpdateData(true));
        QCOMPARE(m_window->dlg().ReceivedText(), QByteArray("one two three!?x#"));
    }

    // The measure's lines are the area's own, quick path or not.
    void measureMatchesArea_data()
    {
        QTest::addColumn<QString>("paragraph");
        const QString words = QStringLiteral("the quick brown fox jumps over the lazy dog ").repeated(12);
        QTest::newRow("words") << words;
        QTest::newRow("leading spaces") << QStringLiteral("   ") + words;
        QTest::newRow("double spaces") << QString(words).replace(QLatin1Char(' '), QLatin1String("  "));
        QTest::newRow("letter-like symbols") << QStringLiteral("a=b*c#d_e@f&g 12345 ").repeated(20);
        QTest::newRow("punctuation") << QStringLiteral("v1.2,x:3;y-4/z!w?q ").repeated(25) + QStringLiteral("a.b.0c");
        QTest::newRow("one long word") << QString(300, QLatin1Char('x'));
        QTest::newRow("long word among short") << QStringLiteral("ab cd ") + QString(120, QLatin1Char('y'))
                                                      + QStringLiteral(" ef");
        QTest::newRow("Chinese") << QStringLiteral("中文字符串测试，").repeated(30);
        QTest::newRow("tabs") << QStringLiteral("a\tbb\tccc\t").repeated(40);
        QTest::newRow("hex pairs") << QStringLiteral("4F 0A ").repeated(60);
        QTest::newRow("stamped words") << QStringLiteral("[09:05:01.042] ") + words;
        QTest::newRow("stamped long word") << QStringLiteral("[09:05:01.042] ") + QString(120, QLatin1Char('y'));
        QTest::newRow("stamped hex pairs") << QStringLiteral("[23:59:59.999] ") + QStringLiteral("4F 0A ").repeated(60);
    }
    void measureMatchesArea()
    {
        QFETCH(QString, paragraph);
        CReceiveMeasure measure(Area());
        measure.Refresh();
        const std::size_t lines = measure.LineStarts(paragraph).size();
        Area()->setPlainText(paragraph);
        QCOMPARE(int(lines), AreaLines(Area()));
        QVERIFY(lines > 1 || paragraph.size() < 40);
    }

    // A character whose bytes come one by one, or split over two hand-offs,
    // shows whole once complete.
    void characterInPieces_data()
    {
        QTest::addColumn<QByteArrayList>("handoffs");
        QTest::addColumn<QString>("shown");
        QTest::newRow("byte by byte") << QByteArrayList{"\xE4", "\xB8", "\xAD"} << QStringLiteral("中");
        QTest::newRow("split two and one") << QByteArrayList{"A\xE4\xB8", "\xAD" "B"} << QStringLiteral("A中B");
        QTest::newRow("split one and two") << QByteArrayList{"\xE6", "\x96\x87\r", "\n"} << QStringLiteral("文\n");
    }
    void characterInPieces()
    {
        QFETCH(QByteArrayList, handoffs);
        QFETCH(QString, shown);
        if (platform::CodePageName() != "UTF-8")
            QSKIP("the rows are UTF-8");
        SetDisplay(false, true);
        QByteArray all;
        for (const QByteArray &bytes : handoffs) {
            Handoff(bytes);
            all += bytes;
            QVERIFY(!Area()->toPlainText().contains(QChar(0xFFFD)));
        }
        QCOMPARE(Area()->toPlainText(), shown);
        QCOMPARE(m_window->dlg().ReceivedText(), all);
    }

    // The received text keeps bytes that form no character exactly; reading
    // the area back does not replace them unless the user has typed in it.
    void invalidBytesKept()
    {
        SetDisplay(false, true);
        const QByteArray bytes("\xFF" "A\x80\xE4\xB8" "B\xC0", 7);
        Handoff(bytes);
        QVERIFY(Area()->toPlainText().contains(QChar(0xFFFD)));
        QCOMPARE(m_window->dlg().ReceivedText(), bytes);
        QVERIFY(m_window->dlg().UpdateData(true));
        QCOMPARE(m_window->dlg().ReceivedText(), bytes);
        Handoff("C");
        QVERIFY(m_window->dlg().UpdateData(true));
        QCOMPARE(m_window->dlg().ReceivedText(), bytes + "C");

        // Typed text is the user's: the area's whole text is taken then.
        Area()->setFocus();
        Area()->moveCursor(QTextCursor::End);
        QTest::keyClick(Area(), Qt::Key_T);
        QVERIFY(m_window->dlg().UpdateData(true));
        QCOMPARE(m_window->dlg().ReceivedText(), platform::ToAnsi(Area()->toPlainText()));
        QVERIFY(m_window->dlg().ReceivedText().endsWith("Ct"));
        // Received bytes still go at the end, after the typed text.
        Handoff("D");
        QVERIFY(Area()->toPlainText().endsWith(QStringLiteral("CtD")));
    }
};

QTEST_MAIN(TestReceive)
#include "tst_receive.moc"
