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
    // Every dialog's controls take it from their dialog.
    QApplication::setPalette(palette, "QDialog");
}
