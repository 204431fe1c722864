#pragma once
#include "serial/PortMessages.h"

#include <QString>

class CSerialPort;

// What the engine reports to: the terminal window, or a test or benchmark.
class CPortOwner {
public:
    virtual ~CPortOwner() = default;
    // Runs on the owner's thread while the monitor thread waits for it to
    // return. Must not wait for the monitor thread.
    virtual void OnPortNotification(const PortNotification &notification) = 0;
    // Called on the monitor thread when a hand-off is waiting: arrange for
    // port.ServeNotifications() to run soon on the owner's thread (post it to
    // its event loop). Must not block.
    virtual void WakeOwner(CSerialPort &port) = 0;
    // A line shown beneath the engine's box when the device has gone away
    // with `error`: what the owner does about it. Called on the monitor
    // thread, so it returns a fixed text; empty for none.
    virtual QString DeviceGoneNote(int error) const
    {
        (void)error;
        return {};
    }
    // Called on the monitor thread once WM_PORT_CLOSED has been handled:
    // false when the owner took the loss for a failed attempt of its own to
    // reconnect (a connection that dropped at once), which needs no box.
    virtual bool WantsDeviceGoneBox() const { return true; }
    // The line beneath the engine's box for a failed call shown without one:
    // what failed and what to do, in the owner's words. Called on the
    // owner's thread; empty for none.
    virtual QString CommErrorNote(const char * /*function*/, int /*error*/) const { return {}; }
};
