#include "Counters.h"

std::int32_t g_nReceived = 0;
std::int32_t g_nSent = 0;

void AddSent(std::int64_t bytes)
{
    g_nSent = static_cast<std::int32_t>(static_cast<std::uint32_t>(g_nSent) + static_cast<std::uint32_t>(bytes));
}
