#pragma once
#include "platform/remote/RemoteAddress.h"

#include <string>

namespace platform {

// What COMn stands for: a local device's path, or a port server's address.
struct PortTarget {
    enum class Kind {
        None,       // nothing: no device listed or mapped for it
        Device,     // a local device by its path
        Remote,     // a port server's port by a valid address
        BadAddress, // a remote port's scheme, but no valid address after it
    };
    Kind kind = Kind::None;
    // As COMn names it: the device path or the address as written.
    std::string path;
    // Kind::Remote only.
    RemoteAddress address;

    // The text names a remote port, whether or not its address is valid.
    bool NamesRemote() const { return kind == Kind::Remote || kind == Kind::BadAddress; }
    // The port server's address, or null for anything else.
    const RemoteAddress *Remote() const { return kind == Kind::Remote ? &address : nullptr; }

    bool operator==(const PortTarget &) const = default;
};

// What a path or address as COMn names it stands for.
PortTarget TargetOf(std::string path);

// What COMn stands for now (see ResolvePortPath).
PortTarget ResolvePortTarget(unsigned portnr);

} // namespace platform
