#include "serial/LineWatch.h"

#include "platform/ThreadInterrupt.h"
#include "platform/Trace.h"
#include "platform/Wait.h"

#include <system_error>

namespace {

// A driver that cannot wait for its lines is asked for them this often:
// a change then shows within the 100 ms a user notices.
constexpr int kPollMs = 50;
// How long a request waits for the thread before it interrupts it again.
constexpr auto kRetry = std::chrono::milliseconds(2);

} // namespace

CLineWatch::CLineWatch(std::function<void(unsigned)> changed) : m_changed(std::move(changed)) {}

CLineWatch::~CLineWatch()
{
    Stop();
}

bool CLineWatch::Start(platform::Device *device)
{
    Stop();
    if (!m_wake)
        m_wake = platform::Event::Create();
    if (!m_wake || !device)
        return false;
    m_wake->Reset();
    m_device = device;
    {
        std::lock_guard lock(m_lock);
        m_stop = false;
        m_breakAsked = false;
        m_running = true;
    }
    try {
        m_thread = std::thread(&CLineWatch::Run, this);
    } catch (const std::system_error &) {
        std::lock_guard lock(m_lock);
        m_running = false;
        return false;
    }
    return true;
}

bool CLineWatch::Running() const
{
    std::lock_guard lock(m_lock);
    return m_running;
}

void CLineWatch::Stop()
{
    if (!m_thread.joinable())
        return;
    Request([this] { m_stop = true; });
    m_thread.join();
    m_device = nullptr;
}

void CLineWatch::EndBreakLater()
{
    if (m_thread.joinable())
        Request([this] { m_breakAsked = true; });
}

void CLineWatch::Request(const std::function<void()> &ask)
{
    std::unique_lock lock(m_lock);
    ask();
    const std::uint64_t request = ++m_requests;
    m_wake->Set();
    // The thread is in a wait that only a signal ends, or on its way there:
    // a signal sent before it entered the wait is lost, so it is sent again
    // until the thread has taken the request (or ended).
    while (m_nTaken < request && m_running) {
        platform::InterruptThread(m_thread.native_handle());
        m_takenChanged.wait_for(lock, kRetry);
    }
}

bool CLineWatch::TakeRequests(bool *breakAsked)
{
    std::lock_guard lock(m_lock);
    m_wake->Reset();
    m_nTaken = m_requests;
    *breakAsked = *breakAsked || m_breakAsked;
    m_breakAsked = false;
    m_takenChanged.notify_all();
    if (m_stop) {
        m_running = false;
        return false;
    }
    return true;
}

void CLineWatch::WaitForRequest(int timeoutMs)
{
    platform::WaitHandle handles[] = {{m_wake->fd(), platform::kWaitReadable, 0}};
    platform::WaitForHandles(handles, timeoutMs);
}

void CLineWatch::HoldBreak()
{
    using Clock = std::chrono::steady_clock;
    // The break is held for its time, waking only for requests; a stop ends
    // it early, so that closing the port never waits for it.
    const auto end = Clock::now() + std::chrono::milliseconds(platform::kBreakMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        WaitForRequest(static_cast<int>(left) + 1);
        std::lock_guard lock(m_lock);
        if (m_stop)
            break;
        m_wake->Reset();
        m_nTaken = m_requests;
        m_breakAsked = false; // one asked meanwhile is this one
        m_takenChanged.notify_all();
    }
    if (const int error = m_device->SetBreak(false))
        qCDebug(lcSerial, "WARNING: ending the break failed: error %d", error);
}

void CLineWatch::Run()
{
    bool first = true;
    unsigned last = 0;
    bool waitable = true; // the driver can wait for its lines
    bool breakAsked = false;
    while (TakeRequests(&breakAsked)) {
        if (breakAsked) {
            breakAsked = false;
            HoldBreak();
            continue; // a stop asked during the break is taken at once
        }
        unsigned lines = 0;
        if (m_device->GetModemLines(&lines) != 0) {
            // Gone or never had lines: the monitor thread reports a device
            // that went away; here only requests are waited for.
            WaitForRequest(-1);
            continue;
        }
        if (first || lines != last)
            m_changed(lines);
        first = false;
        last = lines;
        if (waitable) {
            const int error = m_device->WaitModemChange(platform::kInputLines);
            if (error == 0 || error == EINTR)
                continue;
            waitable = false;
            qCDebug(lcSerial, "The driver cannot wait for its modem lines (error %d): asking every %d ms", error,
                    kPollMs);
        }
        WaitForRequest(kPollMs);
    }
}
