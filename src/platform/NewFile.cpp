#include "platform/NewFile.h"
#include "platform/FileNames.h"
#include "platform/WriteWhole.h"


#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

NewFile::~NewFile()
{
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

int NewFile::Write(QByteArrayView bytes)
{
    return WriteWhole(m_fd, bytes);
}

int NewFile::Close()
{
    int error = 0;
    if (::fsync(m_fd) != 0)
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
