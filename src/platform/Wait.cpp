#include "platform/Wait.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

static_assert(platform::kWaitReadable == POLLIN && platform::kWaitWritable == POLLOUT);
static_assert(platform::kWaitGone == (POLLERR | POLLHUP | POLLNVAL));

namespace platform {

int WaitForHandles(std::span<WaitHandle> handles, int timeoutMs)
{
    pollfd fds[8];
    const std::size_t count = std::min(handles.size(), std::size(fds));
    for (std::size_t i = 0; i < count; ++i)
        fds[i] = {handles[i].fd, handles[i].events, 0};
    const int ready = ::poll(fds, count, timeoutMs);
    for (std::size_t i = 0; i < count; ++i)
        handles[i].revents = ready > 0 ? fds[i].revents : 0;
    if (ready < 0)
        return errno == EINTR ? 0 : -errno;
    return ready;
}

} // namespace platform
