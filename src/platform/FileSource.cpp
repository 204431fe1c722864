#include "platform/FileSource.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::Pipe;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    return FileKind::Other;
}

} // namespace

std::unique_ptr<FileSource> FileSource::Open(const std::string &path, int *error, FileKind *kind)
{
    *error = 0;
    *kind = FileKind::Other;
    // Looked at before it is opened: opening a device can act on it (a
    // serial port raises its lines), opening a named pipe waits for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) < 0) {
        *error = errno;
        return nullptr;
    }
    *kind = KindOf(st.st_mode);
    if (*kind != FileKind::Regular)
        return nullptr;
    // O_NONBLOCK in case the path has changed to a named pipe meanwhile; a
    // regular file's reads ignore it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    if (::fstat(fd, &st) < 0)
        *error = errno;
    else
        *kind = KindOf(st.st_mode);
    if (*error || *kind != FileKind::Regular) {
        ::close(fd);
        return nullptr;
    }
    // Read once from start to end: the system may read ahead generously.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<FileSource>(new FileSource(fd, std::uint64_t(st.st_size), std::int64_t(st.st_mtime)));
}

FileSource::~FileSource()
{
    ::close(m_fd);
}

int FileSource::Read(void *buffer, std::size_t capacity, std::size_t *got)
{
    *got = 0;
    const std::size_t wanted = std::size_t(std::min<std::uint64_t>(capacity, m_length - m_read));
    if (wanted == 0)
        return 0;
    ssize_t n;
    do
        n = ::read(m_fd, buffer, wanted);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno;
    *got = std::size_t(n);
    m_read += std::uint64_t(n);
    return 0;
}

int FileSource::ReadAt(std::uint64_t offset, void *buffer, std::size_t capacity, std::size_t *got)
{
    *got = 0;
    if (offset >= m_length)
        return 0;
    const std::size_t wanted = std::size_t(std::min<std::uint64_t>(capacity, m_length - offset));
    ssize_t n;
    do
        n = ::pread(m_fd, buffer, wanted, off_t(offset));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno;
    *got = std::size_t(n);
    return 0;
}

} // namespace platform
