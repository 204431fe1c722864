#include "transfer/BlockSender.h"

#include "transfer/BlockFrame.h"
#include "transfer/BlockTiming.h"

namespace transfer {

using namespace timing;

BlockSender::BlockSender(Protocol protocol, std::vector<Source *> files)
    : Machine(protocol), m_files(std::move(files))
{
    if (!m_files.empty())
        progressRef().name = m_files.front()->Info().name;
}

void BlockSender::Start(qint64 nowMs)
{
    m_state = State::WaitStart;
    SetDeadline(nowMs + kStartMs);
}

void BlockSender::OnBytes(std::span<const char> bytes, qint64 nowMs)
{
    for (const char c : bytes) {
        if (!IsRunning())
            return;
        if (m_cancel.See(c)) {
            Fail(FailureKind::CancelledByPeer, false, m_blockNumber);
            return;
        }
        switch (m_state) {
        case State::WaitStart:
            if (c == byte::CrcStart || c == byte::Nak) {
                m_crc = c == byte::CrcStart;
                if (Ymodem()) {
                    m_fileIndex = 0;
                    if (m_files.empty())
                        SendEndOfBatch(nowMs);
                    else
                        SendHeader(nowMs);
                } else {
                    BeginFile(nowMs);
                    SendNextData(nowMs);
                }
            }
            break;
        case State::WaitAck:
            // A C here is the receiver still asking to start, or asking for
            // the data after our block 0 before our ACK arrived: not an
            // answer to this block.
            if (c == byte::Ack)
                Acknowledged(nowMs);
            else if (c == byte::Nak)
                Resend(nowMs);
            break;
        case State::WaitGo:
            // The receiver's start character again (a stale NAK is not one
            // in CRC mode).
            if (c == (m_crc ? byte::CrcStart : byte::Nak)) {
                if (m_next == Next::DataBlock) {
                    SendNextData(nowMs);
                } else if (++m_fileIndex < m_files.size()) {
                    SendHeader(nowMs);
                } else {
                    SendEndOfBatch(nowMs);
                }
            }
            break;
        case State::WaitEotAck:
            if (c == byte::Ack) {
                progressRef().done = m_offset;
                if (Ymodem()) {
                    m_state = State::WaitGo;
                    m_next = Next::NextFile;
                    m_tries = 0;
                    SetDeadline(nowMs + kAnswerMs);
                } else {
                    Succeed();
                }
            } else if (c == byte::Nak) {
                // The usual answer to the first EOT: receivers make sure
                // it was not noise.
                Resend(nowMs);
            }
            break;
        case State::WaitEndAck:
            // The receiver still asking for a file did not get the block.
            if (c == byte::Ack)
                Succeed();
            else if (c == byte::Nak || c == byte::CrcStart)
                Resend(nowMs);
            break;
        }
    }
}

void BlockSender::OnDeadline(qint64 nowMs)
{
    switch (m_state) {
    case State::WaitStart:
        Fail(FailureKind::ReceiverSilent, true);
        break;
    case State::WaitGo:
        if (++m_tries > kRetries) {
            Fail(FailureKind::TooManyRetries, true, m_blockNumber);
            return;
        }
        SetDeadline(nowMs + kAnswerMs);
        break;
    case State::WaitEndAck:
        // Every file has been acknowledged. Silence after the end block sent
        // twice: the receiver has ended, and took the last ACK with it
        // (lrzsz's rb empties its output queue as it exits, and on a
        // pseudo-terminal the ACK may still be in it).
        if (m_tries >= 1) {
            Succeed();
            break;
        }
        Resend(nowMs);
        SetDeadline(nowMs + kEotAnswerMs);
        break;
    case State::WaitEotAck:
        if (!Ymodem() && m_tries >= 1) {
            // Every block has been acknowledged and the receiver stays
            // quiet after a second EOT: it has the whole file. XMODEM
            // receivers end with the EOT's ACK, and one that exits at once
            // may take it along (lrzsz's rx empties its output queue as it
            // exits, and on a pseudo-terminal the ACK may still be in it).
            Succeed();
            break;
        }
        Resend(nowMs);
        if (!Ymodem())
            SetDeadline(nowMs + kEotAnswerMs);
        break;
    case State::WaitAck:
        Resend(nowMs);
        break;
    }
}

void BlockSender::BeginFile(qint64 /*nowMs*/)
{
    m_source = m_files.at(m_fileIndex);
    const FileInfo info = m_source->Info();
    m_size = info.size;
    m_offset = 0;
    m_blockNumber = 0;
    m_atEnd = m_size == 0;
    Progress &progress = progressRef();
    progress.name = info.name;
    progress.done = 0;
    progress.total = m_size;
    progress.file = int(m_fileIndex);
}

void BlockSender::SendHeader(qint64 nowMs)
{
    BeginFile(nowMs);
    m_next = Next::DataBlock;
    m_blockNumber = 0;
    m_pending = 0;
    FileInfo info = m_source->Info();
    m_tries = 0;
    SendBlock(0, YmodemHeader(info), nowMs);
}

void BlockSender::SendEndOfBatch(qint64 nowMs)
{
    m_state = State::WaitEndAck;
    m_tries = 0;
    m_block = FrameBlock(0, QByteArray(128, '\0'), m_crc);
    Send(m_block);
    // Every file has been acknowledged: the short wait (see OnDeadline).
    SetDeadline(nowMs + kEotAnswerMs);
}

void BlockSender::SendNextData(qint64 nowMs)
{
    m_tries = 0;
    if (m_atEnd) {
        SendEot(nowMs);
        return;
    }
    // 1K blocks only with CRC-16 (the checksum is too weak for them), and
    // 128-byte ones for a short rest, which keeps XMODEM's padding small.
    const bool big = protocol() != Protocol::Xmodem && m_crc && (m_size < 0 || m_size - m_offset > 896);
    QByteArray payload(big ? 1024 : 128, Qt::Uninitialized);
    const ReadResult read = m_source->Read(m_offset, std::span<char>(payload.data(), size_t(payload.size())));
    if (read.error != 0) {
        Fail(FailureKind::ReadFailed, true, 0, read.error);
        return;
    }
    if (read.count <= 0) {
        // The file ended early (it shrank since it was measured).
        m_atEnd = true;
        SendEot(nowMs);
        return;
    }
    payload.truncate(read.count);
    m_pending = read.count;
    m_atEnd = read.count < (big ? 1024 : 128) || (m_size >= 0 && m_offset + read.count >= m_size);
    ++m_blockNumber;
    SendBlock(quint8(m_blockNumber), payload, nowMs);
}

void BlockSender::SendBlock(quint8 number, const QByteArray &payload, qint64 nowMs)
{
    m_block = FrameBlock(number, payload, m_crc);
    m_state = State::WaitAck;
    Send(m_block);
    SetDeadline(nowMs + kAnswerMs);
}

void BlockSender::SendEot(qint64 nowMs)
{
    m_state = State::WaitEotAck;
    m_block = QByteArray(1, byte::Eot);
    Send(m_block);
    SetDeadline(nowMs + (Ymodem() ? kAnswerMs : kEotAnswerMs));
}

void BlockSender::Resend(qint64 nowMs)
{
    if (++m_tries > kRetries) {
        Fail(FailureKind::TooManyRetries, true, m_state == State::WaitAck ? m_blockNumber : m_blockNumber + 1);
        return;
    }
    if (m_state == State::WaitAck && m_blockNumber > 0)
        HoldEveryAnswer();
    Send(m_block);
    SetDeadline(nowMs + kAnswerMs);
}

void BlockSender::Acknowledged(qint64 nowMs)
{
    m_offset += m_pending;
    m_pending = 0;
    progressRef().done = m_offset;
    if (Ymodem() && m_blockNumber == 0) {
        // Block 0 is answered with ACK, then C for the data.
        m_state = State::WaitGo;
        m_next = Next::DataBlock;
        m_tries = 0;
        SetDeadline(nowMs + kAnswerMs);
        return;
    }
    // A data block's ACK: the receiver reads on; held back, every block
    // would lose a turnaround.
    if (m_blockNumber > 0)
        AnswerAtOnce();
    SendNextData(nowMs);
}

} // namespace transfer
