#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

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
            QDir().mkdir(path.left(i + 1));
    }
    QDir().mkdir(path);
    return QFileInfo(path).isDir();
}

QByteArray DateLine(const QDateTime &localTime, const QByteArray &codePage)
{
    const QString text = localTime.toString(QStringLiteral("yyyy年MM月dd日HH时mm分ss秒")) + QStringLiteral("\r\n");
    QStringEncoder encoder(codePage.constData());
    if (!encoder.isValid())
        return text.toUtf8();
    return encoder.encode(text);
}

namespace {

// Something of this name is there, a dangling link included.
bool NameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

Result WriteRecvFile(const QString &folder, const QByteArray &head, const QByteArray &data)
{
    const QDir dir(folder);
    for (int n = 0; n < kMaxFiles; ++n) {
        const QString name = RecvFileName(n);
        QFile file(dir.filePath(name));
        // NewOnly refuses a name that exists, even one made since the check.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            if (NameTaken(file.fileName()))
                continue;
            return {Status::CreateFailed, name, file.errorString()};
        }
        const bool written = file.write(head) == head.size() && file.write(data) == data.size();
        const QString error = file.errorString();
        file.close();
        if (!written)
            return {Status::WriteFailed, name, error};
        return {Status::Saved, name, {}};
    }
    return {Status::AllNamesTaken, {}, {}};
}

} // namespace save
