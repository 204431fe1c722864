/*
 * Sorts the text behind a port number into nothing, a local path or a remote address. A remote
 * text that does not parse becomes BadAddress, not a device path, and keeps its text as written.
 */
#include "platform/PortTarget.h"

#include "platform/PortNames.h"

#include <utility>

namespace platform {

PortTarget TargetOf(std::string path)
{
    PortTarget target;
    if (path.empty())
        return target;
    if (IsRemoteAddress(path)) {
        const std::optional<RemoteAddress> address = ParseRemoteAddress(path);
        target.kind = address ? PortTarget::Kind::Remote : PortTarget::Kind::BadAddress;
        if (address)
            target.address = *address;
    } else {
        target.kind = PortTarget::Kind::Device;
    }
    target.path = std::move(path);
    return target;
}

PortTarget ResolvePortTarget(unsigned portnr)
{
    return TargetOf(ResolvePortPath(portnr));
}

} // namespace platform
