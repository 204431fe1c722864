#pragma once
// A one-shot timer kept to a fraction of a millisecond. The event loop's own
// timers wake on whole milliseconds and round each wait up, so a chain of
// 10 ms waits drifts by a millisecond a step; this one waits on a timer
// descriptor with an absolute deadline, which the loop's poll sees the moment
// it is due.
#include <QObject>

#include <chrono>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace platform {

class PreciseTimer : public QObject {
    Q_OBJECT
public:
    explicit PreciseTimer(QObject *parent = nullptr);
    ~PreciseTimer() override;

    // Fires once, `ms` from now; a running wait is replaced.
    void start(int ms);
    // Fires once at `due` (at once when it has passed); a running wait is replaced.
    void startAt(std::chrono::steady_clock::time_point due);
    void stop();
    bool isActive() const { return m_active; }

signals:
    void timeout();

private:
    int m_fd = -1;                         // the timer descriptor, -1 when the system has none
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_fallback = nullptr;           // where the system offers no timer descriptor
    bool m_active = false;

    void Fire();
};

} // namespace platform
