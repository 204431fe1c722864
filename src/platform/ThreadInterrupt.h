#pragma once
#include <pthread.h>

namespace platform {

// Ends a blocking system call that only a signal ends (TIOCMIWAIT) in the
// given thread: the call fails with EINTR. A signal that arrives just
// before the thread enters the call is lost, so whoever waits for the thread
// to notice repeats the interruption until it has. Returns 0 or an error.
int InterruptThread(pthread_t thread);

} // namespace platform
