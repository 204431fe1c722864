#pragma once
#include <cstdint>

// Bytes received and sent since start or the last reset of the counts.
extern std::int32_t g_nReceived;
extern std::int32_t g_nSent;

// Adds to g_nSent, wrapping like the 32-bit count it is instead of overflowing.
void AddSent(std::int64_t bytes);
