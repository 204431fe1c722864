#pragma once
// How a notification goes from the monitor thread to the owner:
// 1. Post: the monitor thread (CSerialPort::Notify) wraps the received bytes
//    and messages in a job that owns copies of them, puts it in the one slot
//    (Send) and wakes the owner (CPortOwner::WakeOwner queues a call to
//    ServeNotifications in the owner's event loop).
// 2. Serve: the owner's thread takes the job from the slot and runs it, which
//    calls the owner's OnPortNotification.
// 3. Read ahead: while a job with received bytes waits or runs, the monitor
//    thread reads what arrives meanwhile into its read-ahead buffer, as far as
//    it has room (CSerialPort::ReadAhead), until the release below; those
//    bytes go over first in the next hand-off. Other jobs just wait.
// 4. Release: the slot is emptied and m_released set once the job has run, or
//    when the owner lets the thread go (it waits for the thread to end while
//    the job is still running further up its stack) or is going away. Send
//    then returns, true only if the job ran, and the thread goes on.
#include "platform/Event.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// A blocking hand-off of work from the monitor thread to the owner's thread,
// which runs it from its event loop (Serve) or while it waits for the monitor
// thread to end (ServeUntil). A job owns everything it uses, so the monitor
// thread can be let go while its job still runs further up the owner's stack
// (in a message box's event loop, say): neither side ever waits for the other
// for good.
class CHandoff {
public:
    using Job = std::function<void()>;

    // Monitor thread: runs job on the owner's thread and returns once it has
    // run (true), or earlier when the owner lets the thread go or is gone
    // (false). wake is called (under the hand-off's lock, so never after
    // SetDropping) to get the owner serving.
    bool Send(Job job, const Job &wake);
    // The same, but while the job waits to be run, meanwhile(fd) is called
    // again and again without the lock; it should return once fd is
    // readable (the job done or let go), and may do work of its own first.
    bool Send(Job job, const Job &wake, const std::function<void(int fd)> &meanwhile);

    // Any thread: calls wake (which must not block) under the lock, so never
    // once the owner is going away (SetDropping).
    void Wake(const Job &wake);

    // Owner's thread: runs the waiting job, if any and not already running
    // further up this thread's stack; false when there was none to run.
    bool Serve();

    // Owner's thread, waiting for the monitor thread to end: serves its jobs
    // until done() holds, sleeping in between. A job that cannot be run now
    // (one of it is running further up this thread's stack) lets the thread
    // go instead. done() is read under the lock; whoever changes what it reads
    // calls Notify().
    void ServeUntil(const std::function<bool()> &done);
    void Notify();

    // The owner is going away: the waiting job and every later one are dropped.
    void SetDropping(bool dropping);

private:
    void Release(); // under the lock: the waiting job is done or let go

    struct Slot {
        Job job;
        bool started = false;
        bool finished = false;
    };

    std::mutex m_lock;
    std::condition_variable m_changed;
    // Set whenever the waiting job is done or let go: what Send's meanwhile
    // waits on. Null when the system had no event left: Send then just waits.
    const std::unique_ptr<platform::Event> m_released = platform::Event::Create();
    std::shared_ptr<Slot> m_pending; // the one job the monitor thread waits for
    int m_runningDepth = 0;          // jobs running on the owner's stack
    bool m_dropping = false;
};
