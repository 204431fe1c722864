#pragma once
#include "ModemLines.h"
#include "PortSettings.h"
#include "RemoteConnect.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class RemoteDevice;

// All in milliseconds, as the program has always kept them.
struct CommTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

// One open serial device. Every call returns 0 or an error number and leaves
// the device as it was on failure. Thread-safe as far as the kernel is; the
// engine serialises calls that must not interleave.
class SerialDevice {
public:
    // Opens a tty exclusively and puts it in raw mode at once, so that no
    // byte is echoed or translated even if no setting is ever applied.
    // Refused with EBUSY while another program has it: open (as /proc shows),
    // locked with flock or TIOCEXCL, or named by a live UUCP lock file; with
    // ENOTTY when the path is no tty. Null on failure, the error in *error.
    // A path that is a remote address (rfc2217:// or tcp://) connects to
    // that port server instead: EINVAL for an address that is not valid,
    // EHOSTUNREACH when no connection was made, the reason in *failure; a
    // cancelFd that is or becomes readable ends the attempt (ECANCELED) and
    // every later wait for the server until SetCancelFd.
    static std::unique_ptr<SerialDevice> Open(const std::string &path, int *error,
                                              ConnectFailure *failure = nullptr, int cancelFd = -1);
    ~SerialDevice();
    SerialDevice(const SerialDevice &) = delete;
    SerialDevice &operator=(const SerialDevice &) = delete;

    int fd() const { return m_fd; }
    const std::string &path() const { return m_path; }
    // The port server behind this device, or null for a local tty.
    const RemoteDevice *remote() const { return m_remote.get(); }
    // Data that came and waits here, which the descriptor's readability
    // does not announce: read it without waiting.
    bool HasPending() const;
    // How many times the far side has reported its input lines; a change
    // means GetModemLines has news.
    std::uint32_t ModemReportCount() const;
    // A port server's: the event that cuts short its waits for the server
    // (-1: none). A local tty never waits.
    void SetCancelFd(int fd);

    // Kept for the engine, which bounds its writes by them.
    int SetTimeouts(const CommTimeouts &timeouts);
    const CommTimeouts &Timeouts() const { return m_timeouts; }
    // The comm event mask is the engine's business; kept here for GetMask().
    int SetMask(std::uint32_t mask);
    std::uint32_t Mask() const { return m_mask; }
    // The line settings as the driver has them, baud rate exact.
    int GetState(Dcb *dcb) const;
    // Applies raw mode and the Dcb's line settings and flow control, then
    // raises or lowers DTR and RTS as it says where the device has modem
    // lines. A rate without a Bxxx goes through termios2. EINVAL when the
    // driver would not take the flow control.
    int SetState(const Dcb &dcb);
    // Changes the flow control alone, read back: EINVAL when the driver
    // would not take it (the settings are then put back).
    int SetFlowControl(FlowControl flow);

    // The modem lines (ModemLine bits) as they are now. An error for which
    // NoModemLines() holds: the device has none.
    int GetModemLines(unsigned *lines) const;
    // Raises (up) or lowers the output lines among `lines` (kLineDtr, kLineRts).
    int SetModemLines(unsigned lines, bool up);
    // Starts (on) or ends a break on the line.
    int SetBreak(bool on);
    // Blocks until one of the input lines among `lines` changes: 0 then,
    // EINTR when the thread was interrupted (InterruptThread), an error for
    // which NoModemLines() holds when the driver cannot wait for them.
    int WaitModemChange(unsigned lines) const;
    // Discards both queues.
    int Purge();
    // Discards the input queue only.
    int PurgeInput();
    // Bytes waiting to be read.
    int InQueue(std::size_t *count) const;
    // Reads what is waiting, up to capacity; *got is 0 when nothing is (EAGAIN).
    int Read(void *buffer, std::size_t capacity, std::size_t *got);
    // Writes what fits now without waiting; *written is 0 when the output
    // queue is full.
    int WriteSome(const void *data, std::size_t length, std::size_t *written);

private:
    SerialDevice(int fd, std::string path);
    SerialDevice(std::unique_ptr<RemoteDevice> remote, std::string path);
    int m_fd;
    std::string m_path;
    std::unique_ptr<RemoteDevice> m_remote;
    unsigned m_outputLines = kLineDtr | kLineRts; // a remote port's DTR and RTS, as last set
    CommTimeouts m_timeouts;
    std::uint32_t m_mask = 0;
};

} // namespace platform
