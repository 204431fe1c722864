#include "transfer/Machine.h"

namespace transfer {

QByteArray CancelSequence()
{
    return QByteArray(5, byte::Can) + QByteArray(5, byte::Bs);
}

void Machine::Receive(std::span<const char> bytes, qint64 nowMs)
{
    if (m_status == Status::Running && !bytes.empty())
        OnBytes(bytes, nowMs);
}

void Machine::Tick(qint64 nowMs)
{
    if (m_status == Status::Running && m_deadline >= 0 && nowMs >= m_deadline)
        OnDeadline(nowMs);
}

QByteArray Machine::TakeOutput()
{
    QByteArray out;
    out.swap(m_output);
    if (m_status == Status::Running)
        OnOutputTaken();
    return out;
}

void Machine::Cancel()
{
    if (m_status != Status::Running)
        return;
    // Whatever was not yet taken is not sent: the cancel goes first.
    m_output.clear();
    Fail(FailureKind::Cancelled, true);
}

void Machine::Succeed()
{
    m_status = Status::Done;
    m_deadline = -1;
}

void Machine::Fail(FailureKind kind, bool tellPeer, qint64 block, int error, const QByteArray &name)
{
    if (m_status != Status::Running)
        return;
    m_status = Status::Failed;
    m_deadline = -1;
    m_failure.kind = kind;
    m_failure.block = block;
    m_failure.error = error;
    m_failure.name = name.isEmpty() ? m_progress.name : name;
    if (tellPeer)
        m_output.append(CancelSequence());
    OnFailed();
}

} // namespace transfer
