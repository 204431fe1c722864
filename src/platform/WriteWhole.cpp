#include "platform/WriteWhole.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

int WriteWhole(int fd, QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO; // a regular file takes at least one byte or fails
        data += n;
        left -= n;
    }
    return 0;
}

} // namespace platform
