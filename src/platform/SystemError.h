#pragma once
#include <QString>

namespace platform {

// The system's text for an error number (errno), in the locale's code page
// decoded to a QString.
QString SystemText(int error);

} // namespace platform
