#include "WinApp.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace {

// The controls painted on a dialog's background with its text colour. A
// desktop theme gives several of them palettes of their own by exact class
// name (a dark one with near-white text), which a widget takes before its
// dialog's: each such name is given ours. Edits, lists and scroll bars keep
// the system's colours.
constexpr const char *kDialogControls[] = {"QLabel",      "QMessageBoxLabel", "QAbstractButton", "QPushButton",
                                           "QToolButton", "QCheckBox",        "QRadioButton",    "QGroupBox"};

// Registers a class's palette as resolved: Qt would otherwise give each new
// widget a copy with roles marked as set under a key of its own, and the
// style's pixmap cache, keyed by palette, would keep a set of drawings for
// every message box.
void Register(QPalette palette, const char *className)
{
    palette.setResolveMask(0);
    QApplication::setPalette(palette, className);
}

// The dialog colours over the application's palette of the moment. A new
// application palette drops every class's palette, and a new desktop theme
// hands out its own for the same classes: ours are registered again after
// any change of either.
class DialogColours : public QObject {
public:
    explicit DialogColours(QApplication *app) : QObject(app) { app->installEventFilter(this); }

    void Set(const QColor &background, const QColor &text)
    {
        m_background = background;
        m_text = text;
        Apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == parent() && !m_applying)
            Apply();
        return false;
    }

private:
    QColor m_background;
    QColor m_text;
    bool m_applying = false; // our own registrations announce a change too

    void Apply()
    {
        m_applying = true;
        // The dialog's own palette is what its other controls (edits, lists)
        // take: only the background and the text drawn on it change.
        // Disabled controls keep their greyed text.
        constexpr QPalette::ColorGroup kEnabled[] = {QPalette::Active, QPalette::Inactive};
        QPalette dialog = QApplication::palette();
        dialog.setColor(QPalette::Window, m_background);
        for (const QPalette::ColorGroup group : kEnabled)
            dialog.setColor(group, QPalette::WindowText, m_text);
        Register(dialog, "QDialog");
        // A push button's face is the background too, so that its text reads
        // on it; a group box's title is drawn in the Text role. A check box's
        // box keeps the system's colours, as an edit does.
        QPalette controls = dialog;
        controls.setColor(QPalette::Button, m_background);
        for (const QPalette::ColorGroup group : kEnabled)
            controls.setColor(group, QPalette::ButtonText, m_text);
        for (const char *className : kDialogControls) {
            QPalette palette = controls;
            if (qstrcmp(className, "QGroupBox") == 0) {
                for (const QPalette::ColorGroup group : kEnabled)
                    palette.setColor(group, QPalette::Text, m_text);
            }
            Register(palette, className);
        }
        // Dialogs already open take them now, and their controls with them:
        // Qt 6.4 leaves windows with the palette they had when a class's
        // palette changes.
        QEvent changed(QEvent::ApplicationPaletteChange);
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->inherits("QDialog"))
                QCoreApplication::sendEvent(window, &changed);
        }
        m_applying = false;
    }
};

QPointer<DialogColours> g_dialogColours;

} // namespace

void CWinApp::SetDialogBkColor(const QColor &clrCtlBk, const QColor &clrCtlText)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    if (!g_dialogColours)
        g_dialogColours = new DialogColours(app);
    g_dialogColours->Set(clrCtlBk, clrCtlText);
}
