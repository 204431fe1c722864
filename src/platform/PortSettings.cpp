/*
 * Carries line settings between a settings text, a Dcb and a termios, without touching a port. The
 * text is parsed over an existing Dcb, ComputeTermios lays the Dcb's fields over the termios kept
 * inside it, and DcbFromTermios goes the other way. The parser and ComputeTermios work on a copy
 * and store it only when every value was accepted. The baud rate stays out of both termios
 * conversions and goes through the speed table.
 */
#include "platform/PortSettings.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <string>
#include <utility>

namespace platform {

namespace {

// The last row lets B0 read back as rate 0; StandardSpeed passes it over.
constexpr std::array<std::pair<std::uint32_t, speed_t>, 31> kSpeeds{{
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200},
    {300, B300}, {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400},
    {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
    {500000, B500000}, {576000, B576000}, {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000}, {0, B0},
}};

// The whole value must be the number: "8x" stops at the x and fails, though *out then already
// holds 8. A number too big for a long fails as well.
bool ParseNumber(std::string_view value, long *out)
{
    if (value.empty())
        return false;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), *out);
    return ec == std::errc() && end == value.data() + value.size();
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

int BuildCommDcb(std::string_view text, Dcb *dcb)
{
    Dcb result = *dcb;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ' || text[pos] == '\t') {
            ++pos;
            continue;
        }
        // The last token may have no blank after it; npos is then cut to the end of the text.
        const std::size_t end = std::min(text.find_first_of(" \t", pos), text.size());
        const std::string_view token = text.substr(pos, end - pos);
        pos = end;

        const std::size_t eq = token.find('=');
        // Blanks around the equals sign are not accepted: "baud = 9600" fails at the token "baud".
        if (eq == std::string_view::npos)
            return EINVAL;
        const std::string key = Lower(token.substr(0, eq));
        const std::string_view value = token.substr(eq + 1);
        long number = 0;
        if (key == "baud") {
            if (!ParseNumber(value, &number) || number <= 0 || number > 0x7fffffff)
                return EINVAL;
            result.BaudRate = static_cast<std::uint32_t>(number);
        } else if (key == "parity") {
            if (value.size() != 1)
                return EINVAL;
            const char p = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
            if (p != 'N' && p != 'O' && p != 'E')
                return EINVAL;
            result.Parity = p;
        } else if (key == "data") {
            if (!ParseNumber(value, &number) || number < 5 || number > 8)
                return EINVAL;
            result.ByteSize = static_cast<int>(number);
        } else if (key == "stop") {
            if (!ParseNumber(value, &number) || (number != 1 && number != 2))
                return EINVAL;
            result.StopBits = static_cast<int>(number);
        } else {
            return EINVAL;
        }
    }
    *dcb = result;
    return 0;
}

void MakeRaw(termios *tio)
{
    ::cfmakeraw(tio);
    tio->c_cflag |= CLOCAL | CREAD;
    // cfmakeraw leaves CRTSCTS and IXOFF alone, so flow control set by an earlier user of the port
    // would otherwise stay on.
    tio->c_cflag &= ~CRTSCTS;
    tio->c_iflag &= ~(IXON | IXOFF | IXANY);
    // One byte satisfies a read; with O_NONBLOCK an empty queue gives EAGAIN
    // instead of the 0 that would look like end of file.
    tio->c_cc[VMIN] = 1;
    tio->c_cc[VTIME] = 0;
}

bool SetParity(termios *tio, char parity)
{
    // Cleared first, or going from 'O' to 'E' would leave PARODD set and the line odd.
    tio->c_cflag &= ~(PARENB | PARODD);
    tio->c_iflag &= ~(INPCK | ISTRIP);
    switch (parity) {
    case 'N':
        return true;
    case 'E':
        tio->c_cflag |= PARENB;
        tio->c_iflag |= INPCK;
        return true;
    case 'O':
        tio->c_cflag |= PARENB | PARODD;
        tio->c_iflag |= INPCK;
        return true;
    default:
        return false;
    }
}

bool SetDataBits(termios *tio, int bits)
{
    tcflag_t size = 0;
    switch (bits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
    }
    // CSIZE is a field of two bits: CS6 put over CS7 without clearing would read as CS8.
    tio->c_cflag = (tio->c_cflag & ~CSIZE) | size;
    return true;
}

bool SetStopBits(termios *tio, int bits)
{
    if (bits != 1 && bits != 2)
        return false;
    if (bits == 2)
        tio->c_cflag |= CSTOPB;
    else
        tio->c_cflag &= ~CSTOPB;
    return true;
}

void SetFlow(termios *tio, FlowControl flow)
{
    tio->c_cflag &= ~CRTSCTS;
    tio->c_iflag &= ~(IXON | IXOFF | IXANY);
    if (flow == FlowControl::RtsCts)
        tio->c_cflag |= CRTSCTS;
    else if (flow == FlowControl::XonXoff)
        tio->c_iflag |= IXON | IXOFF;
}

FlowControl FlowOf(const termios &tio)
{
    if (tio.c_cflag & CRTSCTS)
        return FlowControl::RtsCts;
    // XON/XOFF in one direction alone is reported as None.
    if ((tio.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF))
        return FlowControl::XonXoff;
    return FlowControl::None;
}

// A rate such as 12345 gives 0, which is also B0, the hang-up speed, so a caller must test for 0
// before using the result.
speed_t StandardSpeed(std::uint32_t baud)
{
    for (const auto &[rate, speed] : kSpeeds)
        if (rate == baud && rate != 0)
            return speed;
    return 0;
}

std::uint32_t BaudFromSpeed(speed_t speed)
{
    for (const auto &[rate, s] : kSpeeds)
        if (s == speed)
            return rate;
    return 0;
}

bool ComputeTermios(const Dcb &dcb, termios *tio)
{
    termios result = dcb.tio;
    // Raw mode comes first because it sets eight bits without parity and clears flow control,
    // which would undo the steps after it.
    MakeRaw(&result);
    if (!SetParity(&result, dcb.Parity) || !SetDataBits(&result, dcb.ByteSize) || !SetStopBits(&result, dcb.StopBits))
        return false;
    SetFlow(&result, dcb.Flow);
    *tio = result;
    return true;
}

void DcbFromTermios(const termios &tio, Dcb *dcb)
{
    dcb->tio = tio;
    // PARODD counts only together with PARENB; alone it still means no parity.
    if (!(tio.c_cflag & PARENB))
        dcb->Parity = 'N';
    else
        dcb->Parity = (tio.c_cflag & PARODD) ? 'O' : 'E';
    switch (tio.c_cflag & CSIZE) {
    case CS5: dcb->ByteSize = 5; break;
    case CS6: dcb->ByteSize = 6; break;
    case CS7: dcb->ByteSize = 7; break;
    default: dcb->ByteSize = 8; break;
    }
    dcb->StopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    dcb->Flow = FlowOf(tio);
}

} // namespace platform
