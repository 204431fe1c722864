#pragma once
#include <QString>

namespace platform {

// Whether a window system can be reached: an X11 or Wayland display, or a Qt
// platform chosen explicitly (offscreen, vnc, ...).
bool HasDisplay();

// One plain line for a start without a display, saying how to run `program`
// under Xvfb instead.
QString NoDisplayMessage(const QString &program);

} // namespace platform
