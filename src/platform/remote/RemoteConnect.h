#pragma once
#include "platform/remote/RemoteAddress.h"

#include <QString>

namespace platform {

// How long a connection may take to be made, the name lookup included.
inline constexpr int kConnectTimeoutMs = 5000;

// How long a port server has to answer the negotiation or a setting.
inline constexpr int kAnswerTimeoutMs = 3000;

// Why a connection was not made, or was made and closed again because the
// port server would not take the line settings.
struct ConnectFailure {
    enum class Reason {
        None,
        NameNotFound,
        TimedOut,
        System,
        NoAnswer,       // connected, but the RFC 2217 negotiation or a setting went unanswered
        NoComPort,      // connected, but the server refused the com port option
        SettingRefused, // connected, but the server answered a setting with another value
    };
    Reason reason = Reason::None;
    int error = 0; // NameNotFound: the resolver's code (EAI_*); otherwise errno
};

// Why a port server's port is not open when a line setting failed with
// `error` right after connecting.
ConnectFailure SettingFailure(int error);

// Connects a TCP socket to the address, trying each address the host has in
// turn, within timeoutMs in all. Returns the socket (non-blocking, close-on-
// exec, TCP_NODELAY), or -1 with the reason in *failure. A cancelFd that is
// or becomes readable ends the attempt at once (ECANCELED); only the name
// lookup, which the resolver bounds, is not cut short.
int ConnectTcp(const RemoteAddress &address, int timeoutMs, ConnectFailure *failure, int cancelFd = -1);

// Why, in a line for the failure boxes: "无法连接 HOST:PORT：" and the
// system's reason, or what the server did not do and what to check.
QString ConnectFailureText(const RemoteAddress &address, const ConnectFailure &failure);

} // namespace platform
