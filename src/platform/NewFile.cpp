/*
 * Writes a file under a name nobody else had, so that it can take the place of another only once
 * complete. CreateBeside, Write and CloseAs are meant to run in that order, sharing the descriptor
 * and the path; a failed CloseAs removes the new file.
 */
#include "platform/NewFile.h"
#include "platform/FileNames.h"
#include "platform/WriteWhole.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

NewFile::~NewFile()
{
    // Only closes: a file given up halfway stays on disk unless Discard was called.
    if (m_fd >= 0)
        ::close(m_fd);
}

int NewFile::Create(const QString &path)
{
    const QByteArray name = EncodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    m_fd = fd;
    m_path = path;
    return 0;
}

int NewFile::CreateBeside(const QString &target)
{
    const QFileInfo info(target);
    int error = EEXIST;
    // For "log.txt" this tries ".log.txt.0.part" up to ".log.txt.99.part", then returns EEXIST.
    // Staying in the target's folder lets the later rename work within one folder.
    for (int n = 0; n < 100 && error == EEXIST; ++n)
        error = Create(info.dir().filePath(QStringLiteral(".%1.%2.part").arg(info.fileName()).arg(n)));
    // The file it replaces keeps its permissions: a file kept private stays so.
    struct stat old {};
    if (!error && ::stat(EncodeName(target).constData(), &old) == 0 && ::fchmod(m_fd, old.st_mode & 07777) != 0) {
        error = errno;
        Discard();
    }
    return error;
}

int NewFile::CloseAs(const QString &target)
{
    // Synced before the rename, so that the target's name never passes to data that failed to
    // reach the device.
    int error = Close();
    if (!error && ::rename(EncodeName(m_path).constData(), EncodeName(target).constData()) != 0)
        error = errno;
    if (error)
        Discard();
    // The temporary name is no longer ours, so a later Discard must not remove it.
    m_path.clear();
    return error;
}

int NewFile::Write(QByteArrayView bytes)
{
    return WriteWhole(m_fd, bytes);
}

int NewFile::Close(bool sync)
{
    int error = 0;
    if (sync && ::fsync(m_fd) != 0)
        error = errno;
    // Linux closes the descriptor even when close reports an error: no retry.
    if (::close(m_fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    m_fd = -1;
    return error;
}

void NewFile::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_path.isEmpty())
        ::unlink(EncodeName(m_path).constData());
    m_path.clear();
}

} // namespace platform
