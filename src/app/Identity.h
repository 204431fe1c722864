#pragma once

namespace app {

// Names the running program to the desktop, as its menu entry does: the
// application name "Vorlan" (the X11 window class, StartupWMClass in the
// entry, whatever the executable is called), the version, and the entry's
// ID VORLAN_APP_ID (the Wayland app id). Docks then group the window with
// the entry and show its icon. Call after the application object exists.
void SetIdentity();

} // namespace app
