#include "Handoff.h"

void CHandoff::Send(const Job &job, const Job &wake)
{
    std::unique_lock lock(m_lock);
    if (m_dropping)
        return;
    m_pending = &job;
    wake();
    m_changed.notify_all();
    // Serve() or SetDropping() clears the slot.
    m_changed.wait(lock, [&] { return m_pending != &job; });
}

bool CHandoff::Serve()
{
    std::unique_lock lock(m_lock);
    if (!m_pending || m_running)
        return false;
    const Job *job = m_pending;
    m_running = true;
    lock.unlock();
    (*job)();
    lock.lock();
    m_running = false;
    m_pending = nullptr;
    m_changed.notify_all();
    return true;
}

void CHandoff::ServeUntil(const std::function<bool()> &done)
{
    std::unique_lock lock(m_lock);
    while (!done()) {
        if (m_pending && !m_running) {
            lock.unlock();
            Serve();
            lock.lock();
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
    if (dropping && m_pending && !m_running)
        m_pending = nullptr;
    m_changed.notify_all();
}
