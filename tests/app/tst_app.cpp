// The application object, the about box and the real message box.
#include "ModalWatcher.h"

#include "AboutDlg.h"
#include "app/Identity.h"
#include "app/Vorlan.h"
#include "ControlIds.h"
#include "VorlanDlg.h"
#include "platform/gui/AppMessageBox.h"
#include "platform/gui/MessageBoxGui.h"
#include "platform/gui/QtTranslations.h"
#include "res/Resources.h"

#include <QFile>
#include <QFontMetrics>
#include <QProcess>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QStyleOptionGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTranslator>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTimer>

#include <malloc.h>

using namespace platform;

namespace {

// Turns dialog units into pixels, rounding to the nearest with halves going up: a horizontal unit
// is a quarter of the average character width (`per` 4), a vertical one an eighth of the character
// height (`per` 8). With a width of 7, 6 units give (6 * 7 + 2) / 4 = 11. Meant for values that
// are not negative, since integer division would round those the other way.
int Px(int dlu, int base, int per)
{
    return (dlu * base + per / 2) / per;
}

// Tells the watchers which dialog is theirs. The main window runs modally too, and in some tests
// one watcher waits for it while another waits for the box over it, so the type has to decide.
bool IsMessageBox(QDialog *dialog)
{
    return qobject_cast<QMessageBox *>(dialog) != nullptr;
}

// What a message box showed before it was answered.
struct ShownBox {
    // Holds copies, because the checks run after the box has been answered. The -1 values match no
    // icon and no set of buttons used in the tests, so a box that was never recorded cannot pass
    // for one that was.
    QString caption;
    QString text;
    int icon = -1;
    int buttons = -1;
};

// Records the box into `shown`, then presses `press`.
ModalWatcher::Answer RecordAndPress(ShownBox *shown, QMessageBox::StandardButton press)
{
    // The cast relies on IsMessageBox as the watcher's filter. `shown` is kept as a pointer and
    // must outlive the watcher, and `press` must be among the box's standard buttons, as button()
    // gives null for one it lacks.
    return [shown, press](QDialog *dialog) {
        auto *box = static_cast<QMessageBox *>(dialog);
        shown->caption = box->windowTitle();
        shown->text = box->text();
        shown->icon = box->icon();
        shown->buttons = int(box->standardButtons());
        // The click ends the box, so it comes after everything has been read from it.
        box->button(press)->click();
    };
}

// Answers every real box as soon as it is up and drawn, as a user would
// after reading it.
class BoxCloser : public QObject {
public:
    // The click that raises a box does not return until the box is answered, so the answer has to
    // come from a timer, which the box's own event loop keeps serving. Between boxes the active
    // modal widget is the main window or none; the cast then gives null and the tick does nothing.
    BoxCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                (void)box->grab();
                // Painting the box first brings in whatever drawing allocates, such as button
                // icons, so the heap measurement covers it. The picture itself is thrown away.
                box->reject();
                ++closed;
            }
        });
        m_timer.start(1);
    }
    // Counts boxes answered, not clicks made; the measuring loop uses it to know how far it has
    // got.
    int closed = 0;

private:
    QTimer m_timer;
};

// A desktop's palette as its theme hands it to Qt: the application's, and
// with `byClass` the same again for the kinds of widgets a theme may name.
void SetDesktopPalette(const QPalette &palette, bool byClass)
{
    // The application's palette goes first: setting it without a class name overrides the palettes
    // set for classes before, so the other order would lose them.
    QApplication::setPalette(palette);
    if (!byClass)
        return;
    // A palette set for a class reaches its widgets ahead of the application's general one. A
    // window that colours itself has to win against these as well, which the plain call alone
    // would not show.
    for (const char *className : {"QToolButton", "QAbstractButton", "QCheckBox", "QRadioButton", "QHeaderView",
                                  "QAbstractItemView", "QMessageBoxLabel", "QTabBar", "QLabel", "QGroupBox", "QMenu",
                                  "QMenuBar", "QTextEdit", "QTextControl", "QLineEdit"})
        QApplication::setPalette(palette, className);
}

// The style of a desktop whose theme puts icons on the buttons of dialogs.
class IconsOnButtons : public QProxyStyle {
public:
    // Fusion is named as the base so that the drawing does not depend on the style of the desktop
    // the test runs on.
    IconsOnButtons() : QProxyStyle(QStringLiteral("Fusion")) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Changes this one answer; the other hints go on to the base style.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// The tests share one process, and with it the application's palette, style, translators,
// environment and `g_app`. A test that changes one of the first four for its own needs puts it
// back, through a scope guard where a failed check could return early.
class TestApp : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one, so a
    // handler set by one test does not reach the next.
    void cleanup() { SetMessageBoxHandler({}); }

    void aboutBoxLayout()
    {
        CAboutDlg about;
        about.Create();
        about.show();
        // Focus is given to a widget once its window is active, so the focus check further down
        // depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&about));
        QCOMPARE(about.windowTitle(), QStringLiteral("关于串口调试程序"));
        const QFontMetrics metrics(about.font());
        // The average character width over the 52 letters, rounded to the nearest by adding half
        // of 52: an alphabet 370 pixels wide gives (370 + 26) / 52 = 7.
        const int cx = (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) + 26) / 52;
        const int cy = metrics.height();
        // The expected size follows the font the dialog really has. With a character of 7 by 16
        // pixels it is Px(223, 7, 4) = 390 by Px(113, 16, 8) = 226.
        QCOMPARE(about.size(), QSize(Px(223, cx, 4), Px(113, cy, 8)));

        auto *icon = about.findChild<QLabel *>(ControlName(IDC_STATIC));
        QVERIFY(icon);
        QCOMPARE(icon->pos(), QPoint(Px(6, cx, 4), Px(7, cy, 8)));
        // Compared as images because QPixmap has no comparison of contents.
        QCOMPARE(icon->pixmap().toImage(), res::IconPixmap(res::IDR_MAINFRAME).toImage());

        auto *ok = about.findChild<QPushButton *>(ControlName(IDOK));
        QVERIFY(ok);
        QCOMPARE(ok->text(), QStringLiteral("确定"));
        QVERIFY(ok->isDefault());
        QCOMPARE(ok->geometry(), QRect(Px(183, cx, 4), Px(91, cy, 8), Px(35, cx, 4), Px(14, cy, 8)));
        // Retried, as the focus may arrive some events after the window becomes active.
        QTRY_COMPARE(QApplication::focusWidget(), ok);
        // Nothing else in it.
        QCOMPARE(about.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    }

    void aboutBoxCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // The two ways of agreeing share one result and the two ways of leaving share the other,
        // so a caller cannot tell the close box from Escape.
        QTest::newRow("OK button") << "click" << int(IDOK);
        QTest::newRow("Enter") << "enter" << int(IDOK);
        QTest::newRow("Escape") << "escape" << int(IDCANCEL);
        QTest::newRow("close box") << "close" << int(IDCANCEL);
    }
    void aboutBoxCloses()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        CAboutDlg about;
        about.Create();
        about.show();
        QVERIFY(QTest::qWaitForWindowActive(&about));
        // Both keys are sent to the button, which has the focus in real use. It takes Return as a
        // click itself, while Escape passes on to the dialog.
        auto *ok = about.findChild<QPushButton *>(ControlName(IDOK));
        if (how == "click")
            QTest::mouseClick(ok, Qt::LeftButton);
        else if (how == "enter")
            QTest::keyClick(ok, Qt::Key_Return);
        else if (how == "escape")
            QTest::keyClick(ok, Qt::Key_Escape);
        else
            about.close();
        QTRY_VERIFY(!about.isVisible());
        // The dialog lives on the stack and is merely hidden by now, so its result can still be
        // read.
        QCOMPARE(about.result(), result);
    }

    // The real box: icon and buttons from the style; the answer is the button.
    void realMessageBox_data()
    {
        QTest::addColumn<bool>("asApplication");
        QTest::addColumn<unsigned>("style");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("answer");
        // The styles of the two application rows name no icon, yet a warning icon is expected. The
        // rows for the plain call each name theirs, so the icon must follow the style there.
        QTest::newRow("application OK gets the exclamation")
            << true << unsigned(MB_OK) << int(QMessageBox::Warning) << int(QMessageBox::Ok) << int(QMessageBox::Ok) << int(IDOK);
        QTest::newRow("application Yes/No gets the exclamation")
            << true << unsigned(MB_YESNO) << int(QMessageBox::Warning) << int(QMessageBox::Yes | QMessageBox::No)
            << int(QMessageBox::No) << int(IDNO);
        QTest::newRow("error OK/Cancel")
            << false << unsigned(MB_OKCANCEL | MB_ICONERROR) << int(QMessageBox::Critical)
            << int(QMessageBox::Ok | QMessageBox::Cancel) << int(QMessageBox::Cancel) << int(IDCANCEL);
        QTest::newRow("question Yes/No/Cancel")
            << false << unsigned(MB_YESNOCANCEL | MB_ICONQUESTION) << int(QMessageBox::Question)
            << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) << int(QMessageBox::Yes) << int(IDYES);
        QTest::newRow("information OK")
            << false << unsigned(MB_OK | MB_ICONINFORMATION) << int(QMessageBox::Information) << int(QMessageBox::Ok)
            << int(QMessageBox::Ok) << int(IDOK);
    }
    void realMessageBox()
    {
        QFETCH(bool, asApplication);
        QFETCH(unsigned, style);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, press);
        QFETCH(int, answer);
        SetMessageBoxHandler(ShowMessageBoxGui);
        ShownBox shown;
        // Set up before the call, since the call returns only after the box has been answered.
        ModalWatcher watcher(IsMessageBox, RecordAndPress(&shown, QMessageBox::StandardButton(press)));
        const int result = asApplication ? AfxMessageBox(QStringLiteral("文本"), style)
                                         : MessageBox(QStringLiteral("文本"), QStringLiteral("标题"), style);
        // Checked first: if no box came up, the comparisons below would report leftover initial
        // values instead of the cause.
        QVERIFY(watcher.Answered());
        QCOMPARE(shown.text, QStringLiteral("文本"));
        // The application's call takes no caption and shows the program's name; the plain call
        // shows the one it was given.
        QCOMPARE(shown.caption, asApplication ? AppName() : QStringLiteral("标题"));
        QCOMPARE(shown.icon, icon);
        QCOMPARE(shown.buttons, buttons);
        QCOMPARE(result, answer);
    }

    // The running program names itself as its menu entry does, so that docks
    // group its window with the entry: X11 class (the application name) as
    // StartupWMClass, Wayland app id (the desktop file name) as the entry's
    // ID, which is also its icon's name. Message boxes keep the file's name.
    void identity()
    {
        app::SetIdentity();
        QCOMPARE(QGuiApplication::applicationName(), QStringLiteral("Vorlan"));
        QCOMPARE(QGuiApplication::applicationVersion(), QStringLiteral(VORLAN_VERSION));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(VORLAN_APP_ID));
        // Still the executable's name although SetIdentity has just set another application name,
        // so the two must come from different sources.
        QCOMPARE(AppName(), QStringLiteral("tst_app"));

        QFile entry(QStringLiteral(DESKTOP_FILE));
        QVERIFY2(entry.open(QIODevice::ReadOnly | QIODevice::Text), DESKTOP_FILE);
        const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
        // The list is searched for whole lines, so an entry with anything after the name, such as
        // an argument on its Exec line, would not match.
        QVERIFY(lines.contains(QStringLiteral("StartupWMClass=") + QGuiApplication::applicationName()));
        QVERIFY(lines.contains(QStringLiteral("Icon=") + QGuiApplication::desktopFileName()));
        QVERIFY(lines.contains(QStringLiteral("Exec=") + QGuiApplication::applicationName()));
    }

    void qtTextsInChinese_data()
    {
        QTest::addColumn<bool>("translated");
        QTest::newRow("with Qt's translations") << true;
        QTest::newRow("without them (not installed)") << false;
    }
    // A real box's buttons speak Chinese, "确定" and "取消", whether or not
    // Qt's own translations are there.
    void qtTextsInChinese()
    {
        QFETCH(bool, translated);
        QVERIFY(LoadQtTranslations());
        // Finds the translators as children of the application object, so LoadQtTranslations has
        // to give them that parent. The check for an empty list keeps the untranslated row from
        // passing without having removed anything.
        const QList<QTranslator *> translators = qApp->findChildren<QTranslator *>();
        QVERIFY(!translators.isEmpty());
        if (!translated) {
            for (QTranslator *translator : translators)
                QCoreApplication::removeTranslator(translator);
        }
        // Removing a translator does not delete it, so these pointers stay good and the same
        // objects can be installed again, even when a check below returns early.
        const auto restore = qScopeGuard([&] {
            for (QTranslator *translator : translators) {
                if (!translated)
                    QCoreApplication::installTranslator(translator);
            }
        });
        SetMessageBoxHandler(ShowMessageBoxGui);
        QStringList texts;
        ModalWatcher watcher(IsMessageBox, [&](QDialog *dialog) {
            auto *box = static_cast<QMessageBox *>(dialog);
            // The ampersand marks a button's shortcut letter and is not part of the text the user
            // reads.
            for (QAbstractButton *button : box->buttons())
                texts << button->text().remove(QLatin1Char('&'));
            box->button(QMessageBox::Ok)->click();
        });
        AfxMessageBox(QStringLiteral("文本"), MB_OKCANCEL);
        QVERIFY(watcher.Answered());
        // The order of the buttons depends on the platform's dialog layout. Sorted by code point,
        // 取 (U+53D6) comes before 确 (U+786E), which is the order expected below.
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    }

    // The name is the executable's whole file name: a dot starts no extension.
    void appNameOf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/usr/bin/Vorlan" << "Vorlan";
        // Cutting at a dot would give "Vorlan-2" here, and "vorlan" or "vorlan.test" in the next
        // row.
        QTest::newRow("version in the name") << "/opt/Vorlan-2.1" << "Vorlan-2.1";
        QTest::newRow("two dots") << "/home/u/vorlan.test.bin" << "vorlan.test.bin";
        QTest::newRow("relative") << "Vorlan" << "Vorlan";
    }
    void appNameOf()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(AppNameOf(path), name);
    }

    // A copy of this very program named with a version captions its boxes so.
    void appNameOfCopy()
    {
        // The copy runs this same function and ends here. Without this branch it would make and
        // start a copy of its own, and so on without end.
        if (qEnvironmentVariableIsSet("VORLAN_TEST_COPY")) {
            QCOMPARE(AppName(), QStringLiteral("tst_app-2.1"));
            return;
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath(QStringLiteral("tst_app-2.1"));
        // QFile::copy carries the permissions over, so the copy can be executed.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VORLAN_TEST_COPY"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        // The argument limits the copy to this one test function.
        process.start(copy, {QStringLiteral("appNameOfCopy")});
        QVERIFY(process.waitForFinished(30000));
        // A Qt Test program exits with the number of its failures, so zero means the name matched
        // in the copy. Otherwise its output is shown as the message, as its own report would be
        // lost.
        QVERIFY2(process.exitCode() == 0, process.readAllStandardOutput().constData());
    }

    // InitInstance: dialog colours, the real box (COM1 is absent here), the
    // window run modally; whichever way it closes, it returns false.
    void initInstance()
    {
        // Has to be set before InitInstance runs, because the box for the missing port is part of
        // the start.
        qputenv("VORLAN_COM1", "/nonexistent/ttyX");
        ShownBox shown;
        ModalWatcher box(IsMessageBox, RecordAndPress(&shown, QMessageBox::Ok));
        QColor background, labelBackground, labelText, editBase, pixel;
        // InitInstance does not return while the window is up, so the window is inspected and
        // closed from within its own event loop. The colours are copied out to be compared after
        // it has closed.
        ModalWatcher window([](QDialog *dialog) { return qobject_cast<CVorlanDlg *>(dialog) != nullptr; },
                            [&](QDialog *dialog) {
                                background = dialog->palette().color(QPalette::Window);
                                auto *label = dialog->findChild<QLabel *>(ControlName(IDC_SEND_PERIOD_LABEL));
                                labelBackground = label->palette().color(QPalette::Window);
                                labelText = label->palette().color(QPalette::WindowText);
                                editBase = dialog->findChild<QPlainTextEdit *>(ControlName(IDC_RECEIVE_AREA))
                                               ->palette().color(QPalette::Base);
                                // Taken from the drawn dialog, three pixels to the right of the
                                // label's edge, so it shows the background as painted and not just
                                // as the palette states it.
                                pixel = dialog->grab().toImage().pixelColor(label->geometry().right() + 3,
                                                                            label->geometry().center().y());
                                QTest::keyClick(dialog, Qt::Key_Escape);
                            });
        QVERIFY(!g_app.InitInstance());
        // Done before the checks, as a failing one returns from the function and would leave the
        // variable set for later tests.
        qunsetenv("VORLAN_COM1");
        QVERIFY(box.Answered());
        QCOMPARE(shown.text, QStringLiteral("没有发现此串口"));
        QCOMPARE(shown.caption, AppName());
        QCOMPARE(shown.icon, int(QMessageBox::Warning));
        QVERIFY(window.Answered());
        const QColor paleBlue(235, 240, 255);
        QCOMPARE(background, paleBlue);
        QCOMPARE(labelBackground, paleBlue);
        QCOMPARE(pixel, paleBlue);
        QCOMPARE(labelText, QColor(Qt::black));
        QCOMPARE(editBase, QApplication::palette().color(QPalette::Base));
    }

    // Whatever the desktop's palette, at start or switched while the window
    // is up, labels, check boxes, buttons and group boxes are painted on the
    // pale blue with black text, in the window and in its boxes; edits and
    // lists keep the desktop's colours.
    void dialogColoursOverPalettes_data()
    {
        QTest::addColumn<QPalette>("desktop");
        QTest::addColumn<bool>("byClass");
        QTest::addColumn<bool>("whileRunning");
        const QPalette light = QApplication::style()->standardPalette();
        // The two colours are those of buttons and of the window; Qt works out the rest of the
        // palette from them, including light text on the dark ground.
        const QPalette dark(QColor(49, 54, 59), QColor(42, 46, 50));
        QPalette highContrast(Qt::white, Qt::black, Qt::gray, Qt::darkGray, Qt::gray, Qt::white, Qt::yellow, Qt::black,
                              Qt::black);
        // The constructor above has no argument for the text of buttons, so it is set separately.
        highContrast.setColor(QPalette::ButtonText, Qt::white);
        QTest::newRow("light") << light << false << false;
        QTest::newRow("light theme") << light << true << false;
        QTest::newRow("dark, from one colour") << QPalette(QColor(53, 53, 53)) << false << false;
        QTest::newRow("dark theme") << dark << true << false;
        QTest::newRow("dark theme, switched to while running") << dark << true << true;
        QTest::newRow("high contrast theme") << highContrast << true << false;
    }
    void dialogColoursOverPalettes()
    {
        QFETCH(QPalette, desktop);
        QFETCH(bool, byClass);
        QFETCH(bool, whileRunning);
        const QPalette before = QApplication::palette();
        // The palette is set back without a class name, which also overrides those
        // SetDesktopPalette set for classes.
        const auto back = qScopeGuard([before] { QApplication::setPalette(before); });
        if (!whileRunning)
            SetDesktopPalette(desktop, byClass);
        qputenv("VORLAN_COM1", "/nonexistent/ttyX");
        const QColor paleBlue(235, 240, 255);
        const QColor black(Qt::black);
        // Text and background of the kind of control, as its style paints them.
        struct Painted {
            QString kind;
            QColor text;
            QColor background;
        };
        std::vector<Painted> painted;
        // Each kind of control gets its text colour from a different place: a group box from a
        // style hint, a push button from its button roles, and labels and check boxes from their
        // foreground role. Reading one role for all would miss a wrong colour in the others.
        const auto record = [&](const QString &kind, QWidget *control) {
            const QPalette palette = control->palette();
            if (auto *group = qobject_cast<QGroupBox *>(control)) {
                QStyleOptionGroupBox option;
                option.initFrom(group);
                const QRgb title = QRgb(group->style()->styleHint(QStyle::SH_GroupBox_TextLabelColor, &option, group));
                painted.push_back({kind, QColor::fromRgba(title), palette.color(QPalette::Window)});
            } else if (qobject_cast<QPushButton *>(control)) {
                painted.push_back({kind, palette.color(QPalette::ButtonText), palette.color(QPalette::Button)});
            } else {
                painted.push_back({kind, palette.color(control->foregroundRole()), palette.color(QPalette::Window)});
            }
        };
        QColor darkestOfLabel, editBase, editText, listButton, listButtonText;
        ModalWatcher box(IsMessageBox, [&](QDialog *dialog) {
            // This is the object name QMessageBox gives the label that holds its text.
            record(QStringLiteral("box's text"), dialog->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
            record(QStringLiteral("box's button"), static_cast<QMessageBox *>(dialog)->button(QMessageBox::Ok));
            static_cast<QMessageBox *>(dialog)->button(QMessageBox::Ok)->click();
        });
        ModalWatcher window([](QDialog *dialog) { return qobject_cast<CVorlanDlg *>(dialog) != nullptr; },
                            [&](QDialog *dialog) {
                                // Switched before anything is read, so the window must have put
                                // its own colours over the new palette by the time the records are
                                // made.
                                if (whileRunning)
                                    SetDesktopPalette(desktop, byClass);
                                auto *label = dialog->findChild<QLabel *>(ControlName(IDC_SEND_PERIOD_LABEL));
                                record(QStringLiteral("label"), label);
                                record(QStringLiteral("check box"), dialog->findChild<QCheckBox *>(ControlName(IDC_HEX_SEND)));
                                record(QStringLiteral("button"), dialog->findChild<QPushButton *>(ControlName(IDC_OPEN_CLOSE)));
                                record(QStringLiteral("group box"), dialog->findChild<QGroupBox *>());
                                // What the screen shows: the label's darkest pixel is its text.
                                const QImage shot = label->grab().toImage();
                                // Starts from the background, whose grey value is 240, so any
                                // darker pixel replaces it. If the text were drawn in the
                                // background's colour, this would stay at 240 and fail the limit
                                // of 64 below.
                                darkestOfLabel = paleBlue;
                                for (int y = 0; y < shot.height(); ++y)
                                    for (int x = 0; x < shot.width(); ++x)
                                        if (qGray(shot.pixel(x, y)) < qGray(darkestOfLabel.rgb()))
                                            darkestOfLabel = shot.pixelColor(x, y);
                                auto *edit = dialog->findChild<QPlainTextEdit *>(ControlName(IDC_RECEIVE_AREA));
                                editBase = edit->palette().color(QPalette::Base);
                                editText = edit->palette().color(QPalette::Text);
                                const QPalette list = dialog->findChild<QComboBox *>(ControlName(IDC_BAUD))->palette();
                                listButton = list.color(QPalette::Button);
                                listButtonText = list.color(QPalette::ButtonText);
                                QTest::keyClick(dialog, Qt::Key_Escape);
                            });
        QVERIFY(!g_app.InitInstance());
        qunsetenv("VORLAN_COM1");
        QVERIFY(box.Answered());
        QVERIFY(window.Answered());
        // The window's colours must stay its own: the application's palette is still the desktop's
        // after the run.
        QCOMPARE(QApplication::palette().color(QPalette::Base), desktop.color(QPalette::Base));
        // Two records from the box and four from the window. The count guards the loop below,
        // which would pass over an empty list.
        QCOMPARE(painted.size(), std::size_t(6));
        for (const Painted &p : painted) {
            QVERIFY2(p.text == black, qPrintable(p.kind + u' ' + p.text.name()));
            QVERIFY2(p.background == paleBlue, qPrintable(p.kind + u' ' + p.background.name()));
        }
        // Smoothed glyph edges mix text and background, so thin strokes may never reach pure
        // black; a dark enough grey is accepted.
        QVERIFY2(qGray(darkestOfLabel.rgb()) < 64, qPrintable(darkestOfLabel.name()));
        QCOMPARE(editBase, desktop.color(QPalette::Base));
        QCOMPARE(editText, desktop.color(QPalette::Text));
        QCOMPARE(listButton, desktop.color(QPalette::Button));
        QCOMPARE(listButtonText, desktop.color(QPalette::ButtonText));
    }

    // Box after box over the running window ("手动发送" with no port open):
    // after 200 the window has the children and the heap has the size they
    // had after 10. Each box is drawn with the dialog colours, as the style
    // draws it on screen.
    void boxesLeaveNothingBehind_data()
    {
        QTest::addColumn<bool>("iconsOnButtons");
        QTest::newRow("plain buttons") << false;
        QTest::newRow("buttons with icons, as desktop themes draw them") << true;
    }
    void boxesLeaveNothingBehind()
    {
        QFETCH(bool, iconsOnButtons);
        // Setting a style deletes the one the application had, so its name is kept and a new one
        // is made from it afterwards.
        const QString styleBefore = QApplication::style()->name();
        if (iconsOnButtons)
            QApplication::setStyle(new IconsOnButtons);
        const auto styleBack = qScopeGuard([&] {
            if (iconsOnButtons)
                QApplication::setStyle(QStyleFactory::create(styleBefore));
        });
        qputenv("VORLAN_COM1", "/nonexistent/ttyX");
        // Exists before InitInstance, because the box at the start also needs an answer and is
        // counted.
        BoxCloser closer;
        int childrenAfter10 = 0, childrenAfter200 = 0;
        std::size_t heapAfter10 = 0, heapAfter200 = 0;
        ModalWatcher window([](QDialog *dialog) { return qobject_cast<CVorlanDlg *>(dialog) != nullptr; },
                            [&](QDialog *dialog) {
                                auto *send = dialog->findChild<QPushButton *>(ControlName(IDC_MANUAL_SEND));
                                const auto measure = [&](int boxes, int *children, std::size_t *heap) {
                                    // Each click returns after its box has been closed. The second
                                    // limit ends the loop when clicks bring up no box, so a
                                    // failure shows in the count below instead of hanging the
                                    // test.
                                    for (int click = 0; closer.closed < boxes && click < boxes; ++click)
                                        QTest::mouseClick(send, Qt::LeftButton);
                                    // Objects given to deleteLater wait for an event loop to get
                                    // to them. Deleting them now keeps those merely waiting from
                                    // being counted as left behind.
                                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                                    *children = int(dialog->findChildren<QObject *>().size());
                                    *heap = mallinfo2().uordblks;
                                };
                                // The first ten boxes fill caches that are made once, such as
                                // fonts and icons, so the baseline is taken after them.
                                measure(11, &childrenAfter10, &heapAfter10); // the start's own box, then 10
                                // The count goes on from 11, so 190 more boxes lie between the two
                                // measurements.
                                measure(201, &childrenAfter200, &heapAfter200);
                                QTest::keyClick(dialog, Qt::Key_Escape);
                            });
        QVERIFY(!g_app.InitInstance());
        qunsetenv("VORLAN_COM1");
        QVERIFY(window.Answered());
        QCOMPARE(closer.closed, 201);
        qInfo("heap in use after 10 boxes: %zu bytes, after 200: %zu", heapAfter10, heapAfter200);
        QCOMPARE(childrenAfter200, childrenAfter10);
        // The heap may vary a little for other reasons. The allowance of 51200 bytes over 190
        // boxes is about 269 bytes a box, so even a small object left behind by each would exceed
        // it.
        QVERIFY2(heapAfter200 <= heapAfter10 + 50 * 1024,
                 qPrintable(QStringLiteral("grew %1 bytes").arg(qint64(heapAfter200) - qint64(heapAfter10))));
    }
};

// Creates the QApplication the widgets need and runs the test functions in the order they are
// declared, so the names set in identity() still hold in the tests after it.
QTEST_MAIN(TestApp)
#include "tst_app.moc"
