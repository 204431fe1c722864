#pragma once
// Opening a port and applying its settings, step by step as the engine has
// always done it, on whatever thread is given the work: the owner's for a
// local tty, a thread of its own for a port server's port, whose steps wait
// on the network.
#include "platform/Device.h"
#include "platform/PortSettings.h"
#include "platform/PortTarget.h"
#include "platform/remote/RemoteConnect.h"

#include <cstdint>
#include <memory>
#include <string>

// What to open, and with what.
struct PortRequest {
    platform::PortTarget target; // what COMn resolved to
    std::string settings; // "baud=%d parity=%c data=%d stop=%d"
    std::uint32_t eventMask = 0;
    bool lowerDtr = false;
    bool lowerRts = false;
    platform::FlowControl flow = platform::FlowControl::None;
    // The settings a step that fails before they are read leaves in place.
    platform::Dcb dcb;
};

// How it went.
struct PortSetup {
    std::unique_ptr<platform::Device> device; // null: not open
    int openError = 0;                  // why not (0 when open)
    platform::ConnectFailure connect;   // a port server's port: why not
    platform::CommTimeouts timeouts;
    platform::Dcb dcb;                  // the settings as last read and built
    // A local tty's step that failed, with its error: the tty stays open, as
    // it always has. A port server's port whose settings could not be
    // applied is not open: the connection is closed and `connect` says why.
    const char *failedStep = nullptr;
    int stepError = 0;
};

// Opens the port and applies the settings. cancelFd, readable, ends a port
// server's connection attempt and its waits at once (ECANCELED).
PortSetup SetUpPort(const PortRequest &request, int cancelFd = -1);
