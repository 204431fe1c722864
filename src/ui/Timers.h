#pragma once
#include <cstdint>

// The terminal window's timers, all dispatched by OnTimer.
inline constexpr std::uintptr_t TIMER_AUTO_SEND = 1;   // periodic sending, every m_nSendPeriod ms
inline constexpr std::uintptr_t TIMER_SAVE_NOTICE = 2; // end of the save notice, after 5 s
inline constexpr std::uintptr_t TIMER_FILE_DONE = 3;   // end of a file send, 3 s after it went out
