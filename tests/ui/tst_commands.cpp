// The history of typed sends and the saved commands in the real window,
// headless, against a pseudo-terminal: keys, clicks and sequences reaching
// the wire, the boxes, and the files kept between runs.
#include "PortWindow.h"

#include "ControlIds.h"
#include "VorlanDlgCommands.h"
#include "commands/gui/CommandPanel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

const QString kNoPort = QStringLiteral("串口没有打开，请打开串口");

// The file's commands: text, hex, a sequence waiting for OK, and one paced.
const QByteArray kCommands = R"({"commands": [
  {"name": "版本", "text": "AT+GMR\r\n"},
  {"name": "复位", "hex": "55 AA 01 00"},
  {"name": "启动", "steps": [{"text": "AT\r"}, {"wait_for": "O+K", "timeout_ms": 3000},
                             {"wait_ms": 10}, {"text": "ATI\r"}]},
  {"name": "慢", "text": "ABC", "char_delay_ms": 40},
  {"name": "等不到", "steps": [{"wait_for": "READY", "timeout_ms": 100}, {"text": "never"}]}
]})";

} // namespace

class TestCommands : public QObject {
    Q_OBJECT
    std::unique_ptr<PortWindow> w;
    std::unique_ptr<QTemporaryDir> m_state;
    std::unique_ptr<QTemporaryDir> m_config;

    QString CommandsFile() const { return m_config->path() + QStringLiteral("/vorlan/commands.json"); }
    bool WriteCommands(const QByteArray &json)
    {
        QDir().mkpath(m_config->path() + QStringLiteral("/vorlan"));
        QFile file(CommandsFile());
        return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
    }
    CCommandPanel *Panel() const { return w->dlg().findChild<CCommandPanel *>(QStringLiteral("commandPanel")); }
    CCommandPanel *OpenPanel()
    {
        QMenu *menu = w->ContextMenu(IDC_SEND_AREA);
        if (!menu)
            return nullptr;
        QAction *entry = PortWindow::MenuItem(menu, QStringLiteral("命令面板..."));
        menu->close();
        if (!entry)
            return nullptr;
        entry->trigger();
        CCommandPanel *panel = Panel();
        return panel && QTest::qWaitForWindowExposed(panel) ? panel : nullptr;
    }
    // Typed and sent with 手动发送, as plain text.
    void TypeAndSend(const QString &text)
    {
        auto *edit = w->Ctl<QPlainTextEdit>(IDC_SEND_AREA);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        w->Type(IDC_SEND_AREA, text);
        w->Click(IDC_MANUAL_SEND);
    }

private slots:
    void init()
    {
        m_state = std::make_unique<QTemporaryDir>();
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_state->isValid() && m_config->isValid());
        qputenv("XDG_STATE_HOME", m_state->path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
        w = std::make_unique<PortWindow>();
    }
    void cleanup() { w.reset(); }

    // F1 to F12 in the window or the panel and a click on a command's
    // button send it as typed sending would, counted as sent.
    void sendsReachTheWire_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("lineEnd"); // the send area's choice; empty: CR LF
        QTest::newRow("F1 in the window") << "window F1" << QByteArray("AT+GMR\r\n") << QString();
        QTest::newRow("F1 with LF chosen") << "window F1" << QByteArray("AT+GMR\n") << QStringLiteral("LF");
        QTest::newRow("F2 in the panel") << "panel F2" << QByteArray("\x55\xAA\x01\x00", 4) << QString();
        QTest::newRow("a click") << "click 1" << QByteArray("AT+GMR\r\n") << QString();
    }
    void sendsReachTheWire()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, lineEnd);
        QVERIFY(WriteCommands(kCommands));
        QVERIFY(w->Start());
        if (!lineEnd.isEmpty()) {
            QMenu *menu = w->ContextMenu(IDC_SEND_AREA);
            QVERIFY(menu);
            PortWindow::MenuItem(menu, QStringLiteral("换行符/") + lineEnd)->trigger();
            menu->close();
        }
        if (how.startsWith(QLatin1String("window"))) {
            w->Ctl(IDC_SEND_AREA)->setFocus();
            QTest::keyClick(w->Ctl(IDC_SEND_AREA), how.endsWith(QLatin1String("F1")) ? Qt::Key_F1 : Qt::Key_F2);
        } else {
            CCommandPanel *panel = OpenPanel();
            QVERIFY(panel);
            panel->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(panel));
            if (how.startsWith(QLatin1String("panel")))
                QTest::keyClick(panel, Qt::Key_F2);
            else
                QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("command1")), Qt::LeftButton);
        }
        QCOMPARE(w->Received(1, bytes.size()), bytes);
        QCOMPARE(w->SendCount(), QStringLiteral("发送计数：%1").arg(bytes.size()));
        QCOMPARE(w->BoxTexts(), QStringList());
    }

    // With the port closed a command gives the window's usual box.
    void closedPort()
    {
        QVERIFY(WriteCommands(kCommands));
        QVERIFY(w->Start(false));
        const QStringList before = w->BoxTexts(); // the failed open's
        QTest::keyClick(w->Ctl(IDC_SEND_AREA), Qt::Key_F1);
        QCOMPARE(w->BoxTexts(), before + QStringList{kNoPort});
        QCOMPARE(w->SendCount(), QStringLiteral("发送计数：0"));
    }

    // A file that does not parse: one box with the file, line and reason;
    // the panel is empty; the file stays as it was.
    void badFile()
    {
        const QByteArray bad = "{\"commands\": [\n{\"name\": \"a\",\n\"hex\": \"55 A\"}]}";
        QVERIFY(WriteCommands(bad));
        QVERIFY(w->Start());
        QTRY_COMPARE(w->boxes.size(), std::size_t(1));
        const QString text = w->boxes.front().text;
        QVERIFY2(text.contains(CommandsFile()) && text.contains(QStringLiteral("第 3 行"))
                     && text.contains(QStringLiteral("十六进制")),
                 qPrintable(text));
        CCommandPanel *panel = OpenPanel();
        QVERIFY(panel);
        QVERIFY(panel->Commands().commands.empty());
        QFile file(CommandsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bad);
        QCOMPARE(w->boxes.size(), std::size_t(1));
    }

    // Typed sends are kept newest first, a repeat of the newest once;
    // Ctrl+Up/Ctrl+Down step through them in the send area, "最近发送"
    // lists them, and a new window finds them again.
    void history()
    {
        QVERIFY(w->Start());
        w->ClickCheckBox(IDC_HEX_SEND); // plain text
        for (const char *text : {"AT", "ATI", "ATI"}) {
            TypeAndSend(QString::fromLatin1(text));
            QCOMPARE(w->Received(1, qsizetype(strlen(text))), QByteArray(text));
        }
        auto *edit = w->Ctl<QPlainTextEdit>(IDC_SEND_AREA);
        edit->setPlainText(QStringLiteral("draft"));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(edit->toPlainText(), QStringLiteral("ATI"));
        QTest::keyClick(edit, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(edit->toPlainText(), QStringLiteral("AT"));
        QTest::keyClick(edit, Qt::Key_Up, Qt::ControlModifier); // the oldest: stays
        QCOMPARE(edit->toPlainText(), QStringLiteral("AT"));
        QTest::keyClick(edit, Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(edit->toPlainText(), QStringLiteral("draft"));
        // A recalled entry is sent as it is shown.
        QTest::keyClick(edit, Qt::Key_Up, Qt::ControlModifier);
        w->Click(IDC_MANUAL_SEND);
        QCOMPARE(w->Received(1, 3), QByteArray("ATI"));

        QMenu *menu = w->ContextMenu(IDC_SEND_AREA);
        QVERIFY(menu);
        QAction *recent = PortWindow::MenuItem(menu, QStringLiteral("最近发送"));
        QVERIFY(recent && recent->menu());
        QStringList texts;
        for (QAction *action : recent->menu()->actions())
            texts << action->text();
        QCOMPARE(texts, QStringList({"ATI", "AT"}));
        recent->menu()->actions().last()->trigger();
        menu->close();
        QCOMPARE(edit->toPlainText(), QStringLiteral("AT"));

        // Hex entries come back with hex sending ticked.
        w->ClickCheckBox(IDC_HEX_SEND);
        TypeAndSend(QStringLiteral("41 42"));
        QCOMPARE(w->Received(1, 2), QByteArray("AB"));
        w->ClickCheckBox(IDC_HEX_SEND);
        w.reset();
        w = std::make_unique<PortWindow>();
        QVERIFY(w->Start());
        edit = w->Ctl<QPlainTextEdit>(IDC_SEND_AREA);
        edit->setFocus();
        w->Ctl<QCheckBox>(IDC_HEX_SEND)->setChecked(false);
        QTest::keyClick(edit, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(edit->toPlainText(), QStringLiteral("41 42"));
        QVERIFY(w->Ctl<QCheckBox>(IDC_HEX_SEND)->isChecked());
        QTest::keyClick(edit, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(edit->toPlainText(), QStringLiteral("ATI"));
        QVERIFY(!w->Ctl<QCheckBox>(IDC_HEX_SEND)->isChecked());
    }

    // A sequence waits for the reply that comes after its step began, then
    // goes on; the panel shows it end. A second one is refused meanwhile.
    void sequenceOnTheWire()
    {
        QVERIFY(WriteCommands(kCommands));
        QVERIFY(w->Start());
        // Already received before the sequence: never a reply to it.
        QVERIFY(w->device(1).Write("OK\r\n"));
        QTRY_COMPARE(g_nReceived, 4);
        QTest::keyClick(w->Ctl(IDC_SEND_AREA), Qt::Key_F3);
        QCOMPARE(w->Received(1, 3), QByteArray("AT\r"));
        CCommandPanel *panel = Panel();
        QVERIFY(panel && panel->isVisible());
        QVERIFY2(panel->State().contains(QStringLiteral("第 2/4 步")), qPrintable(panel->State()));
        QTest::keyClick(w->Ctl(IDC_SEND_AREA), Qt::Key_F5);
        QVERIFY2(panel->State().contains(QStringLiteral("没有开始")), qPrintable(panel->State()));
        QCOMPARE(w->Drain(1, 100), QByteArray());
        // The reply split over two writes.
        QVERIFY(w->device(1).Write("\r\nO"));
        QTest::qWait(20);
        QVERIFY(w->device(1).Write("OK\r\n"));
        QCOMPARE(w->Received(1, 4), QByteArray("ATI\r"));
        QTRY_VERIFY2(panel->State().contains(QStringLiteral("已完成")), qPrintable(panel->State()));
        QCOMPARE(w->SendCount(), QStringLiteral("发送计数：7"));
        QCOMPARE(w->BoxTexts(), QStringList());
    }

    // A wait that times out stops the sequence and says which step, in the
    // panel, without a box.
    void timeout()
    {
        QVERIFY(WriteCommands(kCommands));
        QVERIFY(w->Start());
        QTest::keyClick(w->Ctl(IDC_SEND_AREA), Qt::Key_F5);
        CCommandPanel *panel = Panel();
        QVERIFY(panel);
        QTRY_VERIFY2(panel->State().contains(QStringLiteral("第 1 步超时")), qPrintable(panel->State()));
        QCOMPARE(w->Drain(1, 100), QByteArray());
        QCOMPARE(w->BoxTexts(), QStringList());
    }

    // Pacing: each character reaches the wire on its own, the delay apart.
    void pacingOnTheWire()
    {
        QVERIFY(WriteCommands(kCommands));
        QVERIFY(w->Start());
        QTest::keyClick(w->Ctl(IDC_SEND_AREA), Qt::Key_F4);
        QElapsedTimer clock;
        clock.start();
        QByteArray got;
        std::vector<qint64> at;
        const int master = w->device(1).master();
        QVERIFY(QTest::qWaitFor(
            [&] {
                char byte;
                while (::read(master, &byte, 1) == 1) {
                    got.append(byte);
                    at.push_back(clock.elapsed());
                }
                return got.size() >= 3;
            },
            5000));
        QCOMPARE(got, QByteArray("ABC"));
        QVERIFY2(at[1] - at[0] >= 30 && at[2] - at[1] >= 30, qPrintable(QStringLiteral("%1 %2 %3").arg(at[0]).arg(at[1]).arg(at[2])));
    }

    // A sequence's step waiting for its time gives way to a click or a typed
    // send, which go out at once, and still goes out at its time; a stop
    // takes it back. Each send is counted once.
    void heldStepGivesWay_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QByteArray>("atOnce");
        QTest::addColumn<QByteArray>("atItsTime");
        QTest::newRow("a click") << "click" << QByteArray("AT+GMR\r\n") << QByteArray("B");
        QTest::newRow("a typed send") << "typed" << QByteArray("T") << QByteArray("B");
        QTest::newRow("a stop") << "stop" << QByteArray() << QByteArray();
    }
    void heldStepGivesWay()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QByteArray, atOnce);
        QFETCH(QByteArray, atItsTime);
        QVERIFY(WriteCommands(R"({"commands": [{"name": "版本", "text": "AT+GMR\r\n"},
            {"name": "长等", "steps": [{"text": "A"}, {"wait_ms": 1000}, {"text": "B"}]}]})"));
        QVERIFY(w->Start());
        QTest::keyClick(w->Ctl(IDC_SEND_AREA), Qt::Key_F2);
        QCOMPARE(w->Received(1, 1), QByteArray("A"));
        CCommandPanel *panel = Panel();
        QVERIFY(panel);
        if (meanwhile == QLatin1String("click"))
            QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("command1")), Qt::LeftButton);
        else if (meanwhile == QLatin1String("typed")) {
            w->Ctl<QCheckBox>(IDC_HEX_SEND)->setChecked(false);
            w->Ctl<QPlainTextEdit>(IDC_SEND_AREA)->setPlainText(QStringLiteral("T"));
            w->Click(IDC_MANUAL_SEND);
        } else {
            emit panel->StopRequested();
        }
        QCOMPARE(w->BoxTexts(), QStringList());
        QCOMPARE(w->Received(1, atOnce.size(), 700), atOnce);
        QCOMPARE(w->Drain(1, 1500), atItsTime);
        QTRY_COMPARE(w->SendCount(), QStringLiteral("发送计数：%1").arg(1 + atOnce.size() + atItsTime.size()));
    }

    // --commands opens the panel beside the window at start.
    void startOption()
    {
        w->startOptions.commandPanel = true;
        QVERIFY(w->Start());
        QTRY_VERIFY(Panel() && Panel()->isVisible());
        QVERIFY(Panel()->windowFlags() & Qt::Tool);
        QCOMPARE(Panel()->windowTitle(), QStringLiteral("命令面板"));
    }
};

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
