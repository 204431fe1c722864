#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// Notifications of the port engine to its owner, with the values the program
// has always used (private window messages counted from WM_USER).
inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::uint32_t WM_PORT_BREAK = WM_USER + 1;
inline constexpr std::uint32_t WM_PORT_CTS = WM_USER + 2;
inline constexpr std::uint32_t WM_PORT_LINE_ERROR = WM_USER + 4;
inline constexpr std::uint32_t WM_PORT_RING = WM_USER + 5;
inline constexpr std::uint32_t WM_PORT_RECEIVED = WM_USER + 7;
inline constexpr std::uint32_t WM_PORT_FLAG_CHAR = WM_USER + 8;
inline constexpr std::uint32_t WM_PORT_SENT = WM_USER + 9;
// Ours: how far a long write has come (wParam: bytes written of it so far),
// at most about 30 times a second while the write goes on, and once more
// just before its WM_PORT_SENT when it was reported before or ended short.
inline constexpr std::uint32_t WM_PORT_PROGRESS = WM_USER + 10;
// Ours: the device went away, and the monitor thread has closed the port
// (after its box). Not sent when the owner stopped the thread meanwhile.
inline constexpr std::uint32_t WM_PORT_CLOSED = WM_USER + 11;

// Ours: the modem lines of the open port have changed (wParam: the lines
// as they are now, platform::ModemLine bits). Sent once when the port is
// monitored and after each change; changes that come faster than the owner
// takes them arrive as the latest lines.
inline constexpr std::uint32_t WM_PORT_MODEM_LINES = WM_USER + 12;

// Ours: a port server's port that CSerialPort::BeginInitialise began to
// open has been opened and set up (wParam 1) or could not be (wParam 0;
// GetOpenFailure says why).
inline constexpr std::uint32_t WM_PORT_OPENED = WM_USER + 13;

// Comm event mask bits.
inline constexpr std::uint32_t EV_RXCHAR = 0x0001;
inline constexpr std::uint32_t EV_RXFLAG = 0x0002;
inline constexpr std::uint32_t EV_CTS = 0x0008;
inline constexpr std::uint32_t EV_BREAK = 0x0040;
inline constexpr std::uint32_t EV_ERR = 0x0080;
inline constexpr std::uint32_t EV_RING = 0x0100;

// When the monitor thread read received bytes: those before `end` (and from
// the previous entry's end on) at `msecs`, milliseconds since the epoch.
struct ReadTime {
    std::size_t end = 0;
    std::int64_t msecs = 0;
};

// One blocking hand-off from the monitor thread: one WM_PORT_RECEIVED for each
// byte of `received`, in arrival order, then each of `messages`; all carry
// lParam `port`, and wParam 0 except the received byte and the progress.
struct PortNotification {
    unsigned port = 0;
    std::span<const std::uint8_t> received;
    std::span<const std::uint32_t> messages;
    std::uint64_t written = 0; // WM_PORT_PROGRESS's wParam
    unsigned modemLines = 0;   // WM_PORT_MODEM_LINES's wParam
    // When `received` was read, in order; its last entry ends at its size.
    std::span<const ReadTime> readTimes = {};
    bool opened = false; // WM_PORT_OPENED's wParam

    // The wParam that goes with one of `messages`.
    std::uintptr_t WParamOf(std::uint32_t message) const
    {
        if (message == WM_PORT_PROGRESS)
            return static_cast<std::uintptr_t>(written);
        if (message == WM_PORT_MODEM_LINES)
            return modemLines;
        if (message == WM_PORT_OPENED)
            return opened ? 1 : 0;
        return 0;
    }
};
