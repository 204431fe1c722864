#include "PreciseTimer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

namespace platform {

PreciseTimer::PreciseTimer(QObject *parent) : QObject(parent)
{
    m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        m_notifier->setEnabled(false);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            // Drains the descriptor; a stop() or start() since it became
            // readable leaves nothing to read, and then nothing fires.
            if (::read(m_fd, &expirations, sizeof expirations) == sizeof expirations && expirations > 0)
                Fire();
        });
        return;
    }
    m_fallback = new QTimer(this);
    m_fallback->setTimerType(Qt::PreciseTimer);
    m_fallback->setSingleShot(true);
    connect(m_fallback, &QTimer::timeout, this, &PreciseTimer::Fire);
}

PreciseTimer::~PreciseTimer()
{
    if (m_fd >= 0) {
        delete m_notifier; // before its descriptor goes
        ::close(m_fd);
    }
}

void PreciseTimer::start(int ms)
{
    startAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0));
}

void PreciseTimer::startAt(std::chrono::steady_clock::time_point due)
{
    using namespace std::chrono;
    m_active = true;
    if (m_fd < 0) {
        const auto left = ceil<milliseconds>(due - steady_clock::now()).count();
        return m_fallback->start(int(std::clamp<std::int64_t>(left, 0, INT_MAX)));
    }
    // The steady clock is the monotonic one, which the descriptor keeps.
    static_assert(steady_clock::is_steady);
    const std::int64_t ns = std::max<std::int64_t>(duration_cast<nanoseconds>(due.time_since_epoch()).count(), 1);
    itimerspec at{};
    at.it_value.tv_sec = ns / 1'000'000'000; // all zero would disarm it
    at.it_value.tv_nsec = ns % 1'000'000'000;
    // Arming anew also clears an expiry not yet read.
    ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &at, nullptr);
    m_notifier->setEnabled(true);
}

void PreciseTimer::stop()
{
    m_active = false;
    if (m_fd < 0)
        return m_fallback->stop();
    const itimerspec off{};
    ::timerfd_settime(m_fd, 0, &off, nullptr);
    m_notifier->setEnabled(false);
}

void PreciseTimer::Fire()
{
    m_active = false;
    if (m_notifier)
        m_notifier->setEnabled(false);
    emit timeout();
}

} // namespace platform
