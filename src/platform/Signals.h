#pragma once

namespace platform {

// Once, at the program's start: a write to a pipe or socket whose reader has
// gone, or past the file size limit, fails with EPIPE or EFBIG like any
// other failed write, instead of ending the program by a signal.
void IgnoreWriteSignals();

} // namespace platform
