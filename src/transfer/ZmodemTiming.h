#pragma once
// The waits and limits of ZMODEM.
#include <QtGlobal>

namespace transfer::zmodem::timing {

// Either side waits this long for the other to start.
inline constexpr qint64 kStartMs = 60000;
// The receiver repeats its ZRINIT this often until the sender answers.
inline constexpr qint64 kInitRepeatMs = 5000;
// Each side waits this long for an answer before it asks again.
inline constexpr qint64 kAnswerMs = 10000;
// The receiver waits this long for the sender's "OO" after ZFIN.
inline constexpr qint64 kOverAndOutMs = 1000;
// Tries of one request (a header, or data from one position) before giving up.
inline constexpr int kRetries = 10;
// Data bytes per subpacket, and subpackets made each time the output is taken.
inline constexpr int kSubpacket = 1024;
inline constexpr int kSubpacketsPerTake = 8;

} // namespace transfer::zmodem::timing
