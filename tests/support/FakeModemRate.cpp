// The rate half of the modem-line fixture: the kernel's termios2 header
// clashes with the C library's <termios.h>, which FakeModem.cpp needs, so
// what touches struct termios2 lives alone here.
#include "FakeModemRate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

bool fake_modem_rate::IsGetTermios2(unsigned long request)
{
    return request == TCGETS2;
}

void fake_modem_rate::CapRate(void *termios2Arg, unsigned top)
{
    auto *tio = static_cast<struct termios2 *>(termios2Arg);
    if (tio->c_ospeed > top)
        tio->c_ospeed = top;
    if (tio->c_ispeed > top)
        tio->c_ispeed = top;
}
