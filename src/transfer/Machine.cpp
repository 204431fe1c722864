/*
 * Moves a protocol's bytes through two queues: m_output, which the owner takes, and m_held, which
 * waits for m_releaseAt. The derived class's hooks append to m_output; the callers here then
 * measure what a hook added and move that tail to m_held when it is an answer to delay, or when
 * older bytes are still held. Succeed and Fail end the Running status, after which the hooks for
 * bytes, deadlines and taken output are no longer called.
 */
#include "transfer/Machine.h"

#include <algorithm>

namespace transfer {

QByteArray CancelSequence(Protocol protocol)
{
    const int count = protocol == Protocol::Zmodem ? 8 : 5;
    return QByteArray(count, byte::Can) + QByteArray(count, byte::Bs);
}

void Machine::Receive(std::span<const char> bytes, qint64 nowMs)
{
    if (m_status != Status::Running || bytes.empty())
        return;
    const qsizetype before = m_output.size();
    m_atOnce = false;
    OnBytes(bytes, nowMs);
    // With a turnaround of 1, answers to bytes received at 500 are released by the first Tick at
    // 501 or later.
    if (m_turnaroundMs > 0 && m_output.size() > before && !m_atOnce) {
        Hold(before);
        m_releaseAt = nowMs + m_turnaroundMs;
    } else {
        KeepOrder(before);
    }
}

void Machine::Hold(qsizetype from)
{
    m_held.append(m_output.constData() + from, m_output.size() - from);
    m_output.truncate(from);
}

void Machine::KeepOrder(qsizetype from)
{
    // Nothing overtakes what is held.
    if (!m_held.isEmpty() && m_output.size() > from)
        Hold(from);
}

void Machine::Tick(qint64 nowMs)
{
    // Done in every status, since the last answer of a finished transfer may still be held. It
    // comes before the deadline, so that what OnDeadline makes follows the released bytes.
    if (m_releaseAt >= 0 && nowMs >= m_releaseAt) {
        m_output.append(m_held);
        m_held.clear();
        m_releaseAt = -1;
    }
    if (m_status == Status::Running && m_deadline >= 0 && nowMs >= m_deadline) {
        const qsizetype before = m_output.size();
        OnDeadline(nowMs);
        KeepOrder(before);
    }
}

qint64 Machine::NextDeadlineMs() const
{
    const qint64 deadline = m_status == Status::Running ? m_deadline : -1;
    if (m_releaseAt < 0)
        return deadline;
    return deadline < 0 ? m_releaseAt : std::min(deadline, m_releaseAt);
}

QByteArray Machine::TakeOutput()
{
    QByteArray out;
    out.swap(m_output);
    if (m_status == Status::Running) {
        OnOutputTaken();
        KeepOrder(0);
    }
    return out;
}

void Machine::Cancel()
{
    if (m_status != Status::Running)
        return;
    // Whatever was not yet taken is not sent: the cancel goes first.
    m_output.clear();
    m_held.clear();
    m_releaseAt = -1;
    Fail(FailureKind::Cancelled, true);
}

bool Machine::BeginFile(Sink *sink, const FileInfo &info, int index)
{
    m_progress.name = info.name;
    m_progress.done = 0;
    m_progress.total = info.size;
    m_progress.file = index;
    if (const int error = sink->Open(info); error != 0) {
        Fail(FailureKind::WriteFailed, true, 0, error, info.name);
        return false;
    }
    return true;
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
    // Set before OnFailed runs, so that a second Fail from there returns at once and the first
    // reason stays.
    m_status = Status::Failed;
    m_deadline = -1;
    m_failure.kind = kind;
    m_failure.block = block;
    m_failure.error = error;
    m_failure.name = name.isEmpty() ? m_progress.name : name;
    if (tellPeer)
        m_output.append(CancelSequence(m_protocol));
    OnFailed();
}

} // namespace transfer
