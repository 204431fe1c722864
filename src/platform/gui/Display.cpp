/*
 * Judges from environment variables alone whether a window can be shown, without trying a
 * connection; a variable that is set but empty counts as unset.
 */
#include "platform/gui/Display.h"

#include <QtGlobal>

namespace platform {

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QString NoDisplayMessage(const QString &program)
{
    return QStringLiteral("%1: no display (DISPLAY is not set); run it under Xvfb: xvfb-run -a %1").arg(program);
}

} // namespace platform
