#pragma once
// The checks the file transfer protocols put after their blocks and frames.
#include <QtGlobal>

#include <span>

namespace transfer {

// XMODEM's checksum: the sum of the bytes, modulo 256.
quint8 Checksum8(std::span<const char> data);

// CRC-16/XMODEM (polynomial 0x1021, initial 0, not reflected), continued
// from crc: XMODEM/YMODEM blocks and ZMODEM's 16-bit headers and subpackets.
quint16 Crc16(std::span<const char> data, quint16 crc = 0);

// CRC-32 as Ethernet and ZMODEM's 32-bit frames use it (reflected 0xEDB88320).
// Crc32Update continues a running value that starts at 0xFFFFFFFF and is
// inverted at the end; Crc32 does both.
quint32 Crc32Update(quint32 crc, std::span<const char> data);
inline quint32 Crc32(std::span<const char> data) { return ~Crc32Update(0xFFFFFFFFu, data); }

} // namespace transfer
