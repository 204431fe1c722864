#pragma once

class QWidget;

namespace platform {

// Keeps a top-level window above all others (X11 _NET_WM_STATE_ABOVE) or lets
// it go back to the ordinary order, without re-creating the native window.
void SetStayOnTop(QWidget *window, bool on);

// The system's alert sound.
void Beep();

} // namespace platform
