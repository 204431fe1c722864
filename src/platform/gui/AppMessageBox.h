#pragma once
#include "platform/MessageBox.h"

#include <QString>

namespace platform {

// The application's name: the running executable's file name without its
// folder ("Vorlan"). Renaming the executable renames it; Linux programs have
// no extension, so a dot is part of the name ("Vorlan-2.1").
QString AppName();
QString AppNameOf(const QString &executablePath);

// A box of the application: captioned with AppName(); a box that names no
// icon gets the exclamation icon when it has OK, OK/Cancel, Yes/No or
// Yes/No/Cancel buttons. Returns the button pressed (IDOK, ...).
int AfxMessageBox(const QString &text, std::uint32_t style = MB_OK, const QString &informativeText = QString());

} // namespace platform
