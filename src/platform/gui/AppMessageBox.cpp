/*
 * Captions message boxes with the executable's file name and fills in a default icon before
 * handing them to MessageBox.
 */
#include "platform/gui/AppMessageBox.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace platform {

QString AppName()
{
    // The running executable itself, not argv[0], which a caller may set freely.
    return AppNameOf(QCoreApplication::applicationFilePath());
}

QString AppNameOf(const QString &executablePath)
{
    return QFileInfo(executablePath).fileName();
}

int AfxMessageBox(const QString &text, std::uint32_t style, const QString &informativeText)
{
    // An icon the caller chose is kept; only a style without icon bits is completed.
    if ((style & MB_ICONMASK) == 0) {
        switch (style & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL:
        case MB_YESNO:
        case MB_YESNOCANCEL:
            style |= MB_ICONEXCLAMATION;
            break;
        // Other button sets stay without an icon.
        default:
            break;
        }
    }
    return MessageBox(text, AppName(), style, informativeText);
}

} // namespace platform
