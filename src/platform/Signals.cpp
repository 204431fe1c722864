/*
 * Signal dispositions belong to the process, so one call covers all its threads.
 */
#include "platform/Signals.h"

#include <csignal>

namespace platform {

void IgnoreWriteSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace platform
