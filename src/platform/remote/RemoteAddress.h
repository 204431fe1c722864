#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A serial port served over the network, as rfc2217://HOST:PORT (Telnet with
// the com port option) or tcp://HOST:PORT (the bytes alone).
struct RemoteAddress {
    enum class Kind { Rfc2217, Tcp };
    Kind kind = Kind::Rfc2217;
    std::string host; // a name, an IPv4 address, or an IPv6 address without its brackets
    std::uint16_t port = 0;

    bool operator==(const RemoteAddress &) const = default;
};

// True when the text names a remote port (its scheme is one of ours), whether
// or not the rest is valid; anything else is a device path.
bool IsRemoteAddress(std::string_view text);

// The address in the text, or nothing when it is not a valid remote address:
// a port 1 to 65535 in decimal, a host name of letters, digits, '-', '_' and
// '.', an IPv4 address, or an IPv6 address in brackets; nothing after the port.
std::optional<RemoteAddress> ParseRemoteAddress(std::string_view text);

// "HOST:PORT" as the user wrote it, an IPv6 host in brackets.
std::string HostPort(const RemoteAddress &address);

// The whole address with its scheme, as ParseRemoteAddress reads it.
std::string AddressText(const RemoteAddress &address);

} // namespace platform
