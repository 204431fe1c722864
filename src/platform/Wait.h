#pragma once
#include <chrono>
#include <span>

namespace platform {

// What a handle is waited for, and what it turned out to be.
enum WaitFlags : short {
    kWaitReadable = 0x001, // POLLIN
    kWaitWritable = 0x004, // POLLOUT
    kWaitGone = 0x008 | 0x010 | 0x020, // POLLERR | POLLHUP | POLLNVAL, reported whether asked or not
};

struct WaitHandle {
    int fd = -1; // -1: left out of this wait
    short events = 0;
    short revents = 0;
};

// Waits until at least one handle is ready or timeoutMs has passed (-1 for no
// limit). Returns how many are ready, 0 on time-out or interruption, or a
// negative error number.
int WaitForHandles(std::span<WaitHandle> handles, int timeoutMs);
// The same to the microsecond: a negative timeout waits with no limit.
int WaitForHandles(std::span<WaitHandle> handles, std::chrono::nanoseconds timeout);

} // namespace platform
