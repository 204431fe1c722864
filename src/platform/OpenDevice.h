#pragma once
#include "platform/Device.h"
#include "platform/PortTarget.h"
#include "platform/remote/RemoteConnect.h"

#include <memory>

namespace platform {

// Opens what the target names: a local tty (TtyDevice::Open) or a port
// server's port (RemoteDevice::Open). Null on failure, the error in *error:
// ENOENT for no target, EINVAL for an address that is not valid; a port
// server not reached gives the reason in *failure. A cancelFd that is or
// becomes readable ends a port server's connecting (ECANCELED) and every
// later wait for it until SetCancelFd.
std::unique_ptr<Device> OpenDevice(const PortTarget &target, int *error, ConnectFailure *failure = nullptr,
                                   int cancelFd = -1);

} // namespace platform
