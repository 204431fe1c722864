#include "ProfileFile.h"

#include "platform/FileNames.h"
#include "platform/FileSource.h"
#include "platform/NewFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace profiles {

QString ProfilePath()
{
    // As the XDG rules say: a relative value counts as unset.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/vorlan/vorlan.conf");
}

int ReadProfileFile(const QString &path, QByteArray *text)
{
    text->clear();
    int error = 0;
    platform::FileKind kind = platform::FileKind::Regular;
    const auto source = platform::FileSource::Open(platform::EncodeName(path).toStdString(), &error, &kind);
    if (!source)
        return error ? error : kind == platform::FileKind::Folder ? EISDIR : EINVAL;
    char buffer[4096];
    for (;;) {
        std::size_t got = 0;
        if (const int failed = source->Read(buffer, sizeof buffer, &got))
            return failed;
        if (got == 0)
            return 0;
        text->append(buffer, qsizetype(got));
    }
}

int SaveProfileGroup(const QString &path, const QString &group, const std::vector<IniChange> &changes)
{
    // A file kept elsewhere behind a link stays there, and the link stays.
    QString target = path;
    if (const QString real = QFileInfo(path).canonicalFilePath(); !real.isEmpty())
        target = real;
    QByteArray text;
    if (const int error = ReadProfileFile(target, &text); error && error != ENOENT)
        return error; // never replace what could not be read
    const QString folder = QFileInfo(target).absolutePath();
    if (!platform::IsFolder(folder))
        QDir().mkpath(folder); // a failure shows as the file's
    platform::NewFile file;
    if (const int error = file.CreateBeside(target))
        return error;
    if (const int error = file.Write(UpdateIniGroup(text, group, changes))) {
        file.Discard();
        return error;
    }
    return file.CloseAs(target);
}

} // namespace profiles
