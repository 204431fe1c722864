#pragma once
// The framing of XMODEM and YMODEM blocks and YMODEM's block 0.
#include "transfer/Files.h"

#include <QByteArray>
#include <QByteArrayView>

namespace transfer {

// SOH (128 bytes) or STX (1024 bytes), the number and its complement, the
// payload padded with SUB to the block's size, then the checksum or the
// CRC-16 (high byte first). payload holds at most 1024 bytes; up to 128 make
// a short block.
QByteArray FrameBlock(quint8 number, QByteArrayView payload, bool crc);

// YMODEM's block 0 payload: name, NUL, the length in decimal and the
// modification time in octal, padded with NULs to 128 bytes (1024 for a
// long name); all zeros for the end of a batch.
QByteArray YmodemHeader(const FileInfo &info);
// Reads a block 0 payload (padding included). An empty name ends the batch;
// fields that are missing are left unknown.
FileInfo ParseYmodemHeader(QByteArrayView payload);

} // namespace transfer
