/*
 * Builds the frames the sender puts on the line and converts a file's name, length and time to and
 * from YMODEM's block 0. YmodemHeader's payload goes through FrameBlock like any data block; on
 * the other side BlockReceiver checks the frame and passes only its payload to ParseYmodemHeader.
 */
#include "transfer/BlockFrame.h"

#include "transfer/Crc.h"
#include "transfer/Machine.h"

#include <QList>

namespace transfer {

QByteArray FrameBlock(quint8 number, QByteArrayView payload, bool crc)
{
    const qsizetype size = payload.size() > 128 ? 1024 : 128;
    QByteArray block;
    block.reserve(3 + size + 2);
    block.append(size == 1024 ? byte::Stx : byte::Soh);
    block.append(char(number));
    block.append(char(quint8(~number)));
    block.append(payload.data(), payload.size());
    block.append(size - payload.size(), byte::Sub);
    // The check covers the padding but not the three bytes before the payload, as BlockReceiver
    // computes it.
    const std::span<const char> data(block.constData() + 3, size_t(size));
    if (crc) {
        const quint16 check = Crc16(data);
        block.append(char(check >> 8));
        block.append(char(check & 0xFF));
    } else {
        block.append(char(Checksum8(data)));
    }
    return block;
}

QByteArray YmodemHeader(const FileInfo &info)
{
    QByteArray header = info.name;
    header.append('\0');
    // The fields go by position, so an unknown length leaves out the time too, even a known one.
    if (!info.name.isEmpty() && info.size >= 0) {
        header.append(QByteArray::number(info.size));
        header.append(' ');
        header.append(QByteArray::number(info.mtime > 0 ? info.mtime : 0, 8));
    }
    // Padded with NULs, not SUBs: receivers read the fields up to a NUL.
    header.append((header.size() < 128 ? 128 : 1024) - header.size(), '\0');
    return header;
}

FileInfo ParseYmodemHeader(QByteArrayView payload)
{
    FileInfo info;
    const qsizetype nameEnd = payload.indexOf('\0');
    info.name = payload.first(nameEnd < 0 ? payload.size() : nameEnd).toByteArray();
    if (nameEnd < 0 || info.name.isEmpty())
        return info;
    QByteArrayView rest = payload.sliced(nameEnd + 1);
    const qsizetype restEnd = rest.indexOf('\0');
    if (restEnd >= 0)
        rest = rest.first(restEnd);
    // An empty rest still gives one empty field; its conversion fails and info.size keeps its
    // default.
    const QList<QByteArray> fields = rest.toByteArray().simplified().split(' ');
    bool ok = false;
    if (!fields.isEmpty()) {
        const qint64 size = fields[0].toLongLong(&ok, 10);
        if (ok && size >= 0)
            info.size = size;
    }
    if (fields.size() > 1) {
        // Octal, as YmodemHeader writes it: "17" reads as 15.
        const qint64 mtime = fields[1].toLongLong(&ok, 8);
        if (ok && mtime > 0)
            info.mtime = mtime;
    }
    return info;
}

} // namespace transfer
