#include "transfer/Crc.h"

#include <array>

namespace transfer {

namespace {

// Tables built at compile time: a byte at a time is what the 3 MiB and larger
// transfers need, and no start-up work is done for them.
constexpr std::array<quint16, 256> MakeCrc16Table()
{
    std::array<quint16, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        quint16 crc = quint16(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<quint32, 256> MakeCrc32Table()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[i] = crc;
    }
    return table;
}

constexpr auto kCrc16Table = MakeCrc16Table();
constexpr auto kCrc32Table = MakeCrc32Table();

} // namespace

quint8 Checksum8(std::span<const char> data)
{
    unsigned sum = 0;
    for (const char c : data)
        sum += quint8(c);
    return quint8(sum);
}

quint16 Crc16(std::span<const char> data, quint16 crc)
{
    for (const char c : data)
        crc = quint16((crc << 8) ^ kCrc16Table[((crc >> 8) ^ quint8(c)) & 0xFF]);
    return crc;
}

quint32 Crc32Update(quint32 crc, std::span<const char> data)
{
    for (const char c : data)
        crc = kCrc32Table[(crc ^ quint8(c)) & 0xFF] ^ (crc >> 8);
    return crc;
}

} // namespace transfer
