#include "WinApp.h"

#include <QApplication>
#include <QPalette>

void CWinApp::SetDialogBkColor(const QColor &clrCtlBk, const QColor &clrCtlText)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, clrCtlBk);
    // Disabled controls keep their greyed text.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, clrCtlText);
        palette.setColor(group, QPalette::ButtonText, clrCtlText);
    }
    // Every dialog's controls take it from their dialog. Registered as
    // resolved: Qt gives each new dialog a copy of a palette with roles
    // marked as set under a key of its own, and the style's pixmap cache,
    // keyed by palette, would keep a set of drawings for every message box.
    palette.setResolveMask(0);
    QApplication::setPalette(palette, "QDialog");
}
