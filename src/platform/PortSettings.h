#pragma once
#include <cstdint>
#include <string_view>
#include <termios.h>

namespace platform {

// How the line paces the bytes: not at all, by the RTS and CTS lines, or by
// the XON and XOFF characters in both directions.
enum class FlowControl { None, RtsCts, XonXoff };

// The engine's device control block: the line settings last read from the port
// or built from a settings text, and the termios they live in.
struct Dcb {
    std::uint32_t BaudRate = 0;
    char Parity = 'N';       // 'N', 'O' or 'E'
    int ByteSize = 8;        // 5 to 8
    int StopBits = 1;        // 1 or 2
    char EvtChar = 0;        // kept for the program; Linux has no event character
    int fRtsControl = 0;     // RTS_CONTROL_ENABLE raises RTS when the state is set, DISABLE lowers it
    int fDtrControl = 0;     // the same for DTR
    FlowControl Flow = FlowControl::None;
    termios tio{};           // everything else, as the driver last reported it
};

inline constexpr int RTS_CONTROL_DISABLE = 0;
inline constexpr int RTS_CONTROL_ENABLE = 1;
inline constexpr int DTR_CONTROL_DISABLE = 0;
inline constexpr int DTR_CONTROL_ENABLE = 1;

// Parses "baud=%d parity=%c data=%d stop=%d" (keys in any order and case, each
// optional) into *dcb. Returns 0, or EINVAL for an unknown key or a value the
// line cannot take; on failure *dcb is left as it was.
int BuildCommDcb(std::string_view text, Dcb *dcb);

// Helpers that only edit a termios value.
void MakeRaw(termios *tio);            // raw bytes, receiver on, no modem control, no flow control
bool SetParity(termios *tio, char parity);
bool SetDataBits(termios *tio, int bits);
bool SetStopBits(termios *tio, int bits);
void SetFlow(termios *tio, FlowControl flow);
FlowControl FlowOf(const termios &tio);
// The Bxxx constant for a standard rate, or 0 when there is none.
speed_t StandardSpeed(std::uint32_t baud);
std::uint32_t BaudFromSpeed(speed_t speed);

// The termios that applying *dcb sets: raw mode with its parity, data bits,
// stop bits and flow control, the rest of dcb.tio kept. False when a value is not one the
// line can take. The baud rate is applied apart (see StandardSpeed).
bool ComputeTermios(const Dcb &dcb, termios *tio);

// Reads the line settings of a termios into Dcb fields (baud rate apart).
void DcbFromTermios(const termios &tio, Dcb *dcb);

} // namespace platform
