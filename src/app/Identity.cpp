/*
 * Hands three string literals, two of them from macros, to Qt's static, application-wide setters.
 */
#include "Identity.h"

#include <QGuiApplication>

namespace app {

void SetIdentity()
{
    QGuiApplication::setApplicationName(QStringLiteral("Vorlan"));
    QGuiApplication::setApplicationVersion(QStringLiteral(VORLAN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(VORLAN_APP_ID));
}

} // namespace app
