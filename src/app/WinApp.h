#pragma once
#include <QColor>

class QWidget;

// The application object's base: runs the program from InitInstance.
class CWinApp {
public:
    virtual ~CWinApp() = default;
    // Runs the program; false ends it once this returns.
    virtual bool InitInstance() = 0;

    // The application's main window while it runs.
    QWidget *m_pMainWnd = nullptr;

protected:
    // Colours of every dialog of the application: the background of the
    // dialog and of its labels, buttons, check boxes and group boxes, and
    // their text, whatever the desktop's palette, now and after it changes.
    // Edits and lists keep the system's colours.
    void SetDialogBkColor(const QColor &clrCtlBk, const QColor &clrCtlText);
};
