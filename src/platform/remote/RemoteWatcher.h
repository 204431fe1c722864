#pragma once
#include "platform/Event.h"
#include "platform/remote/RemoteAddress.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace platform {

// Wakes its owner when a port server that went away answers again. Nothing
// announces that: a thread of its own tries to connect, after 0.5 s and then
// twice as long after each failed attempt, up to 5 s between attempts.
//
// An attempt fails when the address does not answer, when the owner's
// connection after an answer fails (Rearm), and when that connection drops
// before it has held kHeldMs: a server that accepts and at once closes
// (ser2net while the device behind it is missing) is not hammered. Only a
// connection that held starts the back-off again.
class RemoteWatcher : public QObject {
    Q_OBJECT
public:
    // How long a connection made on an answer must stay up to count as
    // having held.
    static constexpr int kHeldMs = 3000;
    static constexpr int kFirstDelayMs = 500;
    static constexpr int kLongestDelayMs = 5000;

    explicit RemoteWatcher(QObject *parent = nullptr);
    ~RemoteWatcher() override;

    // The connection to the address has dropped: watch until it answers,
    // replacing an earlier watch. When the connection that dropped was the
    // one Connected() reported and it did not hold, the back-off goes on
    // from where it was (Retrying()); otherwise it starts at 0.5 s. 0, or
    // the error number when the system gives no thread.
    int Watch(const RemoteAddress &address);
    // After an answer the watch rests: the owner is connecting. Rearm goes
    // on watching (the owner's connection failed after all), after the
    // grown delay.
    void Rearm();
    // The owner's connection made on an answer is up (after Stop). Timed
    // until the next Watch, which tells a connection that held from one
    // that dropped early.
    void Connected();
    // Ends the watch; returns once its thread has ended, at once even while
    // it tries to connect (only a name lookup under way is waited for). A
    // connection the owner makes from now on is its own: only Connected()
    // makes one part of the back-off.
    void Stop();
    bool IsWatching() const { return m_thread.joinable(); }
    // This watch goes on from a connection that dropped early: a failed
    // attempt, not a loss the user needs to hear about again.
    bool Retrying() const { return m_retrying; }
    // How long the watch waits before its next attempt.
    int DelayMs() const { return m_delayMs.load(); }

signals:
    // The address answers: try to connect.
    void Answered();

private:
    using Clock = std::chrono::steady_clock;
    void Join();
    void Run(RemoteAddress address);
    // Waits until the deadline (none: until rearmed); false on a stop.
    bool WaitUntil(std::optional<Clock::time_point> deadline, bool untilRearmed);

    std::thread m_thread;
    std::unique_ptr<Event> m_wake; // a stop or a rearm waits
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_rearm{false};
    std::atomic<int> m_delayMs{kFirstDelayMs};
    // The owner's thread's own.
    std::optional<RemoteAddress> m_address;       // of the last watch
    std::optional<Clock::time_point> m_connected; // when Connected() was reported
    bool m_retrying = false;
};

} // namespace platform
