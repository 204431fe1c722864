#include "platform/gui/Window.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace platform {

void SetStayOnTop(QWidget *window, bool on)
{
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    // setWindowFlags would re-create the native window (flicker, stale id):
    // change the native window's flag and keep the widget's flags in step.
    if (QWindow *handle = window->windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, on);
    window->overrideWindowFlags(flags);
}

void Beep()
{
    QApplication::beep();
}

} // namespace platform
