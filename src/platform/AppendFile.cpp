#include "AppendFile.h"
#include "WriteWhole.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

AppendFile::~AppendFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int AppendFile::Open(const QString &path)
{
    if (m_fd >= 0)
        Close();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    m_fd = fd;
    return 0;
}

int AppendFile::Write(QByteArrayView bytes)
{
    if (m_fd < 0)
        return EBADF;
    return WriteWhole(m_fd, bytes);
}

int AppendFile::Close()
{
    if (m_fd < 0)
        return 0;
    // Linux closes the descriptor even when close reports an error: no retry.
    const int error = ::close(m_fd) != 0 && errno != EINTR ? errno : 0;
    m_fd = -1;
    return error;
}

} // namespace platform
