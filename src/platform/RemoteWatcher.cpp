/*
 * Probes a port server from a thread of its own by connecting and closing at once, until an
 * attempt succeeds; it then signals and sleeps until rearmed or stopped. One event interrupts both
 * the connecting and the pause, and two flags, set before the event, tell the thread why.
 */
#include "RemoteWatcher.h"

#include "RemoteConnect.h"
#include "Wait.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {
constexpr int kFirstDelayMs = 500;
constexpr int kLongestDelayMs = 5000;
} // namespace

RemoteWatcher::RemoteWatcher(QObject *parent) : QObject(parent) {}

RemoteWatcher::~RemoteWatcher()
{
    Stop();
}

int RemoteWatcher::Watch(const RemoteAddress &address)
{
    // Assigning to a thread that is still joinable would end the program.
    Stop();
    int error = 0;
    if (!m_wake)
        m_wake = Event::Create(&error);
    if (!m_wake)
        return error ? error : EMFILE;
    // An earlier Stop leaves the event set, which would cancel the first attempt.
    m_wake->Reset();
    m_stop = false;
    m_rearm = false;
    try {
        m_thread = std::thread(&RemoteWatcher::Run, this, address);
    } catch (const std::system_error &e) {
        return e.code().value();
    }
    return 0;
}

void RemoteWatcher::Rearm()
{
    if (!m_wake)
        return;
    m_rearm = true;
    m_wake->Set();
}

void RemoteWatcher::Stop()
{
    if (!m_thread.joinable())
        return;
    m_stop = true;
    m_wake->Set();
    m_thread.join();
}

void RemoteWatcher::Run(RemoteAddress address)
{
    int delayMs = kFirstDelayMs;
    for (;;) {
        ConnectFailure failure;
        // A stop cuts the attempt short: the owner's thread waits for it.
        const int fd = ConnectTcp(address, kConnectTimeoutMs, &failure, m_wake->fd());
        if (m_stop.load()) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        int waitMs = delayMs;
        if (fd >= 0) {
            ::close(fd);
            // Queued to the owner's thread; dropped if this object is gone by then.
            QMetaObject::invokeMethod(this, [this] { emit Answered(); }, Qt::QueuedConnection);
            waitMs = -1; // until rearmed or stopped
            delayMs = kFirstDelayMs;
        } else {
            // The pause was taken before the doubling: 500, 1000, 2000, 4000, then 5000 ms.
            delayMs = std::min(delayMs * 2, kLongestDelayMs);
        }
        WaitHandle wake[] = {{m_wake->fd(), kWaitReadable, 0}};
        WaitForHandles(wake, waitMs);
        if (m_stop.load())
            return;
        // A rearm during an attempt cancels that too; the event is still set, so the wait returns
        // at once and a new attempt starts.
        if (m_rearm.exchange(false))
            m_wake->Reset();
    }
}

} // namespace platform
