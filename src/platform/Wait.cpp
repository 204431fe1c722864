/*
 * Waits on several descriptors through ppoll. Both public overloads end in one helper, which
 * copies the handles into a pollfd array and writes the results back; the millisecond form
 * converts to nanoseconds first.
 */
#include "platform/Wait.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <ctime>

// Events and revents are passed to and from poll unconverted, so the header's numbers must equal
// poll's own.
static_assert(platform::kWaitReadable == POLLIN && platform::kWaitWritable == POLLOUT);
static_assert(platform::kWaitGone == (POLLERR | POLLHUP | POLLNVAL));

namespace platform {

namespace {

int Wait(std::span<WaitHandle> handles, const timespec *timeout)
{
    // Room for eight handles: later ones are neither polled nor given new revents.
    pollfd fds[8];
    const std::size_t count = std::min(handles.size(), std::size(fds));
    for (std::size_t i = 0; i < count; ++i)
        fds[i] = {handles[i].fd, handles[i].events, 0};
    const int ready = ::ppoll(fds, count, timeout, nullptr);
    for (std::size_t i = 0; i < count; ++i)
        handles[i].revents = ready > 0 ? fds[i].revents : 0;
    if (ready < 0)
        return errno == EINTR ? 0 : -errno;
    return ready;
}

} // namespace

int WaitForHandles(std::span<WaitHandle> handles, int timeoutMs)
{
    return WaitForHandles(handles, timeoutMs < 0 ? std::chrono::nanoseconds(-1) : std::chrono::milliseconds(timeoutMs));
}

int WaitForHandles(std::span<WaitHandle> handles, std::chrono::nanoseconds timeout)
{
    if (timeout < std::chrono::nanoseconds::zero())
        return Wait(handles, nullptr);
    // 1500 ms becomes 1 s and 500,000,000 ns.
    const timespec limit{time_t(timeout.count() / 1'000'000'000), long(timeout.count() % 1'000'000'000)};
    return Wait(handles, &limit);
}

} // namespace platform
