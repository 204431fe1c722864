#pragma once
#include <array>

// The baud rate list's values, in item order. The list's item texts are made
// from this table, so a position always reads back the rate it shows.
inline constexpr std::array kBaudRates{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200};
