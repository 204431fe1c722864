#include "Handoff.h"

bool CHandoff::Send(Job job, const Job &wake)
{
    std::unique_lock lock(m_lock);
    if (m_dropping)
        return false;
    auto slot = std::make_shared<Slot>();
    slot->job = std::move(job);
    m_pending = slot;
    wake();
    m_changed.notify_all();
    // Done, or let go: Serve(), ServeUntil() or SetDropping() empties the slot.
    m_changed.wait(lock, [&] { return m_pending != slot; });
    return slot->finished;
}

bool CHandoff::Serve()
{
    std::unique_lock lock(m_lock);
    if (!m_pending || m_pending->started)
        return false;
    const std::shared_ptr<Slot> slot = m_pending;
    slot->started = true;
    ++m_runningDepth;
    lock.unlock();
    slot->job();
    lock.lock();
    --m_runningDepth;
    slot->finished = true;
    if (m_pending == slot)
        m_pending.reset();
    m_changed.notify_all();
    return true;
}

void CHandoff::ServeUntil(const std::function<bool()> &done)
{
    std::unique_lock lock(m_lock);
    while (!done()) {
        if (m_pending && !m_pending->started && m_runningDepth == 0) {
            lock.unlock();
            Serve();
            lock.lock();
            continue;
        }
        if (m_pending) {
            // Its job, or an earlier one of the same thread, is running further
            // up this stack and cannot finish before this wait does: let the
            // thread go (the job keeps what it needs) so it can see its stop.
            m_pending.reset();
            m_changed.notify_all();
            continue;
        }
        m_changed.wait(lock);
    }
}

void CHandoff::Notify()
{
    std::lock_guard guard(m_lock);
    m_changed.notify_all();
}

void CHandoff::SetDropping(bool dropping)
{
    std::lock_guard guard(m_lock);
    m_dropping = dropping;
    if (dropping && m_pending && !m_pending->started)
        m_pending.reset();
    m_changed.notify_all();
}
