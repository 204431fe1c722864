// The modem lines and flow control in the terminal window: the context menu
// of the status line and the port picture, the status line's tooltip, and
// the choices made for the run before the window opens its port. COM1 gets
// modem lines from the preloaded fixture (FakeModem).
#include "FakeModem.h"
#include "PortWindow.h"
#include "WindowModemPort.h"

#include "ControlIds.h"
#include "platform/PortSettings.h"
#include "platform/SystemError.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QToolTip>

#include <memory>
#include <optional>

#include <sys/ioctl.h>
#include <termios.h>

namespace {

const QString kNoLines = QStringLiteral("此设备没有调制解调器控制线");

QAction *Item(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class tst_ModemMenu : public QObject {
    Q_OBJECT

    std::unique_ptr<PortWindow> w;
    WindowModemPort modem;

    // Starts the window with COM1 given modem lines (or not).
    bool Start(bool withLines = true)
    {
        if (withLines)
            modem.GiveLines(*w);
        return w->Start() && (!withLines || modem.IsValid());
    }

    // The menu, opened by a right click on the control, as the user opens it.
    QMenu *OpenMenu(int id = IDC_STATUS)
    {
        QWidget *control = w->Ctl(id);
        const QPoint at(4, control->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
        QApplication::sendEvent(control, &event);
        auto *menu = w->dlg().findChild<QMenu *>(QStringLiteral("modemMenu"));
        return menu && QTest::qWaitFor([menu] { return menu->isVisible(); }) ? menu : nullptr;
    }

    // A click on the item, as the user picks it (nothing for a disabled one).
    static void Pick(QMenu *menu, QAction *action)
    {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    void PickFlow(const QString &text)
    {
        QMenu *menu = OpenMenu();
        QVERIFY(menu);
        QAction *flow = Item(menu, QStringLiteral("流控"));
        QVERIFY(flow && flow->menu());
        Pick(menu, flow);
        QTRY_VERIFY(flow->menu()->isVisible());
        Pick(flow->menu(), Item(flow->menu(), text));
        QTRY_VERIFY(!menu->isVisible());
    }

    QString StatusTip() { return ToolTipOf(w->Ctl<QLabel>(IDC_STATUS)); }

private slots:
    void initTestCase() { QVERIFY2(fake_modem::Loaded(), "the modem-line fixture is not preloaded"); }
    void init() { w = std::make_unique<PortWindow>(); }
    void cleanup()
    {
        QToolTip::hideText();
        w.reset();
        modem.reset();
    }

    void menuItems_data()
    {
        QTest::addColumn<int>("control");
        QTest::newRow("status line") << int(IDC_STATUS);
        QTest::newRow("port picture") << int(IDC_PORT_ICON);
    }
    void menuItems()
    {
        QFETCH(int, control);
        QVERIFY(Start());
        QMenu *menu = OpenMenu(control);
        QVERIFY(menu);
        QStringList texts;
        for (QAction *action : menu->actions())
            if (action->isVisible())
                texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, QStringList({"DTR", "RTS", "发送 Break", "-", "CTS", "DSR", "DCD", "RI", "-", "流控", "-",
                                     "保存设置为默认", "保存设置为配置…"}));
        // Up at the open, as ever; the input lines shown, not switched.
        QVERIFY(Item(menu, "DTR")->isChecked() && Item(menu, "DTR")->isEnabled());
        QVERIFY(Item(menu, "RTS")->isChecked() && Item(menu, "RTS")->isEnabled());
        for (const char *input : {"CTS", "DSR", "DCD", "RI"})
            QVERIFY(!Item(menu, input)->isEnabled() && Item(menu, input)->isCheckable() && !Item(menu, input)->isChecked());
        QMenu *flow = Item(menu, "流控")->menu();
        QCOMPARE(flow->actions().size(), 3);
        QVERIFY(Item(flow, "无")->isChecked());
        QVERIFY(!Item(flow, "RTS/CTS")->isChecked() && !Item(flow, "XON/XOFF")->isChecked());
        menu->hide();
    }

    void outputLinesSwitched_data() { menuItems_data(); }
    void outputLinesSwitched()
    {
        QFETCH(int, control);
        QVERIFY(Start());
        for (const auto &[item, dtr, rts] : {std::tuple{"DTR", false, true}, std::tuple{"RTS", false, false},
                                             std::tuple{"DTR", true, false}, std::tuple{"RTS", true, true}}) {
            QMenu *menu = OpenMenu(control);
            QVERIFY(menu);
            Pick(menu, Item(menu, item));
            QTRY_VERIFY(!menu->isVisible());
            QCOMPARE(modem->Dtr(), dtr);
            QCOMPARE(modem->Rts(), rts);
            menu = OpenMenu(control);
            QCOMPARE(Item(menu, "DTR")->isChecked(), dtr);
            QCOMPARE(Item(menu, "RTS")->isChecked(), rts);
            menu->hide();
        }
        QVERIFY(w->boxes.empty());
    }

    // The same menu is "串口控制" in the system menu, before the about entry,
    // which stays last; Alt+Space opens it wherever the focus is, so the
    // lines are switched with the keyboard alone.
    void systemMenu()
    {
        QVERIFY(Start());
        w->Ctl(IDC_SEND_AREA)->setFocus();
        QTest::keyClick(w->Ctl(IDC_SEND_AREA), Qt::Key_Space, Qt::AltModifier);
        auto *system = w->dlg().findChild<QMenu *>(QStringLiteral("systemMenu"));
        QVERIFY(system);
        QTRY_VERIFY(system->isVisible());
        QStringList texts;
        for (QAction *action : system->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // Entries of other features may follow it, before the about entry.
        const qsizetype at = texts.indexOf(QStringLiteral("串口控制"));
        QVERIFY(at > 0);
        QCOMPARE(texts[at - 1], QStringLiteral("-"));
        QCOMPARE(texts.mid(texts.size() - 2), QStringList({"-", "关于..."}));
        QAction *control = Item(system, QStringLiteral("串口控制"));
        QCOMPARE(control->menu(), w->dlg().findChild<QMenu *>(QStringLiteral("modemMenu")));

        for (int i = 0; i < system->actions().size() && system->activeAction() != control; ++i)
            QTest::keyClick(system, Qt::Key_Down);
        QCOMPARE(system->activeAction(), control);
        QTest::keyClick(system, Qt::Key_Right);
        QMenu *menu = control->menu();
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->activeAction(), Item(menu, "DTR"));
        QVERIFY(Item(menu, "DTR")->isChecked() && Item(menu, "RTS")->isChecked());
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!system->isVisible());
        QVERIFY(!modem->Dtr() && modem->Rts());
        QVERIFY(w->boxes.empty());
        QVERIFY(w->dlg().isVisible());
    }

    void inputLinesFollowed()
    {
        QVERIFY(Start());
        QTRY_COMPARE(modem->Waiters(), 1);
        // In the menu while it is open.
        QMenu *menu = OpenMenu();
        QVERIFY(menu);
        QVERIFY(modem->SetInputs(TIOCM_CTS | TIOCM_CD));
        QTRY_VERIFY_WITH_TIMEOUT(Item(menu, "CTS")->isChecked() && Item(menu, "DCD")->isChecked(), 1000);
        QVERIFY(!Item(menu, "DSR")->isChecked() && !Item(menu, "RI")->isChecked());
        menu->hide();
        // In the status line's tooltip while it is shown.
        const QString device = w->device(1).slavePath();
        QCOMPARE(StatusTip(), device + QStringLiteral("\nCTS：开  DSR：关  DCD：开  RI：关"));
        QVERIFY(QToolTip::isVisible());
        QTRY_COMPARE(modem->Waiters(), 1);
        QVERIFY(modem->SetInputs(TIOCM_DSR | TIOCM_RI));
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), device + QStringLiteral("\nCTS：关  DSR：开  DCD：关  RI：开"), 1000);
        QVERIFY(w->boxes.empty());
    }

    void breakFromMenu()
    {
        QVERIFY(Start());
        QMenu *menu = OpenMenu(IDC_PORT_ICON);
        QVERIFY(menu);
        Pick(menu, Item(menu, "发送 Break"));
        double ms = 0;
        QTRY_COMPARE_WITH_TIMEOUT(modem->Breaks(&ms), 1, 2000);
        QVERIFY2(ms >= 200 && ms <= 300, qPrintable(QString::number(ms)));
        QVERIFY(w->boxes.empty());
    }

    // What the run asked for (the command line's options) holds at every open.
    void choicesForTheRun()
    {
        // As --lower-dtr --flow xonxoff ask for this run.
        w->startOptions.lowerDtr = true;
        w->startOptions.flow = platform::FlowControl::XonXoff;
        QVERIFY(Start());
        QVERIFY(!modem->Dtr() && modem->Rts());
        QVERIFY(w->device(1).FlowIs(platform::FlowControl::XonXoff));
        QVERIFY(w->Choose(IDC_BAUD, 6));
        QCOMPARE(w->Status(), QStringLiteral("COM1状态： 打开，19200,N,8,1"));
        QVERIFY(!modem->Dtr() && modem->Rts());
        QVERIFY(w->device(1).FlowIs(platform::FlowControl::XonXoff));
        QMenu *menu = OpenMenu();
        QVERIFY(!Item(menu, "DTR")->isChecked() && Item(menu, "RTS")->isChecked());
        QVERIFY(Item(Item(menu, "流控")->menu(), "XON/XOFF")->isChecked());
        menu->hide();
        QVERIFY(w->boxes.empty());
    }

    void deviceWithoutModemLines()
    {
        QVERIFY(Start(false));
        QMenu *menu = OpenMenu();
        QVERIFY(menu);
        QAction *note = Item(menu, kNoLines);
        QVERIFY(note && note->isVisible() && !note->isEnabled());
        QCOMPARE(menu->actions().first(), note);
        for (const char *item : {"DTR", "RTS", "发送 Break", "CTS", "DSR", "DCD", "RI"})
            QVERIFY2(!Item(menu, item)->isEnabled() && !Item(menu, item)->isChecked(), item);
        Pick(menu, Item(menu, "DTR"));
        Pick(menu, Item(menu, "发送 Break"));
        menu->hide();
        // The tooltip names the device, as ever.
        QCOMPARE(StatusTip(), w->device(1).slavePath());
        QVERIFY(w->boxes.empty());
    }

    void portClosed()
    {
        QVERIFY(Start());
        w->Click(IDC_OPEN_CLOSE);
        QMenu *menu = OpenMenu();
        QVERIFY(menu);
        for (const char *item : {"DTR", "RTS", "发送 Break", "CTS", "DSR", "DCD", "RI"})
            QVERIFY2(!Item(menu, item)->isEnabled(), item);
        QVERIFY(!Item(menu, kNoLines)->isVisible());
        // The flow control is chosen for the next open.
        QVERIFY(Item(menu, "流控")->isEnabled());
        menu->hide();
        // Reopened: the items come back.
        w->Click(IDC_OPEN_CLOSE);
        menu = OpenMenu();
        QVERIFY(Item(menu, "DTR")->isEnabled() && Item(menu, "DTR")->isChecked());
        menu->hide();
    }

    void flowControl_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<platform::FlowControl>("flow");
        QTest::newRow("RTS/CTS") << "RTS/CTS" << platform::FlowControl::RtsCts;
        QTest::newRow("XON/XOFF") << "XON/XOFF" << platform::FlowControl::XonXoff;
    }
    void flowControl()
    {
        QFETCH(QString, item);
        QFETCH(platform::FlowControl, flow);
        QVERIFY(Start());
        PickFlow(item);
        // On the open port at once, then at every open: another rate,
        // another port.
        QVERIFY(w->device(1).FlowIs(flow));
        QVERIFY(w->Choose(IDC_BAUD, 7));
        QVERIFY(w->device(1).FlowIs(flow));
        QVERIFY(w->Choose(IDC_PORT, 1));
        QCOMPARE(w->Status(), QStringLiteral("COM2状态： 打开，38400,N,8,1"));
        QVERIFY(w->device(2).FlowIs(flow));
        QMenu *menu = OpenMenu();
        QVERIFY(Item(Item(menu, "流控")->menu(), item)->isChecked());
        menu->hide();
        PickFlow(QStringLiteral("无"));
        QVERIFY(w->device(2).FlowIs(platform::FlowControl::None));
        QVERIFY(w->boxes.empty());
    }

    // A device that will not take RTS/CTS fails as a refused setting does,
    // saying in Chinese beneath which flow control is still in force.
    void flowControlRefused()
    {
        QVERIFY(Start());
        QVERIFY(modem->RefuseRtsCts(true));
        PickFlow(QStringLiteral("RTS/CTS"));
        QCOMPARE(w->BoxTexts(), QStringList{QStringLiteral("WARNING:  SetCommState() Failed with the following error: \n%1\nPort: 1\n")
                                                .arg(platform::SystemText(EINVAL))});
        QCOMPARE(w->boxes[0].caption, QStringLiteral("Application Error"));
        QCOMPARE(w->boxes[0].informativeText, QStringLiteral("设备不接受流控“RTS/CTS”（无效的参数），流控仍为“无”。"));
        QVERIFY(w->device(1).FlowIs(platform::FlowControl::None));
    }
};

FAKE_MODEM_TEST_MAIN(tst_ModemMenu, QApplication)
#include "tst_modemmenu.moc"
