// Local echo on the real window, headless, with a pseudo-terminal as COM1:
// what is sent (typed, periodically, a file) shown in the receive area, marked
// and in a colour of its own, and nothing else changed: the counter, the
// saved file, the recording and the line limits hold what was received.
#include "FolderAnswer.h"
#include "PortWindow.h"
#include "ReceiveMenu.h"

#include "ControlIds.h"
#include "Counters.h"
#include "EchoArea.h"
#include "platform/gui/OpenFileDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

namespace {

QString Marked(QString text)
{
    return text.replace(QLatin1String(">"), CEchoArea::kMark.toString());
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestEcho : public QObject {
    Q_OBJECT

    std::unique_ptr<PortWindow> m_w;
    QTemporaryDir m_dir;

    QPlainTextEdit *Area() const { return m_w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA); }
    void SetDisplay(bool hex, bool autoClear)
    {
        m_w->Ctl<QCheckBox>(IDC_HEX_DISPLAY)->setChecked(hex);
        m_w->Ctl<QCheckBox>(IDC_AUTO_CLEAR)->setChecked(autoClear);
    }
    // Typed into the send area and sent with the button.
    void SendTyped(const QString &text, bool hexSend = false)
    {
        m_w->Ctl<QCheckBox>(IDC_HEX_SEND)->setChecked(hexSend);
        m_w->Click(IDC_CLEAR_SEND);
        m_w->Type(IDC_SEND_AREA, text);
        m_w->Click(IDC_MANUAL_SEND);
    }
    bool StartWithEcho(bool byMenu)
    {
        m_w->startOptions.echo = !byMenu;
        if (!m_w->Start())
            return false;
        return !byMenu || PickFromReceiveMenu(Area(), QStringLiteral("回显发送的数据"));
    }
    // The colour the area shows the character at `position` in.
    QColor ColourAt(int position) const
    {
        QTextCursor cursor(Area()->document());
        cursor.setPosition(position + 1);
        return cursor.charFormat().foreground().color();
    }

private slots:
    void init()
    {
        // The history of sent text and the saved commands kept here.
        QVERIFY(m_dir.isValid());
        qputenv("XDG_STATE_HOME", m_dir.filePath(QStringLiteral("state")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
        m_w = std::make_unique<PortWindow>();
    }
    void cleanup() { m_w.reset(); }

    // Off at start, and the menu item says so; --echo or the item turn it on.
    void offAtStart()
    {
        QVERIFY(m_w->Start());
        QVERIFY(!m_w->dlg().Echo());
        SetDisplay(false, true);
        SendTyped(QStringLiteral("AT"));
        QCOMPARE(m_w->device(1).Read(2), QByteArray("AT"));
        QCOMPARE(Area()->toPlainText(), QString());
        QMenu *menu = OpenReceiveMenu(Area());
        QVERIFY(menu);
        QAction *item = PortWindow::MenuItem(menu, QStringLiteral("回显发送的数据"));
        QVERIFY(item && item->isCheckable() && !item->isChecked());
        menu->close();
    }

    void typedSendShown_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<bool>("hexDisplay");
        QTest::addColumn<bool>("hexSend");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << true << false << false << "AT" << QByteArray("AT") << ">AT\n";
        QTest::newRow("text, lines") << false << false << false << "AT\nI" << QByteArray("AT\r\nI") << ">AT\n>I\n";
        QTest::newRow("hex send, text display") << false << false << true << "41 54 0D" << QByteArray("AT\r")
                                                << ">AT\n";
        QTest::newRow("hex display") << true << true << false << "AT" << QByteArray("AT") << ">41 54 \n";
    }
    void typedSendShown()
    {
        QFETCH(bool, byMenu);
        QFETCH(bool, hexDisplay);
        QFETCH(bool, hexSend);
        QFETCH(QString, typed);
        QFETCH(QByteArray, sent);
        QFETCH(QString, shown);
        QVERIFY(StartWithEcho(byMenu));
        SetDisplay(hexDisplay, true);
        const QString counter = m_w->Ctl<QLabel>(IDC_RECEIVE_COUNT)->text();
        SendTyped(typed, hexSend);
        QCOMPARE(m_w->device(1).Read(sent.size()), sent);
        QCOMPARE(Area()->toPlainText(), Marked(shown));
        // Not received: not counted, not in the received text.
        QCOMPARE(g_nReceived, 0);
        QCOMPARE(m_w->Ctl<QLabel>(IDC_RECEIVE_COUNT)->text(), counter);
        QCOMPARE(m_w->dlg().ReceivedText(), QByteArray());
        // A colour of its own, which received text after it does not take.
        QVERIFY(m_w->device(1).Write("ok"));
        QTRY_VERIFY(Area()->toPlainText().endsWith(hexDisplay ? QStringLiteral("6F 6B ") : QStringLiteral("ok")));
        const QColor received = ColourAt(Area()->toPlainText().size() - 1);
        QVERIFY(ColourAt(0) != received);
        QCOMPARE(received, Area()->palette().text().color());
    }

    // Received, sent, received: the area shows all three in turn; the counter,
    // the save, the recording and the received text hold the received bytes
    // alone, and rewriting the windows' fields keeps the echo.
    void onlyReceivedKept()
    {
        QVERIFY(StartWithEcho(false));
        SetDisplay(false, true);
        const QString log = m_dir.filePath(QStringLiteral("session.log"));
        QVERIFY(m_w->dlg().StartRecording(log));
        QVERIFY(m_w->device(1).Write("OK\r\nRE"));
        QTRY_COMPARE(Area()->toPlainText(), QStringLiteral("OK\nRE"));
        SendTyped(QStringLiteral("AT"));
        QCOMPARE(m_w->device(1).Read(2), QByteArray("AT"));
        QVERIFY(m_w->device(1).Write("ADY"));
        QTRY_COMPARE(Area()->toPlainText(), Marked(QStringLiteral("OK\nRE\n>AT\nADY")));
        QCOMPARE(g_nReceived, 9);
        QCOMPARE(m_w->dlg().ReceivedText(), QByteArray("OK\r\nREADY"));
        // Every field written back (清空发送 does): the area stays as it is.
        m_w->Click(IDC_CLEAR_SEND);
        QCOMPARE(Area()->toPlainText(), Marked(QStringLiteral("OK\nRE\n>AT\nADY")));

        const QString folder = m_dir.filePath(QStringLiteral("saved"));
        auto *savePath = m_w->Ctl<QLineEdit>(IDC_SAVE_PATH);
        savePath->setText(folder);
        m_w->Click(IDC_SAVE_DATA);
        QVERIFY(ReadAll(folder + QStringLiteral("/Recv00.txt")).endsWith("\r\nOK\r\nREADY"));
        QVERIFY(!ReadAll(folder + QStringLiteral("/Recv00.txt")).contains("AT"));
        m_w->dlg().StopRecording();
        QCOMPARE(ReadAll(log), QByteArray("OK\r\nREADY"));

        // Cleared, the echo goes with the received text.
        m_w->Click(IDC_CLEAR_RECEIVE);
        QCOMPARE(Area()->toPlainText(), QString());
    }

    // Periodic sending and a file sent raw are shown as they go out.
    void periodicAndFile()
    {
        QVERIFY(StartWithEcho(false));
        SetDisplay(false, true);
        m_w->Ctl<QCheckBox>(IDC_HEX_SEND)->setChecked(false);
        m_w->Type(IDC_SEND_AREA, QStringLiteral("P"));
        m_w->TypePeriod(QStringLiteral("20"));
        m_w->ClickCheckBox(IDC_AUTO_SEND);
        QTRY_VERIFY(Area()->toPlainText().count(Marked(QStringLiteral(">P\n"))) >= 2);
        m_w->ClickCheckBox(IDC_AUTO_SEND);
        m_w->Click(IDC_CLEAR_RECEIVE);
        (void)m_w->device(1).Drain(200);

        const QString path = m_dir.filePath(QStringLiteral("out.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("line 1\r\nline 2") == 14);
        file.close();
        platform::SetOpenFileHandler([path](const platform::OpenFileRequest &) { return path; });
        m_w->Click(IDC_CHOOSE_SEND_FILE);
        platform::SetOpenFileHandler(nullptr);
        m_w->Click(IDC_SEND_FILE);
        QCOMPARE(m_w->device(1).Read(14), QByteArray("line 1\r\nline 2"));
        QTRY_COMPARE(Area()->toPlainText(), Marked(QStringLiteral(">line 1\n>line 2\n")));
        QCOMPARE(g_nReceived, 0);
    }

    // A saved command sent with its key goes out the same way.
    void savedCommand()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("config/vorlan"))));
        QFile commands(m_dir.filePath(QStringLiteral("config/vorlan/commands.json")));
        QVERIFY(commands.open(QIODevice::WriteOnly));
        commands.write(R"({"commands": [{"name": "版本", "text": "AT+GMR\r\n"}]})");
        commands.close();
        QVERIFY(StartWithEcho(true));
        SetDisplay(false, true);
        m_w->Ctl(IDC_SEND_AREA)->setFocus();
        QTest::keyClick(m_w->Ctl(IDC_SEND_AREA), Qt::Key_F1);
        QCOMPARE(m_w->device(1).Read(8), QByteArray("AT+GMR\r\n"));
        QTRY_COMPARE(Area()->toPlainText(), Marked(QStringLiteral(">AT+GMR\n")));
        QCOMPARE(g_nReceived, 0);
    }

    // Auto-clear counts received lines only: 30 lines of echo and 20
    // received lines are kept; the 26th received line clears the area, echo
    // and all.
    void lineLimitsCountReceived()
    {
        QVERIFY(StartWithEcho(false));
        SetDisplay(false, true);
        QString lines;
        for (int i = 0; i < 30; ++i)
            lines += QStringLiteral("s%1\n").arg(i);
        lines.chop(1);
        SendTyped(lines);
        QByteArray received;
        for (int i = 0; i < 20; ++i)
            received += "r" + QByteArray::number(i) + "\r\n";
        QVERIFY(m_w->device(1).Write(received));
        QTRY_VERIFY(Area()->toPlainText().endsWith(QStringLiteral("r19\n")));
        QVERIFY(Area()->toPlainText().startsWith(Marked(QStringLiteral(">s0\n"))));
        QCOMPARE(Area()->document()->blockCount(), 30 + 20 + 1);
        QVERIFY(m_w->device(1).Write("r20\r\nr21\r\nr22\r\nr23\r\nr24\r\nr25"));
        QTRY_COMPARE(Area()->toPlainText(), QStringLiteral("r25"));
    }
};

QTEST_MAIN(TestEcho)
#include "tst_echo.moc"
