#pragma once
// Part of the modem-line fixture (FakeModem.cpp): a device whose clock has a
// top rate, as the driver reports it back in struct termios2.
namespace fake_modem_rate {

// Whether an ioctl request reads the settings as struct termios2.
bool IsGetTermios2(unsigned long request);

// Lowers the reported rates of a struct termios2 to `top`, as a driver
// that sets the nearest rate its clock can make reports what it kept.
void CapRate(void *termios2Arg, unsigned top);

} // namespace fake_modem_rate
