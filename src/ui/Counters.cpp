/*
 * Defines the program's byte counts and the read-only references that follow them.
 */
#include "Counters.h"

CCounts g_counts;
const std::int32_t &g_nReceived = g_counts.Received();
const std::int32_t &g_nSent = g_counts.Sent();
