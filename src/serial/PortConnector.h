#pragma once
// A port server's port opened off the owner's thread: connecting, the
// RFC 2217 negotiation and the line settings wait on the network, for
// seconds when the server does not answer, and the owner's window must go
// on answering meanwhile.
#include "serial/PortSetup.h"

#include <functional>
#include <memory>
#include <optional>

class CPortConnector {
public:
    CPortConnector() = default;
    // Cancels an attempt under way.
    ~CPortConnector();
    CPortConnector(const CPortConnector &) = delete;
    CPortConnector &operator=(const CPortConnector &) = delete;

    // Cancels an attempt under way and starts one for the request on a
    // thread of its own. `done` is called on that thread once the outcome
    // is there to take (it must not block), never after a Cancel has
    // returned. 0, or the error number when the system gives no thread or
    // event.
    int Start(PortRequest request, std::function<void()> done);
    // Ends the attempt under way at once: nothing waits for its thread,
    // which lets go of what it opened and ends by itself (a name lookup
    // under way, which nothing can cut short, first ends by the resolver's
    // own time-outs).
    void Cancel();
    // An attempt was started and neither cancelled nor taken.
    bool Busy() const { return m_attempt != nullptr; }
    // The outcome, once `done` has been called; taken once.
    std::optional<PortSetup> Take();

private:
    struct Attempt;
    std::shared_ptr<Attempt> m_attempt;
};
