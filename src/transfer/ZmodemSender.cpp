#include "transfer/ZmodemSender.h"

#include "transfer/ZmodemTiming.h"

#include <algorithm>

namespace transfer {

using namespace zmodem;
using namespace zmodem::timing;

namespace {

constexpr quint8 kBinary = 1; // ZFILE's ZF0: ZCBIN, no conversion

} // namespace

ZmodemSender::ZmodemSender(std::vector<Source *> files)
    : Machine(Protocol::Zmodem), m_files(std::move(files))
{
    if (!m_files.empty())
        progressRef().name = m_files.front()->Info().name;
}

void ZmodemSender::Start(qint64 nowMs)
{
    m_state = State::WaitInit;
    m_startUntil = nowMs + kStartMs;
    // "rz\r" starts a receiver on a shell at the other end.
    m_last = QByteArray("rz\r") + HexHeader(Header::At(ZRQINIT, 0));
    Send(m_last);
    SetDeadline(nowMs + kAnswerMs);
}

void ZmodemSender::OnBytes(std::span<const char> bytes, qint64 nowMs)
{
    for (const char c : bytes) {
        if (!IsRunning())
            return;
        switch (m_reader.Feed(c)) {
        case Reader::Event::Header:
            OnHeader(m_reader.header(), nowMs);
            break;
        case Reader::Event::Cancel:
            Fail(FailureKind::CancelledByPeer, false, m_offset);
            return;
        default:
            // A garbled header: the receiver asks again when we do not answer.
            break;
        }
    }
}

void ZmodemSender::OnHeader(const Header &header, qint64 nowMs)
{
    switch (header.type) {
    case ZRINIT:
        if (m_state == State::WaitInit) {
            m_crc32 = header.Flags() & CANFC32;
            m_escapeControls = header.Flags() & ESCCTL;
            m_escaper = Escaper(m_escapeControls);
            m_fileIndex = 0;
            if (m_files.empty())
                SendFin(nowMs);
            else
                SendFile(nowMs);
        } else if (m_state == State::WaitEofAnswer) {
            progressRef().done = m_size;
            NextFile(nowMs);
        } else if (m_state == State::WaitPosition) {
            // It did not get our ZFILE.
            Repeat(nowMs);
        }
        break;
    case ZRPOS:
        if (m_state == State::WaitPosition || m_state == State::Streaming || m_state == State::WaitEofAnswer)
            SendFrom(header.Position(), nowMs);
        break;
    case ZSKIP:
        if (m_state == State::WaitPosition || m_state == State::Streaming)
            NextFile(nowMs);
        break;
    case ZNAK:
        if (m_state != State::Streaming)
            Repeat(nowMs);
        break;
    case ZFIN:
        if (m_state == State::WaitFin) {
            Send(QByteArrayView("OO"));
            Succeed();
        }
        break;
    case ZABORT:
    case ZFERR:
    case ZCAN:
        Fail(FailureKind::CancelledByPeer, false, m_offset);
        break;
    default:
        break;
    }
}

void ZmodemSender::OnDeadline(qint64 nowMs)
{
    if (m_armDeadline) {
        m_armDeadline = false;
        SetDeadline(nowMs + kAnswerMs);
        return;
    }
    switch (m_state) {
    case State::WaitInit:
        if (nowMs >= m_startUntil) {
            Fail(FailureKind::ReceiverSilent, true);
            return;
        }
        Send(m_last);
        SetDeadline(std::min(nowMs + kAnswerMs, m_startUntil));
        break;
    case State::WaitFin:
        // Every file has been acknowledged: silence after ZFIN sent twice is
        // a receiver that has ended, taking its ZFIN along (lrzsz empties
        // its output queue as it exits).
        if (m_tries >= 1) {
            Succeed();
            return;
        }
        Repeat(nowMs);
        break;
    case State::Streaming:
        break;
    case State::WaitPosition:
    case State::WaitEofAnswer:
        Repeat(nowMs);
        break;
    }
}

void ZmodemSender::OnOutputTaken()
{
    if (m_state == State::Streaming)
        Fill();
}

void ZmodemSender::NextFile(qint64 nowMs)
{
    if (++m_fileIndex < m_files.size())
        SendFile(nowMs);
    else
        SendFin(nowMs);
}

void ZmodemSender::SendFile(qint64 nowMs)
{
    m_source = m_files.at(m_fileIndex);
    const FileInfo info = m_source->Info();
    m_size = std::max<qint64>(info.size, 0);
    m_offset = 0;
    m_lastPosition = -1;
    Progress &progress = progressRef();
    progress.name = info.name;
    progress.done = 0;
    progress.total = m_size;
    progress.file = int(m_fileIndex);
    qint64 bytesLeft = 0;
    for (std::size_t i = m_fileIndex; i < m_files.size(); ++i)
        bytesLeft += std::max<qint64>(m_files[i]->Info().size, 0);
    // name NUL length mtime(octal) mode serial files-left bytes-left NUL
    QByteArray fields = info.name;
    fields.append('\0');
    fields.append(QByteArray::number(m_size) + ' ' + QByteArray::number(std::max<qint64>(info.mtime, 0), 8) + " 0 0 "
                  + QByteArray::number(qulonglong(m_files.size() - m_fileIndex)) + ' ' + QByteArray::number(bytesLeft));
    fields.append('\0');
    const char format = m_crc32 ? Bin32 : Bin16;
    m_tries = 0;
    SendHeaderAndWait(BinaryHeader(Header::WithFlags(ZFILE, kBinary), format, &m_escaper)
                          + DataSubpacket(fields, ZCRCW, m_crc32, &m_escaper),
                      State::WaitPosition, nowMs);
}

void ZmodemSender::SendFrom(quint32 position, qint64 nowMs)
{
    // The same position asked for again and again: the data does not get
    // through from there.
    if (qint64(position) == m_lastPosition) {
        if (++m_tries > kRetries) {
            Fail(FailureKind::TooManyRetries, true, position);
            return;
        }
    } else {
        m_tries = 0;
    }
    m_lastPosition = position;
    // What has not gone yet is from the wrong place now.
    DropOutput();
    m_offset = std::min<qint64>(position, m_size);
    progressRef().done = m_offset;
    m_state = State::Streaming;
    m_armDeadline = false;
    ClearDeadline();
    Send(BinaryHeader(Header::At(ZDATA, quint32(m_offset)), m_crc32 ? Bin32 : Bin16, &m_escaper));
    Fill();
    (void)nowMs;
}

void ZmodemSender::Fill()
{
    QByteArray chunk(kSubpacket, Qt::Uninitialized);
    for (int i = 0; i < kSubpacketsPerTake && m_state == State::Streaming; ++i) {
        const qint64 want = std::min<qint64>(kSubpacket, m_size - m_offset);
        qint64 got = 0;
        if (want > 0) {
            const ReadResult read = m_source->Read(m_offset, std::span<char>(chunk.data(), size_t(want)));
            if (read.error != 0) {
                Fail(FailureKind::ReadFailed, true, 0, read.error);
                return;
            }
            got = read.count;
        }
        const QByteArrayView data(chunk.constData(), got);
        m_offset += got;
        progressRef().done = m_offset;
        if (got < kSubpacket || m_offset >= m_size) {
            // The end of the file (or it shrank): the frame ends here.
            m_size = m_offset;
            Send(DataSubpacket(data, ZCRCE, m_crc32, &m_escaper));
            m_last = BinaryHeader(Header::At(ZEOF, quint32(m_offset)), m_crc32 ? Bin32 : Bin16, &m_escaper);
            Send(m_last);
            m_state = State::WaitEofAnswer;
            m_tries = 0;
            // The wait starts at the next Tick, which is due at once.
            m_armDeadline = true;
            SetDeadline(0);
            return;
        }
        Send(DataSubpacket(data, ZCRCG, m_crc32, &m_escaper));
    }
}

void ZmodemSender::SendFin(qint64 nowMs)
{
    m_tries = 0;
    SendHeaderAndWait(HexHeader(Header::At(ZFIN, 0)), State::WaitFin, nowMs);
}

void ZmodemSender::Repeat(qint64 nowMs)
{
    if (++m_tries > kRetries) {
        Fail(FailureKind::TooManyRetries, true, m_offset);
        return;
    }
    Send(m_last);
    SetDeadline(nowMs + kAnswerMs);
}

void ZmodemSender::SendHeaderAndWait(const QByteArray &bytes, State state, qint64 nowMs)
{
    m_last = bytes;
    m_state = state;
    Send(bytes);
    SetDeadline(nowMs + kAnswerMs);
}

} // namespace transfer
