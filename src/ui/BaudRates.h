#pragma once
#include <array>
#include <cstddef>

// The baud rate list's values, in item order. The list's item texts are made
// from this table, so a position always reads back the rate it shows. The
// rates after 115200 are those of today's USB bridges and fast UARTs; a
// device whose clock cannot make one refuses it like any other setting.
inline constexpr std::array kBaudRates{300,     600,     1200,    2400,    4800,    9600,    19200,
                                       38400,   43000,   56000,   57600,   115200,  230400,  460800,
                                       500000,  576000,  921600,  1000000, 1152000, 1500000, 2000000,
                                       2500000, 3000000, 3500000, 4000000};

// The rate the window starts with unless the command line chose another,
// and its position in the list.
inline constexpr int kDefaultBaud = 9600;
inline constexpr int kDefaultBaudPosition = [] {
    for (std::size_t i = 0; i < kBaudRates.size(); ++i) {
        if (kBaudRates[i] == kDefaultBaud)
            return static_cast<int>(i);
    }
    return -1;
}();
static_assert(kDefaultBaudPosition >= 0, "the default rate is one of the list's");

// Any whole rate in this range may be asked for (the command line's); one
// that the list lacks is added at its end. The device decides whether its
// clock can make it, through the kernel's own rate (BOTHER) where there is
// no Bxxx constant for it.
inline constexpr int kLowestBaud = 50;
inline constexpr int kHighestBaud = 4000000;
