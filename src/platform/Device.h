#pragma once
// What the engine does with an open port, whatever stands behind it: a local
// tty (TtyDevice) or a port server's port (remote/RemoteDevice). OpenDevice
// opens the one a port's target names.
#include "platform/ModemLines.h"
#include "platform/PortSettings.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// All in milliseconds, as the program has always kept them.
struct CommTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

// One open port. Every call returns 0 or an error number and leaves the
// device as it was on failure. Not thread-safe beyond what the system
// gives: the engine serialises the calls that must not interleave.
class Device {
public:
    virtual ~Device() = default;
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    // What the engine waits on: readable when bytes or a hang-up have come
    // (see HasPending), writable when there is room for more.
    int fd() const { return m_fd; }

    // Whether the device's input lines, and the answers to its line and
    // break requests, come among the data it sends (a port server's): then
    // whoever reads the data takes them in, ModemReportCount tells of a
    // change, and no one waits for the lines apart. False for a tty, whose
    // driver is asked for its lines and waited on (WaitModemChange).
    virtual bool LinesInData() const = 0;
    // Data that came and waits here, which the descriptor's readability
    // does not announce: read it without waiting.
    virtual bool HasPending() const { return false; }
    // How many times the far side has reported its input lines; a change
    // means GetModemLines has news. Stays 0 where LinesInData() is false.
    virtual std::uint32_t ModemReportCount() const { return 0; }
    // The event that cuts short the device's waits for the far side (-1:
    // none). A device that never waits has nothing to cut short.
    virtual void SetCancelFd(int) {}

    // Kept for the engine, which bounds its writes by them.
    int SetTimeouts(const CommTimeouts &timeouts)
    {
        m_timeouts = timeouts;
        return 0;
    }
    const CommTimeouts &Timeouts() const { return m_timeouts; }
    // The comm event mask is the engine's business; kept here for GetMask().
    int SetMask(std::uint32_t mask)
    {
        m_mask = mask;
        return 0;
    }
    std::uint32_t Mask() const { return m_mask; }

    // The line settings as the device has them (a tty's baud rate exact).
    virtual int GetState(Dcb *dcb) const = 0;
    // Applies the Dcb's line settings and flow control, then raises or
    // lowers DTR and RTS as it says where the device has modem lines.
    // EINVAL when the device would not take a value.
    virtual int SetState(const Dcb &dcb) = 0;
    // Changes the flow control alone: EINVAL when the device would not take
    // it (the settings are then as they were).
    virtual int SetFlowControl(FlowControl flow) = 0;

    // The modem lines (ModemLine bits) as they are now. An error for which
    // NoModemLines() holds: the device has none.
    virtual int GetModemLines(unsigned *lines) const = 0;
    // Raises (up) or lowers the output lines among `lines` (kLineDtr, kLineRts).
    virtual int SetModemLines(unsigned lines, bool up) = 0;
    // Starts (on) or ends a break on the line.
    virtual int SetBreak(bool on) = 0;
    // Blocks until one of the input lines among `lines` changes: 0 then,
    // EINTR when the thread was interrupted (InterruptThread), an error for
    // which NoModemLines() holds when the device cannot wait for them.
    virtual int WaitModemChange(unsigned lines) const = 0;
    // Discards both queues.
    virtual int Purge() = 0;
    // Discards the input queue only.
    virtual int PurgeInput() = 0;
    // Bytes waiting to be read. EIO once the device has gone (hung up).
    virtual int InQueue(std::size_t *count) const = 0;
    // Reads what is waiting, up to capacity; *got is 0 when nothing is.
    // EIO once the device has gone.
    virtual int Read(void *buffer, std::size_t capacity, std::size_t *got) = 0;
    // Writes what fits now without waiting; *written is 0 when the output
    // queue is full.
    virtual int WriteSome(const void *data, std::size_t length, std::size_t *written) = 0;

protected:
    explicit Device(int fd) : m_fd(fd) {}

    const int m_fd; // the derived class closes it

private:
    CommTimeouts m_timeouts;
    std::uint32_t m_mask = 0;
};

} // namespace platform
