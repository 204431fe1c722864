#pragma once
#include <memory>
#include <mutex>

namespace platform {

// A manual-reset event on an eventfd: stays signalled from Set() until
// Reset(). Set() and Reset() from any thread; repeated sets coalesce.
class Event {
public:
    // Null when the system has no eventfd left; the error number goes to *error.
    static std::unique_ptr<Event> Create(int *error = nullptr);
    ~Event();
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Readable while the event is signalled: for poll().
    int fd() const { return m_fd; }

private:
    explicit Event(int fd) : m_fd(fd) {}
    int m_fd;
    mutable std::mutex m_lock; // keeps the flag and the counter in step
    bool m_signalled = false;
};

} // namespace platform
