#pragma once
// Sending with XMODEM (128-byte blocks), XMODEM-1K (1024-byte blocks) and
// YMODEM batch (block 0 with name, length and time before each file, an
// empty block 0 after the last). The receiver chooses the check: NAK for
// the checksum, C for CRC-16.
#include "transfer/Files.h"
#include "transfer/Machine.h"

#include <vector>

namespace transfer {

class BlockSender : public Machine {
public:
    // files: one for XMODEM, any number (even none) for YMODEM; not owned,
    // they must outlive the machine.
    BlockSender(Protocol protocol, std::vector<Source *> files);

    void Start(qint64 nowMs) override;

    bool usesCrc() const { return m_crc; }

private:
    enum class State { WaitStart, WaitAck, WaitGo, WaitEotAck, WaitEndAck };
    // What a block's ACK, or a C, leads to.
    enum class Next { DataBlock, NextFile };

    void OnBytes(std::span<const char> bytes, qint64 nowMs) override;
    void OnDeadline(qint64 nowMs) override;

    void BeginFile(qint64 nowMs);
    void SendHeader(qint64 nowMs);
    void SendEndOfBatch(qint64 nowMs);
    void SendNextData(qint64 nowMs);
    void SendBlock(quint8 number, const QByteArray &payload, qint64 nowMs);
    void SendEot(qint64 nowMs);
    void Resend(qint64 nowMs);
    void Acknowledged(qint64 nowMs);

    bool Ymodem() const { return protocol() == Protocol::Ymodem; }

    std::vector<Source *> m_files;
    std::size_t m_fileIndex = 0;
    Source *m_source = nullptr;
    State m_state = State::WaitStart;
    Next m_next = Next::DataBlock;
    bool m_crc = false;
    qint64 m_size = -1;
    qint64 m_offset = 0; // acknowledged bytes of the file
    qint64 m_blockNumber = 0; // of the block in flight, from the file's start
    qint64 m_pending = 0; // data bytes of the block in flight
    bool m_atEnd = false; // the block in flight is the file's last
    QByteArray m_block; // the block in flight, for sending again
    int m_tries = 0;
    CancelWatch m_cancel;
};

} // namespace transfer
