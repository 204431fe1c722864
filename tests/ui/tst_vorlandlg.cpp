// The terminal window, driven headless: start-up with COM1 present and
// absent, the layout's rules, closing by keys and buttons, the about box, and
// the 200-byte limit of the two path fields.
#include "ModalWatcher.h"
#include "PortWindow.h"

#include "ControlIds.h"
#include "dialog/MessageMap.h"
#include "VorlanDlg.h"
#include "platform/gui/AppMessageBox.h"
#include "res/Resources.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <langinfo.h>

#include <memory>

using platform::IDCANCEL;
using platform::IDOK;

namespace {

// Takes the codeset name of the locale in force, so it must run after the application object has
// set the locale; the test slots do. The prefix "GB" covers GBK, GB2312 and GB18030 alike, and a
// name such as "UTF-8" gives false.
bool LocaleIsGbk()
{
    return QByteArray(nl_langinfo(CODESET)).startsWith("GB");
}

} // namespace

// Qt Test calls the private slots by name: for a slot X with an X_data, the table is built first
// and X then runs once per row, reading it through QFETCH. The tests share only m_w, which
// StartWindow fills and cleanup empties, so no row depends on what an earlier one did to its
// window.
class TestVorlanDlg : public QObject {
    Q_OBJECT

    std::unique_ptr<PortWindow> m_w;

    // COM1 present (a pseudo-terminal) or absent.
    [[nodiscard]] bool StartWindow(bool com1Present = true)
    {
        // cleanup has emptied m_w by now, so two windows never live side by side. The result must
        // be checked by the caller: a QVERIFY in here would leave only this helper, and the test
        // would go on without a started window.
        m_w = std::make_unique<PortWindow>();
        return m_w->Start(com1Present);
    }

private slots:
    // Runs after each test function and each data row, also when a failed check has returned
    // early, so a failure does not leave its window to the next row.
    void cleanup() { m_w.reset(); }

    // The value streamed into a column must have exactly the column's type, hence the int(...)
    // around the picture and the explicit QStringList for the boxes.
    void startUp_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("picture");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("button");
        QTest::newRow("COM1 present") << true << QStringLiteral("COM1状态：打开，9600,N,8,1") << int(res::IDI_ICON_OPEN)
                                      << QStringList() << QStringLiteral("关闭串口");
        // The status line and the button say what is so: nothing is open.
        QTest::newRow("COM1 absent") << false << QStringLiteral("COM1状态：打开失败") << int(res::IDI_ICON_CLOSED)
                                     << QStringList{QStringLiteral("没有发现此串口")} << QStringLiteral("打开串口");
    }
    void startUp()
    {
        QFETCH(bool, present);
        QFETCH(QString, status);
        QFETCH(int, picture);
        QFETCH(QStringList, boxes);
        QVERIFY(StartWindow(present));

        // The texts are gathered and compared as one list, so the number and order of boxes count
        // too: with COM1 present the list must be empty, and the checks inside the loop then do
        // not run at all.
        QStringList texts;
        for (const auto &box : m_w->boxes) {
            texts << box.text;
            QCOMPARE(box.caption, platform::AppName());
            QCOMPARE(box.style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        }
        QCOMPARE(texts, boxes);

        QCOMPARE(m_w->Ctl<QLabel>(IDC_STATUS)->text(), status);
        QCOMPARE(m_w->Ctl<QLabel>(IDC_PORT_ICON)->pixmap().toImage(), res::IconPixmap(picture).toImage());
        // QTEST fetches the "button" column by itself, which is why there is no QFETCH for it
        // above.
        QTEST(m_w->Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), "button");
        QVERIFY(m_w->Ctl<QCheckBox>(IDC_AUTO_CLEAR)->isChecked());
        QVERIFY(m_w->Ctl<QCheckBox>(IDC_HEX_SEND)->isChecked());
        QVERIFY(m_w->Ctl<QCheckBox>(IDC_HEX_DISPLAY)->isChecked());
        QVERIFY(!m_w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SEND_PERIOD)->text(), QStringLiteral("1000"));
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), QDir::homePath() + QStringLiteral("/SerialData"));
        QVERIFY(QDir::isAbsolutePath(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text()));
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->text(), QStringLiteral("请选择要发送的文件"));
        QVERIFY(m_w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA)->toPlainText().isEmpty());
        QVERIFY(m_w->Ctl<QPlainTextEdit>(IDC_SEND_AREA)->toPlainText().isEmpty());
        QCOMPARE(m_w->Ctl<QLabel>(IDC_RECEIVE_COUNT)->text(), QStringLiteral("接收计数：0"));
        QCOMPARE(m_w->Ctl<QLabel>(IDC_SEND_COUNT)->text(), QStringLiteral("发送计数：0"));

        QCOMPARE(m_w->dlg().windowTitle(), QStringLiteral("Vorlan_V1.2"));
        QCOMPARE(m_w->dlg().windowIcon().pixmap(32).toImage(), res::IconPixmap(res::IDR_MAINFRAME).toImage());
        QVERIFY(!(m_w->dlg().windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(m_w->dlg().windowFlags() & Qt::WindowMinimizeButtonHint);
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(m_w->dlg().minimumSize(), m_w->dlg().maximumSize());
        // Focus arrives through the event loop once the window is active, so this waits for it
        // instead of checking once.
        QTRY_COMPARE(QApplication::focusWidget(), m_w->Ctl(IDC_RECEIVE_AREA));
    }

    void lists_data()
    {
        QTest::addColumn<ControlId>("id");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("selected");
        QTest::newRow("port") << IDC_PORT << QStringList{"COM1", "COM2", "COM3", "COM4", "COM5"} << "COM1";
        QTest::newRow("baud") << IDC_BAUD
                              << QStringList{"300", "600", "1200", "2400", "4800", "9600", "19200", "38400",
                                             "43000", "56000", "57600", "115200", "230400", "460800", "500000",
                                             "576000", "921600", "1000000", "1152000", "1500000", "2000000",
                                             "2500000", "3000000", "3500000", "4000000"}
                              << "9600";
        QTest::newRow("parity") << IDC_PARITY << QStringList{"NONE", "ODD", "EVEN"} << "NONE";
        // The two empty entries at the end belong to the expected list: the combo box must hold
        // five items, and dropping the blanks would fail the comparison.
        QTest::newRow("data bits") << IDC_DATA_BITS << QStringList{"8", "7", "6", "", ""} << "8";
        QTest::newRow("stop bits") << IDC_STOP_BITS << QStringList{"1", "2"} << "1";
    }
    void lists()
    {
        QFETCH(ControlId, id);
        QFETCH(QStringList, items);
        QFETCH(QString, selected);
        QVERIFY(StartWindow());
        auto *combo = m_w->Ctl<QComboBox>(id);
        // Reading the items by index keeps blanks, duplicates and order visible to the comparison.
        QStringList actual;
        for (int i = 0; i < combo->count(); ++i)
            actual << combo->itemText(i);
        QCOMPARE(actual, items);
        QCOMPARE(combo->currentText(), selected);
        QVERIFY(!combo->isEditable());
    }

    // 9600 baud, raw, 8 data bits, no parity, 1 stop bit, as the device sees it.
    void lineSettingsOnDevice()
    {
        QVERIFY(StartWindow());
        termios tio{};
        // The settings are read back from the terminal device itself and not from the window's
        // lists, so this proves that they were really applied.
        QVERIFY(m_w->device(1).SlaveTermios(&tio));
        QCOMPARE(cfgetispeed(&tio), speed_t(B9600));
        QCOMPARE(cfgetospeed(&tio), speed_t(B9600));
        QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
        // Both bits are tested under one mask: zero means no parity and one stop bit, while a
        // second stop bit would set CSTOPB and leave a value other than zero.
        QCOMPARE(tio.c_cflag & (PARENB | CSTOPB), tcflag_t(0));
        // With these flags off, bytes are passed on without waiting for a line end, are not echoed
        // back, and a byte such as 0x03 does not turn into a signal.
        QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
        // With OPOST on, the terminal could rewrite output, for example sending 0x0A as 0x0D 0x0A,
        // which would spoil binary data.
        QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
    }

    // A child counts as visible only while its window is shown, so the two positive checks at the
    // end also prove that the hidden controls are hidden on their own account.
    void hiddenControls()
    {
        QVERIFY(StartWindow());
        for (int id : {IDC_MAIL_ICON, IDC_MAIL_LINK, IDC_ABOUT})
            QVERIFY2(!m_w->Ctl(id)->isVisible(), qPrintable(QString::number(id)));
        QVERIFY(!m_w->Ctl(IDC_ABOUT)->isEnabled());
        QVERIFY(m_w->Ctl(IDC_WEB_LINK)->isVisible());
        QVERIFY(m_w->Ctl(IDC_PIN)->isVisible());
    }

    void readOnlyFields()
    {
        QVERIFY(StartWindow());
        // Read-only stops typing but not setText, which the closing tests below rely on to put
        // long texts into these two fields.
        QVERIFY(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->isReadOnly());
        QVERIFY(m_w->Ctl<QLineEdit>(IDC_SEND_FILE_PATH)->isReadOnly());
        QVERIFY(!m_w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA)->isReadOnly());
        QCOMPARE(m_w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }

    // Dialog units: x px = dlu * average char width / 4, y px = dlu * height / 8,
    // the average taken over the 52 letters as Windows does.
    void sizeFollowsDialogUnits()
    {
        QVERIFY(StartWindow());
        const QFontMetrics metrics(m_w->dlg().font());
        // Adding 26, half of 52, rounds the average to the nearest pixel: a total advance of 364
        // gives 390 / 52 = 7.
        const int cx = (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) + 26) / 52;
        const int cy = metrics.height();
        // Adding half the divisor rounds to nearest in whole numbers. With cx = 7, 355 units give
        // (2485 + 2) / 4 = 621 pixels; with cy = 16, 276 units give (4416 + 4) / 8 = 552.
        const auto px = [](int dlu, int base, int per) { return (dlu * base + per / 2) / per; };
        QCOMPARE(m_w->dlg().size(), QSize(px(355, cx, 4), px(276, cy, 8)));
        // Position and size are each rounded by themselves. Rounding the right and bottom edges
        // and subtracting instead could differ by a pixel.
        QCOMPARE(m_w->Ctl(IDC_RECEIVE_AREA)->geometry(),
                 QRect(px(3, cx, 4), px(14, cy, 8), px(265, cx, 4), px(176, cy, 8)));
        QCOMPARE(m_w->Ctl(IDC_EXIT)->geometry(), QRect(px(315, cx, 4), px(263, cy, 8), px(36, cx, 4), px(13, cy, 8)));
    }

    // Tab goes from the receive area to the next tab stop, the port list.
    void tabLeavesReceiveArea()
    {
        QVERIFY(StartWindow());
        QTRY_COMPARE(QApplication::focusWidget(), m_w->Ctl(IDC_RECEIVE_AREA));
        QTest::keyClick(m_w->Ctl(IDC_RECEIVE_AREA), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), m_w->Ctl(IDC_PORT));
        // A plain text edit by default takes Tab as a character to insert, so the focus move alone
        // is not enough: the area must also have stayed empty.
        QVERIFY(m_w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA)->toPlainText().isEmpty());
    }

    // Screen readers: the controls without a text of their own are named
    // by the label or frame beside them; a list also is labelled by its
    // label, which is what a reader on Linux speaks for it.
    void accessibleNames_data()
    {
        QTest::addColumn<ControlId>("id");
        QTest::addColumn<QString>("name");
        // The id of the label control tied to the field, or 0 where no such relation is checked.
        QTest::addColumn<int>("label");
        QTest::newRow("receive area") << IDC_RECEIVE_AREA << QStringLiteral("接收到的数据") << 0;
        QTest::newRow("send area") << IDC_SEND_AREA << QStringLiteral("待发送数据区") << 0;
        QTest::newRow("send period") << IDC_SEND_PERIOD << QStringLiteral("发送周期(ms)") << int(IDC_SEND_PERIOD_LABEL);
        QTest::newRow("save folder") << IDC_SAVE_PATH << QStringLiteral("保存数据") << 0;
        QTest::newRow("send file") << IDC_SEND_FILE_PATH << QStringLiteral("选择发送文件") << 0;
        QTest::newRow("pin") << IDC_PIN << QStringLiteral("总在最前") << 0;
        QTest::newRow("port list") << IDC_PORT << QStringLiteral("串口") << int(IDC_PORT_LABEL);
        QTest::newRow("baud list") << IDC_BAUD << QStringLiteral("波特率") << int(IDC_BAUD_LABEL);
        QTest::newRow("parity list") << IDC_PARITY << QStringLiteral("校验位") << int(IDC_PARITY_LABEL);
        QTest::newRow("data bits list") << IDC_DATA_BITS << QStringLiteral("数据位") << int(IDC_DATA_BITS_LABEL);
        QTest::newRow("stop bits list") << IDC_STOP_BITS << QStringLiteral("停止位") << int(IDC_STOP_BITS_LABEL);
    }
    void accessibleNames()
    {
        QFETCH(ControlId, id);
        QFETCH(QString, name);
        QFETCH(int, label);
        QVERIFY(StartWindow());
        QWidget *control = m_w->Ctl(id);
        QCOMPARE(control->accessibleName(), name);
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(control);
        QVERIFY(reader);
        // For the lists only the accessibleName property is compared, not the name the interface
        // reports; what ties them to their text is the label relation checked below.
        if (!qobject_cast<QComboBox *>(control))
            QCOMPARE(reader->text(QAccessible::Name), name);
        if (label != 0) {
            // Each entry pairs a related interface with its relation. Exactly one is expected, and
            // it must be the very label widget of the row, not just one with the same text.
            const auto labels = reader->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.front().first->object(), m_w->Ctl(label));
        }
    }

    // Enter ends the window only on Exit; in the send area it is a line
    // break; elsewhere it does nothing, and what was received stays.
    void enterKey_data()
    {
        QTest::addColumn<ControlId>("id");
        QTest::addColumn<bool>("closes");
        QTest::newRow("receive area") << IDC_RECEIVE_AREA << false;
        QTest::newRow("send period") << IDC_SEND_PERIOD << false;
        QTest::newRow("save folder") << IDC_SAVE_PATH << false;
        QTest::newRow("send file") << IDC_SEND_FILE_PATH << false;
        QTest::newRow("port list") << IDC_PORT << false;
        QTest::newRow("check box") << IDC_HEX_DISPLAY << false;
        QTest::newRow("Exit button") << IDC_EXIT << true;
        QTest::newRow("send area") << IDC_SEND_AREA << false;
    }
    void enterKey()
    {
        QFETCH(ControlId, id);
        QFETCH(bool, closes);
        QVERIFY(StartWindow());
        QVERIFY(m_w->device(1).Write("AB"));
        auto *receive = m_w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA);
        // Hex display is ticked at start-up, so 'A' (0x41) and 'B' (0x42) appear as "41 42 ", each
        // with a trailing space. Waiting for them here means that no late data can change the text
        // after the key press.
        QTRY_COMPARE(receive->toPlainText(), QStringLiteral("41 42 "));
        QWidget *control = m_w->Ctl(id);
        control->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), control);
        QTest::keyClick(control, Qt::Key_Return);
        if (closes) {
            QTRY_VERIFY(!m_w->dlg().isVisible());
            QCOMPARE(m_w->dlg().result(), IDOK);
        } else {
            // The key is handled at once: had it closed the window, the
            // window would be hidden by now.
            QVERIFY(m_w->dlg().isVisible());
            QCOMPARE(receive->toPlainText(), QStringLiteral("41 42 "));
            // The dialog's own copy is checked beside the visible text, since Enter could disturb
            // one and not the other.
            QCOMPARE(m_w->dlg().ReceivedText(), QByteArray("41 42 "));
            // An empty area has one block, so a single line break makes two.
            if (id == IDC_SEND_AREA)
                QCOMPARE(m_w->Ctl<QPlainTextEdit>(id)->blockCount(), 2);
        }
        QCOMPARE(m_w->boxes.size(), std::size_t(0));
    }

    // Escape, the close box and the system menu's close take the cancel path:
    // no exchange, so even a field over its limit does not hold the window.
    void cancelPaths_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
        QTest::newRow("system menu close") << "sysclose";
    }
    void cancelPaths()
    {
        QFETCH(QString, how);
        QVERIFY(StartWindow());
        // 300 ASCII characters are 300 bytes in either code page, well over the limit of 200. On
        // the Exit path such a text brings up a message box and keeps the window open.
        m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->setText(QString(300, QLatin1Char('x')));
        if (how == "escape")
            QTest::keyClick(m_w->Ctl(IDC_RECEIVE_AREA), Qt::Key_Escape);
        else if (how == "close")
            m_w->dlg().close();
        else
            m_w->dlg().SendMessage(WM_SYSCOMMAND, SC_CLOSE);
        QTRY_VERIFY(!m_w->dlg().isVisible());
        QCOMPARE(m_w->dlg().result(), IDCANCEL);
        // An empty list shows that the long text was not even complained about.
        QCOMPARE(m_w->boxes.size(), std::size_t(0));
    }

    // Closing unticks periodic sending and lets go of the port.
    void closingReleasesPort()
    {
        QVERIFY(StartWindow());
        // Checked while the window is open, so that the same test turning true at the end means
        // something.
        QVERIFY(!PortIsFree(m_w->device(1).slavePath()));
        QWidget *autoSend = m_w->Ctl(IDC_AUTO_SEND);
        // The click is aimed at the tick square near the left edge. The default target is the
        // widget's centre, which can lie to the right of the caption, where a check box does not
        // react.
        QTest::mouseClick(autoSend, Qt::LeftButton, {}, QPoint(4, autoSend->height() / 2));
        QVERIFY(m_w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        QTest::mouseClick(m_w->Ctl(IDC_EXIT), Qt::LeftButton);
        QTRY_VERIFY(!m_w->dlg().isVisible());
        QCOMPARE(m_w->dlg().result(), IDOK);
        QVERIFY(!m_w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        // The port may be let go a little after the window is hidden, so this is retried.
        QTRY_VERIFY(PortIsFree(m_w->device(1).slavePath()));
    }

    // The three commands differ only in their low four bits: 0x0017 & 0xFFF0 and 0x001F & 0xFFF0
    // both give 0x0010. Each of them must bring up the about box.
    void aboutBySystemCommand_data()
    {
        QTest::addColumn<unsigned>("command");
        QTest::newRow("0x0010") << 0x0010u;
        QTest::newRow("0x0017") << 0x0017u;
        QTest::newRow("0x001F") << 0x001Fu;
    }
    void aboutBySystemCommand()
    {
        QFETCH(unsigned, command);
        QVERIFY(StartWindow());
        QString caption;
        // Set up before the command is sent, so that it is ready to close the box when it opens.
        // The caption is only stored here and compared later, because a failing QCOMPARE inside
        // the lambda would return from the lambda and not from the test.
        ModalWatcher watcher(&m_w->dlg(), [&](QDialog *about) {
            caption = about->windowTitle();
            QTest::keyClick(about, Qt::Key_Escape);
        });
        m_w->dlg().SendMessage(WM_SYSCOMMAND, command);
        QVERIFY(watcher.Answered());
        QCOMPARE(caption, QStringLiteral("关于串口调试程序"));
        QVERIFY(m_w->dlg().isVisible());
    }

    // A right click on the window's background opens its system menu, which
    // ends with a separator and "关于...".
    void aboutByContextMenu()
    {
        QVERIFY(StartWindow());
        // right() is the last column inside the receive area, so adding 2 lands just outside it,
        // and y = 2 is above its top edge. The click must miss the child controls to count as one
        // on the background.
        const QPoint background(m_w->Ctl(IDC_RECEIVE_AREA)->geometry().right() + 2, 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, background, m_w->dlg().mapToGlobal(background));
        QApplication::sendEvent(&m_w->dlg(), &event);
        auto *menu = m_w->dlg().findChild<QMenu *>(QStringLiteral("systemMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        const QList<QAction *> actions = menu->actions();
        // Guards the index size - 2 below, which would be out of range in a menu with fewer than
        // two entries.
        QVERIFY(actions.size() >= 2);
        QVERIFY(actions.at(actions.size() - 2)->isSeparator());
        QAction *about = actions.last();
        QCOMPARE(about->text(), QStringLiteral("关于..."));

        QString caption;
        ModalWatcher watcher(&m_w->dlg(), [&](QDialog *dialog) {
            caption = dialog->windowTitle();
            dialog->close();
        });
        // The popup is put away and the entry triggered directly, so the menu is not still open
        // when the modal box appears.
        menu->hide();
        about->trigger();
        QVERIFY(watcher.Answered());
        QCOMPARE(caption, QStringLiteral("关于串口调试程序"));
        QVERIFY(m_w->dlg().isVisible());
    }

    // The save folder and send file fields take at most 200 bytes of the
    // system code page: a Chinese character is 2 bytes under GBK, 3 under UTF-8.
    void exitChecksPathLength_data()
    {
        // Each row carries the outcome for both code pages, and the test picks one at run time.
        // 100 Chinese characters are 200 bytes in GBK and just fit, but 300 in UTF-8; 66 make 198
        // bytes in UTF-8 and fit, while 67 make 201 and do not, though they are only 134 in GBK.
        QTest::addColumn<ControlId>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fitsUtf8");
        QTest::addColumn<bool>("fitsGbk");
        const QString chinese = QStringLiteral("中");
        QTest::newRow("save folder ASCII 200") << IDC_SAVE_PATH << QString(200, QLatin1Char('a')) << true << true;
        QTest::newRow("save folder ASCII 201") << IDC_SAVE_PATH << QString(201, QLatin1Char('a')) << false << false;
        QTest::newRow("send file ASCII 201") << IDC_SEND_FILE_PATH << QString(201, QLatin1Char('a')) << false << false;
        QTest::newRow("save folder Chinese 100") << IDC_SAVE_PATH << chinese.repeated(100) << false << true;
        QTest::newRow("send file Chinese 66") << IDC_SEND_FILE_PATH << chinese.repeated(66) << true << true;
        QTest::newRow("send file Chinese 67") << IDC_SEND_FILE_PATH << chinese.repeated(67) << false << true;
    }
    void exitChecksPathLength()
    {
        QFETCH(ControlId, id);
        QFETCH(QString, text);
        QFETCH(bool, fitsUtf8);
        QFETCH(bool, fitsGbk);
        // A codeset that does not begin with "GB" is taken to be UTF-8, so the Chinese rows hold
        // only under one of these two.
        const bool fits = LocaleIsGbk() ? fitsGbk : fitsUtf8;
        QVERIFY(StartWindow());
        auto *edit = m_w->Ctl<QLineEdit>(id);
        edit->setText(text);
        QTest::mouseClick(m_w->Ctl(IDC_EXIT), Qt::LeftButton);
        if (fits) {
            QTRY_VERIFY(!m_w->dlg().isVisible());
            QCOMPARE(m_w->dlg().result(), IDOK);
            QCOMPARE(m_w->boxes.size(), std::size_t(0));
            return;
        }
        // No waiting here: the click is delivered before mouseClick returns, so the refusal must
        // already be recorded.
        QCOMPARE(m_w->boxes.size(), std::size_t(1));
        const PortWindow::Box box = m_w->boxes.front();
        QCOMPARE(box.text, QStringLiteral("请输入不超过 200 个字符。"));
        QCOMPARE(box.caption, platform::AppName());
        QCOMPARE(box.style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        QVERIFY(m_w->dlg().isVisible());
        // A refused exit must leave the text as it was, neither cut nor cleared, and put the focus
        // on the field at fault.
        QCOMPARE(edit->text(), text);
        QTRY_COMPARE(QApplication::focusWidget(), edit);
    }
};

// Supplies main, which creates the application object and runs the slots. The .moc include after
// it is needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestVorlanDlg)
#include "tst_vorlandlg.moc"
