/*
 * Installs Qt's Chinese catalogue in the running application, which must exist before the call
 * because it becomes the translator's owner.
 */
#include "platform/gui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {

bool LoadQtTranslations()
{
    // Set only after success, so a failed load is tried again on the next call.
    static bool loaded = false;
    if (loaded)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    loaded = true;
    return true;
}

} // namespace platform
