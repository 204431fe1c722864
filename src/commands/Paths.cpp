#include "Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace commands {

namespace {

// A variable's folder when it is an absolute path, as the XDG rules say;
// otherwise the default under the home folder.
QString BaseFolder(const char *variable, const char *fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

} // namespace

QString HistoryPath()
{
    return BaseFolder("XDG_STATE_HOME", ".local/state") + QStringLiteral("/vorlan/history.json");
}

QString CommandsPath()
{
    return BaseFolder("XDG_CONFIG_HOME", ".config") + QStringLiteral("/vorlan/commands.json");
}

QString SetAside(const QString &path)
{
    const QString base =
        path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int n = 1; n < 100; ++n) {
        const QString aside = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        if (!QFile::exists(aside))
            return QFile::rename(path, aside) ? aside : QString();
    }
    return {};
}

} // namespace commands
