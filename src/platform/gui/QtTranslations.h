#pragma once

namespace platform {

// Qt's own texts (message-box buttons, file and folder dialogs) in
// Simplified Chinese whatever the locale, as the rest of the window speaks.
// Loads once; false when the translations are not installed.
bool LoadQtTranslations();

} // namespace platform
