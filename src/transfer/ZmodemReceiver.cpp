#include "transfer/ZmodemReceiver.h"

#include "transfer/BlockFrame.h"
#include "transfer/ZmodemTiming.h"

#include <algorithm>

namespace transfer {

using namespace zmodem;
using namespace zmodem::timing;

ZmodemReceiver::ZmodemReceiver(Sink *sink, bool escapeControls)
    : Machine(Protocol::Zmodem), m_sink(sink), m_flags(CANFDX | CANOVIO | CANFC32 | (escapeControls ? ESCCTL : 0))
{
}

void ZmodemReceiver::Start(qint64 nowMs)
{
    m_startUntil = nowMs + kStartMs;
    SendInit(nowMs);
}

void ZmodemReceiver::SendInit(qint64 nowMs)
{
    // A buffer size of 0: the sender may stream without waiting for us.
    Answer(Header::WithFlags(ZRINIT, m_flags), State::WaitFile, nowMs);
    if (!m_started)
        SetDeadline(std::min(nowMs + kInitRepeatMs, m_startUntil));
}

void ZmodemReceiver::Answer(const Header &header, State state, qint64 nowMs)
{
    m_last = HexHeader(header);
    Send(m_last);
    m_state = state;
    SetDeadline(nowMs + kAnswerMs);
}

void ZmodemReceiver::OnBytes(std::span<const char> bytes, qint64 nowMs)
{
    for (std::size_t i = 0; i < bytes.size();) {
        if (!IsRunning())
            return;
        if (m_state == State::Data) {
            const qsizetype plain = m_reader.TakePlain(QByteArrayView(bytes.data() + i, qsizetype(bytes.size() - i)));
            if (plain > 0) {
                i += std::size_t(plain);
                continue;
            }
        }
        const char c = bytes[i++];
        if (m_state == State::WaitOverAndOut && c == 'O' && ++m_overAndOut == 2) {
            Succeed();
            return;
        }
        switch (m_reader.Feed(c)) {
        case Reader::Event::Header:
            m_started = true;
            OnHeader(m_reader.header(), nowMs);
            break;
        case Reader::Event::Data:
            OnData(nowMs);
            break;
        case Reader::Event::BadData:
            OnBadData(nowMs);
            break;
        case Reader::Event::Cancel:
            Fail(FailureKind::CancelledByPeer, false, m_written);
            return;
        case Reader::Event::BadHeader:
        case Reader::Event::None:
            break;
        }
    }
}

void ZmodemReceiver::OnHeader(const Header &header, qint64 nowMs)
{
    const bool crc32 = header.format == Bin32;
    switch (header.type) {
    case ZRQINIT:
        if (m_state == State::WaitFile)
            SendInit(nowMs);
        break;
    case ZSINIT:
        m_readingInit = true;
        m_reader.ExpectData(crc32);
        break;
    case ZFILE:
        if (m_state == State::WaitFile || m_state == State::FileInfo) {
            m_state = State::FileInfo;
            m_reader.ExpectData(crc32);
        } else if (m_fileOpen && m_written == 0) {
            // Our ZRPOS was lost: the same file again.
            m_state = State::FileInfo;
            m_reader.ExpectData(crc32);
        }
        break;
    case ZDATA:
        if (m_state != State::WaitData && m_state != State::Data)
            break;
        if (qint64(header.Position()) != m_written) {
            AskFrom(nowMs);
            break;
        }
        m_state = State::Data;
        m_reader.ExpectData(crc32);
        SetDeadline(nowMs + kAnswerMs);
        break;
    case ZEOF:
        // A ZEOF at another place than ours is an old one: ignored.
        if (m_fileOpen && qint64(header.Position()) == m_written) {
            m_fileOpen = false;
            if (const int error = m_sink->Finish(); error != 0) {
                m_sink->Abandon();
                Fail(FailureKind::WriteFailed, true, 0, error);
                return;
            }
            m_current.size = m_written;
            m_files.push_back(m_current);
            m_tries = 0;
            SendInit(nowMs);
        } else if (!m_fileOpen && m_state == State::WaitFile) {
            // Our ZRINIT after the file was lost.
            SendInit(nowMs);
        }
        break;
    case ZFIN:
        if (m_fileOpen)
            break;
        m_overAndOut = 0;
        m_last = HexHeader(Header::At(ZFIN, 0));
        Send(m_last);
        m_state = State::WaitOverAndOut;
        SetDeadline(nowMs + kOverAndOutMs);
        break;
    case ZNAK:
        Send(m_last);
        break;
    case ZABORT:
    case ZCAN:
        Fail(FailureKind::CancelledByPeer, false, m_written);
        break;
    default:
        // ZCOMMAND among them: nothing is run here on the sender's word.
        break;
    }
}

void ZmodemReceiver::OnData(qint64 nowMs)
{
    const QByteArray &data = m_reader.data();
    if (m_readingInit) {
        m_readingInit = false;
        Send(HexHeader(Header::At(ZACK, 1)));
        return;
    }
    if (m_state == State::FileInfo) {
        const FileInfo info = ParseYmodemHeader(data);
        if (m_fileOpen) {
            // The same ZFILE again: it did not hear our ZRPOS.
            m_askedAt = -1;
            AskFrom(nowMs);
            return;
        }
        m_current = info;
        m_written = 0;
        if (!BeginFile(m_sink, info, int(m_files.size())))
            return;
        m_fileOpen = true;
        m_askedAt = -1;
        m_tries = 0;
        AskFrom(nowMs);
        return;
    }
    if (m_state != State::Data)
        return;
    if (!data.isEmpty()) {
        if (const int error = m_sink->Write(std::span<const char>(data.constData(), size_t(data.size()))); error != 0) {
            Fail(FailureKind::WriteFailed, true, 0, error);
            return;
        }
        m_written += data.size();
        progressRef().done = m_written;
        m_tries = 0;
    }
    const FrameEnd end = m_reader.frameEnd();
    if (end == ZCRCQ || end == ZCRCW)
        Send(HexHeader(Header::At(ZACK, quint32(m_written))));
    if (end == ZCRCE || end == ZCRCW)
        m_state = State::WaitData;
    SetDeadline(nowMs + kAnswerMs);
}

void ZmodemReceiver::OnBadData(qint64 nowMs)
{
    if (m_readingInit) {
        m_readingInit = false;
        Send(HexHeader(Header::At(ZNAK, 0)));
        return;
    }
    if (m_state == State::FileInfo) {
        // The sender repeats its ZFILE when it hears ZRINIT again.
        Send(m_last);
        return;
    }
    if (m_state == State::Data)
        AskFrom(nowMs);
}

void ZmodemReceiver::AskFrom(qint64 nowMs)
{
    if (m_written == m_askedAt) {
        if (++m_tries > kRetries) {
            Fail(FailureKind::TooManyRetries, true, m_written);
            return;
        }
    } else {
        m_tries = 0;
    }
    m_askedAt = m_written;
    m_reader.Hunt();
    Answer(Header::At(ZRPOS, quint32(m_written)), State::WaitData, nowMs);
}

void ZmodemReceiver::OnDeadline(qint64 nowMs)
{
    switch (m_state) {
    case State::WaitOverAndOut:
        // The sender may leave without its "OO": the files are all here.
        Succeed();
        return;
    case State::WaitFile:
        if (!m_started) {
            if (nowMs >= m_startUntil) {
                Fail(FailureKind::SenderSilent, true);
                return;
            }
            SendInit(nowMs);
            return;
        }
        if (++m_tries > kRetries) {
            Fail(FailureKind::TooManyRetries, true, m_written);
            return;
        }
        Send(m_last);
        SetDeadline(nowMs + kAnswerMs);
        return;
    case State::FileInfo:
    case State::WaitData:
    case State::Data:
        if (m_fileOpen)
            AskFrom(nowMs);
        else
            SendInit(nowMs);
        return;
    }
}

void ZmodemReceiver::OnFailed()
{
    if (m_fileOpen) {
        m_fileOpen = false;
        m_sink->Abandon();
    }
}

} // namespace transfer
