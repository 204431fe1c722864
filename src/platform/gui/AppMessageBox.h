#pragma once
#include "platform/MessageBox.h"

#include <QString>

namespace platform {

// The application's name: the executable's file name without path and
// extension ("Vorlan"). Renaming the executable renames it.
QString AppName();

// A box of the application: captioned with AppName(); a box that names no
// icon gets the exclamation icon when it has OK, OK/Cancel, Yes/No or
// Yes/No/Cancel buttons. Returns the button pressed (IDOK, ...).
int AfxMessageBox(const QString &text, std::uint32_t style = MB_OK, const QString &informativeText = QString());

} // namespace platform
