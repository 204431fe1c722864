#pragma once
#include <cstdint>

namespace platform {

// Any baud rate, through the kernel's termios2 (BOTHER). Both return 0 or an
// error number; ENOTSUP where the kernel headers have no termios2.
int SetCustomBaud(int fd, std::uint32_t baud);
int GetExactBaud(int fd, std::uint32_t *baud);

} // namespace platform
