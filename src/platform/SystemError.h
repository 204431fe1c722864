#pragma once
#include <QString>

namespace platform {

// The system's text for an error number (errno), in the locale's code page
// decoded to a QString: what the engine's own boxes show.
QString SystemText(int error);

// The same in Simplified Chinese, for the window's Chinese boxes, whatever
// locale the program runs in: the C library's own Chinese text for the
// errors those boxes meet (kept here, so no Chinese locale need be
// installed), else the C library's under a zh_CN locale when one is, else
// SystemText.
QString ChineseSystemText(int error);

// The resolver's text for a getaddrinfo() code (EAI_*), in Chinese the same way.
QString ChineseResolverText(int code);

} // namespace platform
