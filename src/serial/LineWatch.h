#pragma once
#include "platform/Event.h"
#include "platform/Device.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Follows an open device's modem lines on a thread of its own, and ends
// its breaks there. The thread spends its time in the kernel's wait for a
// change of the input lines (TIOCMIWAIT), which no descriptor can wake: a
// request interrupts it with a signal, again and again until the thread has
// taken the request, so that a stop is prompt whatever the thread is doing.
// The thread never takes the engine's locks.
class CLineWatch {
public:
    // changed(lines) runs on the watch's thread with the lines (ModemLine
    // bits) once at the start and after every change; it must not block.
    explicit CLineWatch(std::function<void(unsigned lines)> changed);
    ~CLineWatch();
    CLineWatch(const CLineWatch &) = delete;
    CLineWatch &operator=(const CLineWatch &) = delete;

    // Starts following `device`, which must stay open until Stop. False
    // when the thread cannot be started.
    bool Start(platform::Device *device);
    // Ends a break under way and the thread; returns once it has ended.
    void Stop();
    bool Running() const;
    // The line has been put in break: the thread ends the break kBreakMs
    // from now (or at a stop); returns at once. A break asked for while one
    // is on is the same break.
    void EndBreakLater();

private:
    void Run();
    // Hands the thread a request (under m_lock) and interrupts it until it
    // has taken it.
    void Request(const std::function<void()> &ask);
    // The thread: takes the requests waiting; false once told to stop.
    bool TakeRequests(bool *breakAsked);
    void HoldBreak();
    void WaitForRequest(int timeoutMs);

    const std::function<void(unsigned)> m_changed;
    platform::Device *m_device = nullptr;
    std::thread m_thread;
    std::unique_ptr<platform::Event> m_wake; // readable while a request waits

    mutable std::mutex m_lock;
    std::condition_variable m_takenChanged;
    std::uint64_t m_requests = 0; // asked, and taken by the thread
    std::uint64_t m_nTaken = 0;
    bool m_running = false;
    bool m_stop = false;
    bool m_breakAsked = false;
};
