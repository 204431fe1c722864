#include "serial/Handoff.h"

bool CHandoff::Send(Job job, const Job &wake)
{
    return Send(std::move(job), wake, {});
}

bool CHandoff::Send(Job job, const Job &wake, const std::function<void(int fd)> &meanwhile)
{
    std::unique_lock lock(m_lock);
    if (m_dropping)
        return false;
    auto slot = std::make_shared<Slot>();
    slot->job = std::move(job);
    m_pending = slot;
    if (m_released)
        m_released->Reset();
    wake();
    m_changed.notify_all();
    // Done, or let go: Serve(), ServeUntil() or SetDropping() empties the slot.
    if (meanwhile && m_released) {
        while (m_pending == slot) {
            lock.unlock();
            meanwhile(m_released->fd());
            lock.lock();
        }
    } else {
        m_changed.wait(lock, [&] { return m_pending != slot; });
    }
    return slot->finished;
}

void CHandoff::Wake(const Job &wake)
{
    std::lock_guard guard(m_lock);
    if (!m_dropping)
        wake();
}

void CHandoff::Release()
{
    if (m_released)
        m_released->Set();
    m_changed.notify_all();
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
    Release();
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
            Release();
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
    Release();
}
