#include "platform/TtyDevice.h"

#include "platform/DeviceHolders.h"
#include "platform/Termios2.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// A system call's result as this layer's error: errno when it failed (-1), else 0.
int ErrnoIfFailed(int result)
{
    return result < 0 ? errno : 0;
}

// The slave side of a Unix 98 pseudo-terminal (majors 136 to 143).
bool IsPseudoTerminal(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

// Our modem line bits and the kernel's TIOCM_ bits.
constexpr struct {
    unsigned line;
    int tiocm;
} kLineBits[] = {
    {kLineDtr, TIOCM_DTR}, {kLineRts, TIOCM_RTS}, {kLineCts, TIOCM_CTS},
    {kLineDsr, TIOCM_DSR}, {kLineDcd, TIOCM_CD},  {kLineRi, TIOCM_RI},
};

int ToTiocm(unsigned lines)
{
    int bits = 0;
    for (const auto &[line, tiocm] : kLineBits)
        if (lines & line)
            bits |= tiocm;
    return bits;
}

unsigned FromTiocm(int bits)
{
    unsigned lines = 0;
    for (const auto &[line, tiocm] : kLineBits)
        if (bits & tiocm)
            lines |= line;
    return lines;
}

// Raises or lowers one output line as the Dcb asks; a device without modem
// lines (a pseudo-terminal) has none to drive, which is no error.
int DriveLine(int fd, int tiocm, bool up)
{
    if (::ioctl(fd, up ? TIOCMBIS : TIOCMBIC, &tiocm) < 0 && !NoModemLines(errno))
        return errno;
    return 0;
}

} // namespace

std::unique_ptr<TtyDevice> TtyDevice::Open(const std::string &path, int *error)
{
    *error = 0;
    if (path.empty()) {
        *error = ENOENT;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    const auto fail = [&](int code) {
        *error = code;
        ::close(fd);
        return nullptr;
    };
    if (!::isatty(fd))
        return fail(ENOTTY);
    // TIOCEXCL keeps other users out (not root); the lock keeps out every
    // program that locks as well, root included.
    if (::ioctl(fd, TIOCEXCL) < 0)
        return fail(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0)
        return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    // Programs that neither lock nor set TIOCEXCL: two readers would split
    // the incoming bytes between them.
    if (FindOtherHolder(path) || FindLockFileHolder(path))
        return fail(EBUSY);
    // A fresh tty is cooked and echoes: make it raw before anything can fail.
    termios tio;
    if (::tcgetattr(fd, &tio) < 0)
        return fail(errno);
    MakeRaw(&tio);
    if (::tcsetattr(fd, TCSANOW, &tio) < 0)
        return fail(errno);
    return std::unique_ptr<TtyDevice>(new TtyDevice(fd));
}

TtyDevice::~TtyDevice()
{
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
}

int TtyDevice::GetState(Dcb *dcb) const
{
    termios tio;
    if (::tcgetattr(m_fd, &tio) < 0)
        return errno;
    Dcb result = *dcb;
    DcbFromTermios(tio, &result);
    std::uint32_t baud = 0;
    if (GetExactBaud(m_fd, &baud) == 0)
        result.BaudRate = baud;
    else
        result.BaudRate = BaudFromSpeed(::cfgetospeed(&tio));
    *dcb = result;
    return 0;
}

int TtyDevice::SetState(const Dcb &dcb)
{
    termios tio;
    if (!ComputeTermios(dcb, &tio))
        return EINVAL;
    const speed_t speed = StandardSpeed(dcb.BaudRate);
    if (speed != 0 && ::cfsetspeed(&tio, speed) < 0)
        return errno;
    // glibc reads the settings back and reports EINVAL when the driver kept
    // other parity or character size bits. A pseudo-terminal always keeps
    // CS8 without parity: a virtual line has none to set, and took the rest.
    if (::tcsetattr(m_fd, TCSANOW, &tio) < 0 && !(errno == EINVAL && IsPseudoTerminal(m_fd)))
        return errno;
    if (speed == 0) {
        if (const int error = SetCustomBaud(m_fd, dcb.BaudRate))
            return error == ENOTSUP ? EINVAL : error;
    }
    // A rate the device's clock cannot make is refused like any other value.
    if (std::uint32_t kept = 0; GetExactBaud(m_fd, &kept) == 0 && !BaudKept(dcb.BaudRate, kept))
        return EINVAL;
    // A driver without hardware flow control may drop CRTSCTS silently.
    termios applied;
    if (::tcgetattr(m_fd, &applied) < 0)
        return errno;
    if (FlowOf(applied) != dcb.Flow)
        return EINVAL;
    if (const int error = DriveLine(m_fd, TIOCM_DTR, dcb.fDtrControl == DTR_CONTROL_ENABLE))
        return error;
    return DriveLine(m_fd, TIOCM_RTS, dcb.fRtsControl == RTS_CONTROL_ENABLE);
}

int TtyDevice::SetFlowControl(FlowControl flow)
{
    termios before;
    if (::tcgetattr(m_fd, &before) < 0)
        return errno;
    termios tio = before;
    SetFlow(&tio, flow);
    if (::tcsetattr(m_fd, TCSANOW, &tio) < 0)
        return errno;
    termios applied;
    if (::tcgetattr(m_fd, &applied) < 0)
        return errno;
    if (FlowOf(applied) != flow) {
        ::tcsetattr(m_fd, TCSANOW, &before);
        return EINVAL;
    }
    return 0;
}

int TtyDevice::GetModemLines(unsigned *lines) const
{
    int bits = 0;
    if (::ioctl(m_fd, TIOCMGET, &bits) < 0)
        return errno;
    *lines = FromTiocm(bits);
    return 0;
}

int TtyDevice::SetModemLines(unsigned lines, bool up)
{
    const int bits = ToTiocm(lines & (kLineDtr | kLineRts));
    return ErrnoIfFailed(::ioctl(m_fd, up ? TIOCMBIS : TIOCMBIC, &bits));
}

int TtyDevice::SetBreak(bool on)
{
    return ErrnoIfFailed(::ioctl(m_fd, on ? TIOCSBRK : TIOCCBRK));
}

int TtyDevice::WaitModemChange(unsigned lines) const
{
    // The argument is the mask itself, not a pointer to it.
    return ErrnoIfFailed(::ioctl(m_fd, TIOCMIWAIT, static_cast<unsigned long>(ToTiocm(lines & kInputLines))));
}

int TtyDevice::Purge()
{
    return ErrnoIfFailed(::tcflush(m_fd, TCIOFLUSH));
}

int TtyDevice::PurgeInput()
{
    return ErrnoIfFailed(::tcflush(m_fd, TCIFLUSH));
}

int TtyDevice::InQueue(std::size_t *count) const
{
    int waiting = 0;
    if (::ioctl(m_fd, FIONREAD, &waiting) < 0)
        return errno;
    *count = waiting > 0 ? static_cast<std::size_t>(waiting) : 0;
    return 0;
}

int TtyDevice::Read(void *buffer, std::size_t capacity, std::size_t *got)
{
    *got = 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, capacity);
        if (n > 0) {
            *got = static_cast<std::size_t>(n);
            return 0;
        }
        if (n == 0)
            return EIO; // a tty reads 0 only once it has hung up
        if (errno == EINTR)
            continue;
        return errno == EAGAIN ? 0 : errno;
    }
}

int TtyDevice::WriteSome(const void *data, std::size_t length, std::size_t *written)
{
    *written = 0;
    for (;;) {
        const ssize_t n = ::write(m_fd, data, length);
        if (n >= 0) {
            *written = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno == EINTR)
            continue;
        return errno == EAGAIN ? 0 : errno;
    }
}

} // namespace platform
