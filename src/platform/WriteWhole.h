#pragma once
#include <QByteArrayView>

namespace platform {

// Writes all of `bytes` to the file open at `fd`, going on after a partial
// write or an interruption; 0 or the error number.
int WriteWhole(int fd, QByteArrayView bytes);

} // namespace platform
