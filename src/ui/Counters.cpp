#include "Counters.h"

std::int32_t g_nReceived = 0;
std::int32_t g_nSent = 0;
