#include "platform/remote/RemoteWatcher.h"

#include "platform/remote/RemoteConnect.h"
#include "platform/Wait.h"

#include <algorithm>
#include <climits>
#include <system_error>
#include <unistd.h>

namespace platform {

RemoteWatcher::RemoteWatcher(QObject *parent) : QObject(parent) {}

RemoteWatcher::~RemoteWatcher()
{
    Join();
}

int RemoteWatcher::Watch(const RemoteAddress &address)
{
    // Judged before anything else: the connection that dropped was the
    // last attempt of this back-off when it was made on its answer and
    // did not hold.
    m_retrying = m_address == address && m_connected && Clock::now() - *m_connected < std::chrono::milliseconds(kHeldMs);
    m_connected.reset();
    Join();
    if (!m_retrying)
        m_delayMs = kFirstDelayMs;
    m_address = address;
    int error = 0;
    if (!m_wake)
        m_wake = Event::Create(&error);
    if (!m_wake)
        return error ? error : EMFILE;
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

void RemoteWatcher::Connected()
{
    m_connected = Clock::now();
}

void RemoteWatcher::Stop()
{
    Join();
    m_connected.reset();
}

void RemoteWatcher::Join()
{
    if (!m_thread.joinable())
        return;
    m_stop = true;
    m_wake->Set();
    m_thread.join();
}

bool RemoteWatcher::WaitUntil(std::optional<Clock::time_point> deadline, bool untilRearmed)
{
    for (;;) {
        // Looked at first: a stop may have come while a rearm was taken.
        if (m_stop.load())
            return false;
        int timeoutMs = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0)
                return true;
            timeoutMs = int(std::min<long long>(left, INT_MAX));
        }
        WaitHandle wake[] = {{m_wake->fd(), kWaitReadable, 0}};
        WaitForHandles(wake, timeoutMs);
        if (m_rearm.exchange(false)) {
            m_wake->Reset();
            // A rearm while the delay runs does not cut it short.
            if (untilRearmed)
                return !m_stop.load();
        }
    }
}

void RemoteWatcher::Run(RemoteAddress address)
{
    for (;;) {
        const int delayMs = m_delayMs.load();
        if (!WaitUntil(Clock::now() + std::chrono::milliseconds(delayMs), false))
            return;
        // Whatever this attempt gives, the next waits longer: only a
        // connection that held (a fresh Watch) starts again at the first delay.
        m_delayMs = std::min(delayMs * 2, kLongestDelayMs);
        ConnectFailure failure;
        // A stop cuts the attempt short: the owner's thread waits for it.
        const int fd = ConnectTcp(address, kConnectTimeoutMs, &failure, m_wake->fd());
        if (fd >= 0)
            ::close(fd);
        if (m_stop.load())
            return;
        if (fd < 0)
            continue;
        // Queued to the owner's thread; dropped if this object is gone by then.
        QMetaObject::invokeMethod(this, [this] { emit Answered(); }, Qt::QueuedConnection);
        if (!WaitUntil(std::nullopt, true))
            return;
    }
}

} // namespace platform
