#pragma once
#include <cerrno>

namespace platform {

// The modem lines as bits: DTR and RTS are driven by us, the other four by
// the device.
enum ModemLine : unsigned {
    kLineDtr = 0x01,
    kLineRts = 0x02,
    kLineCts = 0x04,
    kLineDsr = 0x08,
    kLineDcd = 0x10,
    kLineRi = 0x20,
};
inline constexpr unsigned kInputLines = kLineCts | kLineDsr | kLineDcd | kLineRi;

// How long a break holds the line, in milliseconds: what a break has
// always been on a terminal (and what the kernel's own break lasts).
inline constexpr int kBreakMs = 250;

// The error of a modem-line call on a device that has no modem lines: a
// pseudo-terminal, or a driver without them.
inline bool NoModemLines(int error)
{
    return error == ENOTTY || error == EINVAL;
}

} // namespace platform
