/*
 * Recognises, parses and writes the addresses of serial ports on the network. ParseRemoteAddress
 * strips the scheme, separates host from port and validates each, so an address it returns needs
 * no further syntax check; no name is looked up. HostPort and AddressText go the other way, and
 * what AddressText makes of a parsed address parses back to an equal one.
 */
#include "platform/remote/RemoteAddress.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {

namespace {

constexpr std::string_view kRfc2217Scheme = "rfc2217://";
constexpr std::string_view kTcpScheme = "tcp://";

// Schemes are case-insensitive, as in any URL.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // Only the text is lowered, so the prefix must be given in lower case. The size test has to
    // come first, because std::equal reads as many characters of the text as the prefix has.
    return text.size() >= prefix.size()
           && std::equal(prefix.begin(), prefix.end(), text.begin(),
                         [](char p, char t) { return std::tolower(static_cast<unsigned char>(t)) == p; });
}

bool IsHostNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

// A name, or an IPv4 address when it is all digits and dots.
bool IsValidHostName(std::string_view host)
{
    if (host.empty() || host.size() > 253 || !std::all_of(host.begin(), host.end(), IsHostNameChar))
        return false;
    if (host.front() == '.' || host.front() == '-' || host.find("..") != std::string_view::npos)
        return false;
    if (std::all_of(host.begin(), host.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; })) {
        in_addr v4{};
        return ::inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1;
    }
    return true;
}

} // namespace

bool IsRemoteAddress(std::string_view text)
{
    return StartsWithNoCase(text, kRfc2217Scheme) || StartsWithNoCase(text, kTcpScheme);
}

std::optional<RemoteAddress> ParseRemoteAddress(std::string_view text)
{
    RemoteAddress address;
    if (StartsWithNoCase(text, kRfc2217Scheme)) {
        address.kind = RemoteAddress::Kind::Rfc2217;
        text.remove_prefix(kRfc2217Scheme.size());
    } else if (StartsWithNoCase(text, kTcpScheme)) {
        address.kind = RemoteAddress::Kind::Tcp;
        text.remove_prefix(kTcpScheme.size());
    } else {
        return std::nullopt;
    }

    std::string_view host;
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        // For "[::1]:2000" the bracket closes at 4, so the host is "::1" and the rest ":2000",
        // still with its colon, as in the other branch.
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        in6_addr v6{};
        if (::inet_pton(AF_INET6, std::string(host).c_str(), &v6) != 1)
            return std::nullopt;
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        host = text.substr(0, colon);
        rest = text.substr(colon);
        // An IPv6 address without brackets cannot be told from its port.
        if (!IsValidHostName(host))
            return std::nullopt;
    }
    // Needs the colon and at least one digit, which also turns away text between the closing
    // bracket and the colon.
    if (rest.size() < 2 || rest.front() != ':')
        return std::nullopt;
    rest.remove_prefix(1);
    if (!std::all_of(rest.begin(), rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    unsigned port = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
    // A number too large for unsigned comes back as an error, not a wrapped value. Leading zeros
    // are accepted: "0080" is port 80.
    if (error != std::errc() || end != rest.data() + rest.size() || port == 0 || port > 65535)
        return std::nullopt;
    address.host = std::string(host);
    address.port = static_cast<std::uint16_t>(port);
    return address;
}

std::string HostPort(const RemoteAddress &address)
{
    // A parsed name or IPv4 address cannot contain a colon, so one marks an IPv6 host, whose
    // brackets were dropped in parsing.
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

std::string AddressText(const RemoteAddress &address)
{
    return std::string(address.kind == RemoteAddress::Kind::Rfc2217 ? kRfc2217Scheme : kTcpScheme) + HostPort(address);
}

} // namespace platform
