// The kernel's <asm/termbits.h> redefines struct termios and clashes with the
// C library's <termios.h>, so the termios2 calls live alone in this file.
#include "platform/Termios2.h"

#include <cerrno>

#ifdef VORLAN_HAVE_TCGETS2
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace platform {

#ifdef VORLAN_HAVE_TCGETS2
int SetCustomBaud(int fd, std::uint32_t baud)
{
    struct termios2 tio;
    if (::ioctl(fd, TCGETS2, &tio) < 0)
        return errno;
    tio.c_cflag &= ~CBAUD;
    tio.c_cflag |= BOTHER;
    tio.c_cflag &= ~(CBAUD << IBSHIFT);
    tio.c_cflag |= BOTHER << IBSHIFT;
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    if (::ioctl(fd, TCSETS2, &tio) < 0)
        return errno;
    return 0;
}

int GetExactBaud(int fd, std::uint32_t *baud)
{
    struct termios2 tio;
    if (::ioctl(fd, TCGETS2, &tio) < 0)
        return errno;
    *baud = tio.c_ospeed;
    return 0;
}
#else
int SetCustomBaud(int, std::uint32_t)
{
    return ENOTSUP;
}

int GetExactBaud(int, std::uint32_t *)
{
    return ENOTSUP;
}
#endif

bool BaudKept(std::uint32_t asked, std::uint32_t got)
{
    const std::uint64_t apart = asked > got ? asked - got : got - asked;
    return apart * 100 <= std::uint64_t(asked) * 3;
}

} // namespace platform
