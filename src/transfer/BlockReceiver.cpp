#include "transfer/BlockReceiver.h"

#include "transfer/BlockFrame.h"
#include "transfer/BlockTiming.h"
#include "transfer/Crc.h"

#include <algorithm>

namespace transfer {

using namespace timing;

BlockReceiver::BlockReceiver(Protocol protocol, Sink *sink, FileInfo xmodemFile, Check check)
    : Machine(protocol), m_sink(sink), m_xmodemFile(std::move(xmodemFile)), m_check(check)
{
}

void BlockReceiver::Start(qint64 nowMs)
{
    if (!Ymodem()) {
        m_current = m_xmodemFile;
        m_current.size = -1;
        progressRef().name = m_current.name;
        progressRef().total = -1;
        if (const int error = m_sink->Open(m_current); error != 0) {
            Fail(FailureKind::WriteFailed, false, 0, error);
            return;
        }
        m_fileOpen = true;
        m_expected = 1;
    } else {
        m_expected = 0;
    }
    m_state = State::Starting;
    m_startUntil = nowMs + kStartMs;
    SendStart(nowMs);
}

void BlockReceiver::SendStart(qint64 nowMs)
{
    m_crc = Ymodem() || (m_check == Check::CrcThenChecksum && m_startsSent < kCrcTries);
    ++m_startsSent;
    Send(m_crc ? byte::CrcStart : byte::Nak);
    SetDeadline(std::min(nowMs + kStartRepeatMs, m_startUntil));
}

void BlockReceiver::OnBytes(std::span<const char> bytes, qint64 nowMs)
{
    std::size_t i = 0;
    while (i < bytes.size() && IsRunning()) {
        if (m_state == State::InBlock) {
            const std::size_t take = std::min(bytes.size() - i, std::size_t(m_blockSize - m_block.size()));
            m_block.append(bytes.data() + i, qsizetype(take));
            i += take;
            SetDeadline(nowMs + kByteGapMs);
            if (m_block.size() == m_blockSize)
                BlockDone(nowMs);
            continue;
        }
        const char c = bytes[i++];
        if (m_state == State::Purge) {
            // Everything up to a pause belongs to the garbled block.
            SetDeadline(nowMs + kByteGapMs);
            continue;
        }
        if (m_cancel.See(c)) {
            Fail(FailureKind::CancelledByPeer, false, m_expected);
            return;
        }
        if (c == byte::Soh || c == byte::Stx) {
            m_afterBlock = m_state;
            m_state = State::InBlock;
            m_block.clear();
            m_block.append(c);
            m_blockSize = 3 + (c == byte::Stx ? 1024 : 128) + (m_crc ? 2 : 1);
            SetDeadline(nowMs + kByteGapMs);
        } else if (c == byte::Eot) {
            OnEot(nowMs);
        }
        // Anything else is line noise, or the rest of what we NAKed.
    }
}

void BlockReceiver::OnDeadline(qint64 nowMs)
{
    switch (m_state) {
    case State::Starting:
        if (nowMs >= m_startUntil) {
            Fail(FailureKind::SenderSilent, true);
            return;
        }
        SendStart(nowMs);
        break;
    case State::InBlock:
        // Bytes were lost inside the block.
        m_state = m_afterBlock;
        if (m_state == State::Starting)
            SendStart(nowMs);
        else
            Retry(nowMs);
        break;
    case State::Purge:
    case State::WaitBlock:
        m_state = State::WaitBlock;
        if (m_eotNaked) {
            // The sender went quiet after its EOT: it took an old ACK
            // for the answer to it, and has ended.
            Send(byte::Ack);
            FileDone(nowMs);
            return;
        }
        Retry(nowMs);
        break;
    }
}

void BlockReceiver::OnFailed()
{
    if (m_fileOpen) {
        m_fileOpen = false;
        m_sink->Abandon();
    }
}

void BlockReceiver::Retry(qint64 nowMs)
{
    if (++m_tries > kRetries) {
        Fail(FailureKind::TooManyRetries, true, m_expected);
        return;
    }
    // YMODEM's first data block is asked for with C (the sender waits for
    // it after block 0's ACK); every other one with NAK.
    Send(Ymodem() && m_expected == 1 && m_written == 0 ? byte::CrcStart : byte::Nak);
    AwaitBlock(nowMs);
}

void BlockReceiver::AwaitBlock(qint64 nowMs)
{
    m_state = State::WaitBlock;
    SetDeadline(nowMs + kBlockWaitMs);
}

void BlockReceiver::BlockDone(qint64 nowMs)
{
    const quint8 number = quint8(m_block[1]);
    const quint8 complement = quint8(m_block[2]);
    const qsizetype size = m_blockSize - 3 - (m_crc ? 2 : 1);
    const std::span<const char> payload(m_block.constData() + 3, size_t(size));
    const State back = m_afterBlock;
    if (quint8(number ^ complement) != 0xFF) {
        // Not a block start after all, or a garbled one: its length is not
        // to be trusted, so wait for the line to go quiet.
        m_state = State::Purge;
        if (back == State::Starting) {
            m_state = State::Starting;
            SetDeadline(nowMs + kByteGapMs);
        }
        return;
    }
    bool good;
    if (m_crc) {
        const quint16 check = quint16((quint8(m_block[m_blockSize - 2]) << 8) | quint8(m_block[m_blockSize - 1]));
        good = Crc16(payload) == check;
    } else {
        good = Checksum8(payload) == quint8(m_block[m_blockSize - 1]);
    }
    if (!good) {
        // A whole block of the length we expect: the check is settled and
        // the sender waits for our answer to it.
        m_state = State::WaitBlock;
        Retry(nowMs);
        return;
    }
    m_eotNaked = false;
    if (number == quint8(m_expected)) {
        m_tries = 0;
        if (Ymodem() && m_expected == 0)
            TakeHeader(ParseYmodemHeader(QByteArrayView(payload.data(), qsizetype(payload.size()))), nowMs);
        else
            TakeData(nowMs);
        return;
    }
    if (number == quint8(m_expected - 1)) {
        // Our ACK was lost and the sender sent the block again.
        Send(byte::Ack);
        if (Ymodem() && m_expected == 1 && m_written == 0)
            Send(byte::CrcStart);
        AwaitBlock(nowMs);
        return;
    }
    if (back == State::Starting) {
        // Not our transfer's first block (a sender already half-way): keep asking.
        m_state = State::Starting;
        SetDeadline(nowMs + kStartRepeatMs);
        return;
    }
    Fail(FailureKind::OutOfSequence, true, m_expected);
}

void BlockReceiver::TakeHeader(const FileInfo &info, qint64 nowMs)
{
    if (info.name.isEmpty()) {
        // The end of the batch.
        Send(byte::Ack);
        Succeed();
        return;
    }
    m_current = info;
    m_written = 0;
    if (!BeginFile(m_sink, info, int(m_files.size())))
        return;
    m_fileOpen = true;
    Send(byte::Ack);
    Send(byte::CrcStart);
    m_expected = 1;
    AwaitBlock(nowMs);
}

void BlockReceiver::TakeData(qint64 nowMs)
{
    const qsizetype size = m_blockSize - 3 - (m_crc ? 2 : 1);
    qint64 keep = size;
    if (m_current.size >= 0)
        keep = std::clamp<qint64>(m_current.size - m_written, 0, size);
    if (keep > 0) {
        if (const int error = m_sink->Write(std::span<const char>(m_block.constData() + 3, size_t(keep))); error != 0) {
            Fail(FailureKind::WriteFailed, true, 0, error);
            return;
        }
    }
    m_written += keep;
    progressRef().done = m_written;
    ++m_expected;
    Send(byte::Ack);
    AwaitBlock(nowMs);
}

void BlockReceiver::OnEot(qint64 nowMs)
{
    if (Ymodem() && m_expected == 0) {
        // Between files: the last file's EOT again, as our ACK was lost.
        if (!m_files.empty()) {
            Send(byte::Ack);
            Send(byte::CrcStart);
        }
        return;
    }
    if (!m_eotNaked) {
        // A lone EOT may be noise: the sender confirms it by sending it again.
        m_eotNaked = true;
        Send(byte::Nak);
        AwaitBlock(nowMs);
        return;
    }
    Send(byte::Ack);
    FileDone(nowMs);
}

void BlockReceiver::FileDone(qint64 nowMs)
{
    m_fileOpen = false;
    m_eotNaked = false;
    if (const int error = m_sink->Finish(); error != 0) {
        m_sink->Abandon();
        Fail(FailureKind::WriteFailed, false, 0, error);
        return;
    }
    m_current.size = m_written;
    m_files.push_back(m_current);
    if (!Ymodem()) {
        Succeed();
        return;
    }
    m_expected = 0;
    m_written = 0;
    m_startsSent = 0;
    m_state = State::Starting;
    m_startUntil = nowMs + kStartMs;
    SendStart(nowMs);
}

} // namespace transfer
