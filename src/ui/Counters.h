#pragma once
#include <cstdint>

// Bytes received and sent since start or the last reset of the counts.
extern std::int32_t g_nReceived;
extern std::int32_t g_nSent;
