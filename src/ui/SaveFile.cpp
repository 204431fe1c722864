#include "SaveFile.h"

#include "platform/FileNames.h"
#include "platform/NewFile.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QStringEncoder>

#include <cerrno>

namespace save {

QString RecvFileName(int n)
{
    return QString::asprintf("Recv%02d.txt", n);
}

bool CreateFolders(const QString &path)
{
    // Each prefix that ends at a separator is a level; the root fails to be
    // made, like every folder that is already there.
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path.at(i) == QLatin1Char('/'))
            platform::MakeFolder(path.left(i + 1));
    }
    platform::MakeFolder(path);
    return platform::IsFolder(path);
}

QByteArray DateLine(const QDateTime &localTime, const QByteArray &codePage)
{
    const QString text = localTime.toString(QStringLiteral("yyyy年MM月dd日HH时mm分ss秒")) + QStringLiteral("\r\n");
    QStringEncoder encoder(codePage.constData());
    if (!encoder.isValid())
        return text.toUtf8();
    return encoder.encode(text);
}

Result WriteRecvFile(const QString &folder, const QByteArray &head, const QByteArray &data)
{
    const QDir dir(folder);
    for (int n = 0; n < kMaxFiles; ++n) {
        const QString name = RecvFileName(n);
        platform::NewFile file;
        // Created new: a name that exists, even one made since the last
        // look, is passed over.
        if (const int error = file.Create(dir.filePath(name))) {
            if (error == EEXIST)
                continue;
            return {Status::CreateFailed, name, platform::ChineseSystemText(error)};
        }
        int error = file.Write(head);
        if (error == 0)
            error = file.Write(data);
        if (error == 0)
            error = file.Close();
        if (error != 0) {
            // The text is still in the window: no cut-off file is left to be
            // taken for the whole.
            file.Discard();
            return {Status::WriteFailed, name, platform::ChineseSystemText(error)};
        }
        return {Status::Saved, name, {}};
    }
    return {Status::AllNamesTaken, {}, {}};
}

} // namespace save
