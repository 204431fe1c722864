#pragma once
// Receiving with XMODEM (either block size) and YMODEM batch. XMODEM asks for
// CRC-16 with C and falls back to the checksum (NAK) when the sender does not
// answer; YMODEM always uses C. XMODEM has no file length: the file keeps the
// sender's SUB padding of the last block. YMODEM cuts it at the length its
// block 0 gave.
#include "transfer/Files.h"
#include "transfer/Machine.h"

#include <vector>

namespace transfer {

class BlockReceiver : public Machine {
public:
    enum class Check { CrcThenChecksum, Checksum };

    // sink: not owned, must outlive the machine. xmodemFile: what the
    // sink's file is called for XMODEM, which sends no name.
    BlockReceiver(Protocol protocol, Sink *sink, FileInfo xmodemFile = {}, Check check = Check::CrcThenChecksum);

    void Start(qint64 nowMs) override;

    // The files received whole, as their senders described them.
    const std::vector<FileInfo> &files() const { return m_files; }
    bool usesCrc() const { return m_crc; }

private:
    enum class State { Starting, WaitBlock, InBlock, Purge };

    void OnBytes(std::span<const char> bytes, qint64 nowMs) override;
    void OnDeadline(qint64 nowMs) override;
    void OnFailed() override;

    void SendStart(qint64 nowMs);
    void BlockDone(qint64 nowMs);
    void TakeHeader(const FileInfo &info, qint64 nowMs);
    void TakeData(qint64 nowMs);
    void OnEot(qint64 nowMs);
    void FileDone(qint64 nowMs);
    // A bad or missing block: NAK it, unless it has failed too often.
    void Retry(qint64 nowMs);
    void AwaitBlock(qint64 nowMs);
    bool Ymodem() const { return protocol() == Protocol::Ymodem; }

    Sink *m_sink;
    FileInfo m_xmodemFile;
    Check m_check;
    State m_state = State::Starting;
    State m_afterBlock = State::Starting; // where a bad block returns to
    bool m_crc = true;
    int m_startsSent = 0;
    qint64 m_startUntil = 0;
    qint64 m_expected = 1; // the number of the block wanted next (0: YMODEM's block 0)
    QByteArray m_block;
    qsizetype m_blockSize = 0; // bytes of the whole frame in m_block
    int m_tries = 0;
    bool m_eotNaked = false;
    bool m_fileOpen = false;
    FileInfo m_current;
    qint64 m_written = 0;
    std::vector<FileInfo> m_files;
    CancelWatch m_cancel;
};

} // namespace transfer
