#pragma once
#include "Event.h"
#include "RemoteAddress.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>

namespace platform {

// Wakes its owner when a port server that went away answers again. Nothing
// announces that: a thread of its own tries to connect, waiting 0.5 s after
// the first refusal and twice as long after each next one, up to 5 s.
class RemoteWatcher : public QObject {
    Q_OBJECT
public:
    explicit RemoteWatcher(QObject *parent = nullptr);
    ~RemoteWatcher() override;

    // Starts watching the address, replacing an earlier watch. 0, or the
    // error number when the system gives no thread.
    int Watch(const RemoteAddress &address);
    // After an answer the watch rests: the owner is connecting. Rearm goes
    // on watching (the owner's connection failed after all).
    void Rearm();
    // Ends the watch; returns once its thread has ended, at once even while
    // it tries to connect (only a name lookup under way is waited for).
    void Stop();
    bool IsWatching() const { return m_thread.joinable(); }

signals:
    // The address answers: try to connect.
    void Answered();

private:
    void Run(RemoteAddress address);

    std::thread m_thread;
    std::unique_ptr<Event> m_wake; // a stop or a rearm waits
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_rearm{false};
};

} // namespace platform
