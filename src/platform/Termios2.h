#pragma once
#include <cstdint>

namespace platform {

// Any baud rate, through the kernel's termios2 (BOTHER). Both return 0 or an
// error number; ENOTSUP where the kernel headers have no termios2.
int SetCustomBaud(int fd, std::uint32_t baud);
int GetExactBaud(int fd, std::uint32_t *baud);

// Whether the rate a driver reports having set is the one asked for, within
// 3 % (what two UARTs tolerate between them). A driver whose clock cannot
// make a rate sets the nearest it can, or 9600, and tells only this way.
bool BaudKept(std::uint32_t asked, std::uint32_t got);

} // namespace platform
