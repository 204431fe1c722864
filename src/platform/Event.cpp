/*
 * Pairs a flag with an eventfd counter under one lock, so that poll() and IsSet() follow the same
 * state; the flag lets only the first of several sets write and only the first of several resets
 * read.
 */
#include "platform/Event.h"

#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<Event> Event::Create(int *error)
{
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return nullptr;
    }
    return std::unique_ptr<Event>(new Event(fd));
}

Event::~Event()
{
    ::close(m_fd);
}

void Event::Set()
{
    std::lock_guard guard(m_lock);
    if (m_signalled)
        return;
    m_signalled = true;
    // The counter stays non-zero (readable) until Reset() drains it.
    while (::eventfd_write(m_fd, 1) < 0 && errno == EINTR) {
    }
}

void Event::Reset()
{
    std::lock_guard guard(m_lock);
    if (!m_signalled)
        return;
    m_signalled = false;
    eventfd_t value;
    // One read takes the whole counter back to zero, which ends the readability.
    while (::eventfd_read(m_fd, &value) < 0 && errno == EINTR) {
    }
}

bool Event::IsSet() const
{
    std::lock_guard guard(m_lock);
    return m_signalled;
}

} // namespace platform
