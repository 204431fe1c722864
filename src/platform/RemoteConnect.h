#pragma once
#include "RemoteAddress.h"

#include <QString>

namespace platform {

// How long a connection may take to be made, the name lookup included.
inline constexpr int kConnectTimeoutMs = 5000;

// Why a connection was not made.
struct ConnectFailure {
    enum class Reason { None, NameNotFound, TimedOut, System };
    Reason reason = Reason::None;
    int error = 0; // NameNotFound: the resolver's code (EAI_*); System: errno
};

// Connects a TCP socket to the address, trying each address the host has in
// turn, within timeoutMs in all. Returns the socket (non-blocking, close-on-
// exec, TCP_NODELAY), or -1 with the reason in *failure. A cancelFd that is
// or becomes readable ends the attempt at once (ECANCELED); only the name
// lookup, which the resolver bounds, is not cut short.
int ConnectTcp(const RemoteAddress &address, int timeoutMs, ConnectFailure *failure, int cancelFd = -1);

// "无法连接 HOST:PORT：" and the system's reason, for the failure boxes.
QString ConnectFailureText(const RemoteAddress &address, const ConnectFailure &failure);

} // namespace platform
