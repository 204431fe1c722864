#pragma once
#include "platform/MessageBox.h"

namespace platform {

// The real box: a modal QMessageBox over the active window, with the buttons
// and the icon that the MB_* bits ask for. Install it with SetMessageBoxHandler.
int ShowMessageBoxGui(const BoxRequest &request);

} // namespace platform
