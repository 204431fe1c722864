#pragma once
// The waits and limits of XMODEM and YMODEM, on both sides.
#include <QtGlobal>

namespace transfer::timing {

// The sender waits this long for the receiver's first NAK or C; the receiver
// waits as long for the sender's first block.
inline constexpr qint64 kStartMs = 60000;
// The receiver asks to start again this often (its NAK or C may be lost, or
// the sender not yet running).
inline constexpr qint64 kStartRepeatMs = 3000;
// A receiver that has sent C this many times without an answer falls back to
// the checksum (NAK): the sender may know nothing of CRCs.
inline constexpr int kCrcTries = 3;
// The sender waits this long for the answer to a block before it sends it again.
inline constexpr qint64 kAnswerMs = 10000;
// XMODEM's sender waits less for the answer to its EOT, and YMODEM's for the
// answer to its end-of-batch block; it sends either twice at most: the
// receiver has every block already (see BlockSender).
inline constexpr qint64 kEotAnswerMs = 3000;
// The receiver waits longer for the next block before it NAKs: when its ACK
// was lost, the sender's repeat comes first. A NAK crossing that repeat would
// have the block sent a third time, and its extra ACK would be taken for
// the next block's.
inline constexpr qint64 kBlockWaitMs = 15000;
// Within a block the bytes come back to back: a pause this long means some
// were lost.
inline constexpr qint64 kByteGapMs = 1000;
// Tries of one block (or EOT) before giving up.
inline constexpr int kRetries = 10;

} // namespace transfer::timing
