/*
 * Picks the opener by the target's kind: a path goes to the tty, an address to the port server,
 * and the two kinds that name nothing usable fail without an open. Both outputs are cleared first,
 * so no earlier failure shows through.
 */
#include "platform/OpenDevice.h"

#include "platform/TtyDevice.h"
#include "platform/remote/RemoteDevice.h"

#include <cerrno>

namespace platform {

std::unique_ptr<Device> OpenDevice(const PortTarget &target, int *error, ConnectFailure *failure, int cancelFd)
{
    *error = 0;
    if (failure)
        *failure = {};
    switch (target.kind) {
    case PortTarget::Kind::None:
        *error = ENOENT;
        return nullptr;
    case PortTarget::Kind::BadAddress:
        *error = EINVAL;
        return nullptr;
    case PortTarget::Kind::Device:
        return TtyDevice::Open(target.path, error);
    case PortTarget::Kind::Remote:
        return RemoteDevice::Open(target.address, error, failure, cancelFd);
    }
    *error = EINVAL;
    return nullptr;
}

} // namespace platform
