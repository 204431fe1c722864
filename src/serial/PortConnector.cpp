/*
 * Runs SetUpPort on a detached thread and passes its outcome to the owner through a shared
 * Attempt. The thread stores the result and calls done, after which Take moves it out; Cancel
 * signals the event and drops the owner's reference. m_attempt itself has no lock, so Start,
 * Cancel and Take belong on one thread.
 */
#include "serial/PortConnector.h"

#include "platform/Event.h"

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

// Shared by the owner and the attempt's thread, which outlives the owner's
// interest when cancelled.
struct CPortConnector::Attempt {
    std::unique_ptr<platform::Event> cancel;
    std::mutex lock;
    bool cancelled = false;          // guarded by lock
    std::optional<PortSetup> result; // guarded by lock
    std::function<void()> done;      // guarded by lock; called under it
};

CPortConnector::~CPortConnector()
{
    Cancel();
}

int CPortConnector::Start(PortRequest request, std::function<void()> done)
{
    Cancel();
    auto attempt = std::make_shared<Attempt>();
    int error = 0;
    attempt->cancel = platform::Event::Create(&error);
    if (!attempt->cancel)
        return error ? error : EMFILE;
    attempt->done = std::move(done);
    try {
        std::thread([attempt, request = std::move(request)] {
            PortSetup setup = SetUpPort(request, attempt->cancel->fd());
            std::lock_guard guard(attempt->lock);
            if (attempt->cancelled)
                return; // what was opened closes here, on this thread
            attempt->result = std::move(setup);
            // Still under the lock, so a Cancel elsewhere returns only after this call; done must
            // not itself call Take or Cancel, which lock the same mutex.
            attempt->done();
        }).detach();
    } catch (const std::system_error &e) {
        return e.code().value();
    }
    // Set only once the thread exists, so a failed Start leaves Busy false.
    m_attempt = std::move(attempt);
    return 0;
}

void CPortConnector::Cancel()
{
    if (!m_attempt)
        return;
    m_attempt->cancel->Set();
    {
        std::lock_guard guard(m_attempt->lock);
        m_attempt->cancelled = true;
        m_attempt->done = nullptr;
    }
    m_attempt.reset();
}

std::optional<PortSetup> CPortConnector::Take()
{
    if (!m_attempt)
        return std::nullopt;
    std::optional<PortSetup> result;
    {
        std::lock_guard guard(m_attempt->lock);
        // Asked too early, the attempt stays, and a later Take can succeed.
        if (!m_attempt->result)
            return std::nullopt;
        result = std::move(m_attempt->result);
    }
    m_attempt.reset();
    return result;
}
