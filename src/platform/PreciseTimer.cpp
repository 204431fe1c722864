#include "PreciseTimer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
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
    m_active = true;
    if (m_fd < 0)
        return m_fallback->start(ms);
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::int64_t ns = now.tv_nsec + std::int64_t(ms > 0 ? ms : 0) * 1'000'000;
    itimerspec due{};
    due.it_value.tv_sec = now.tv_sec + ns / 1'000'000'000;
    due.it_value.tv_nsec = ns % 1'000'000'000;
    if (due.it_value.tv_sec == 0 && due.it_value.tv_nsec == 0)
        due.it_value.tv_nsec = 1; // all zero would disarm it
    // Arming anew also clears an expiry not yet read.
    ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &due, nullptr);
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
