#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>

// A blocking hand-off of work from the monitor thread to the owner's thread,
// which runs it from its event loop (Serve) or while it waits for the monitor
// thread to end (ServeUntil), so neither side can deadlock on the other.
class CHandoff {
public:
    using Job = std::function<void()>;

    // Monitor thread: runs job on the owner's thread and returns once it has
    // run, or at once if the owner is gone. wake is called (under the
    // hand-off's lock, so never after SetDropping) to get the owner serving.
    void Send(const Job &job, const Job &wake);

    // Owner's thread: runs the waiting job, if any; false when there was none
    // (or one is already running further up this thread's stack).
    bool Serve();

    // Owner's thread: serves jobs until done() holds, sleeping in between.
    // done() is read under the lock; whoever changes what it reads calls Notify().
    void ServeUntil(const std::function<bool()> &done);
    void Notify();

    // The owner is going away: the waiting job and every later one are dropped.
    void SetDropping(bool dropping);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    const Job *m_pending = nullptr;
    bool m_running = false;
    bool m_dropping = false;
};
