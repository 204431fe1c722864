#include "platform/ThreadInterrupt.h"

#include <csignal>
#include <cstring>

namespace platform {

namespace {

// A real-time signal of the program's own; its handler does nothing, and
// without SA_RESTART the interrupted call returns EINTR.
int InterruptSignal()
{
    static const int signal = [] {
        const int number = SIGRTMIN + 3;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(number, &action, nullptr);
        return number;
    }();
    return signal;
}

} // namespace

int InterruptThread(pthread_t thread)
{
    return ::pthread_kill(thread, InterruptSignal());
}

} // namespace platform
