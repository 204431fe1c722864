// Modem lines for pseudo-terminals, which have none: preloaded into a test,
// this library answers the modem-line and break calls on the ptys the test
// has named (fake_modem_add) as a serial port's driver would, and lets the
// test play the device: set the input lines, read DTR, RTS and the breaks,
// and give its clock a top rate. Every other call goes to the system.
#include "FakeModemRate.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

struct Device {
    dev_t rdev = 0;
    int lines = TIOCM_DTR | TIOCM_RTS; // as a driver leaves them at open
    // Changes of CTS, DSR, DCD and RI: what TIOCMIWAIT waits for.
    unsigned changes[4] = {};
    bool inBreak = false;
    int breaks = 0; // ended
    long long breakStart = 0, breakEnd = 0; // of the last, in ns
    std::vector<int> waiters; // eventfds of threads in TIOCMIWAIT
    bool refuseRtsCts = false; // a driver without hardware flow control
    unsigned topRate = 0; // the fastest rate its clock makes; 0: any
};

constexpr int kInputs[4] = {TIOCM_CTS, TIOCM_DSR, TIOCM_CD, TIOCM_RI};

std::mutex g_lock;
std::vector<Device> g_devices;

long long Now()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

Device *Find(dev_t rdev)
{
    for (Device &d : g_devices)
        if (d.rdev == rdev)
            return &d;
    return nullptr;
}

bool RdevOfFd(int fd, dev_t *rdev)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    *rdev = st.st_rdev;
    return true;
}

bool RdevOfPath(const char *path, dev_t *rdev)
{
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    *rdev = st.st_rdev;
    return true;
}

void WakeWaiters(Device &d)
{
    for (int fd : d.waiters)
        ::eventfd_write(fd, 1);
}

void SetBreak(Device &d, bool on)
{
    if (on && !d.inBreak) {
        d.breakStart = Now();
    } else if (!on && d.inBreak) {
        d.breakEnd = Now();
        ++d.breaks;
    }
    d.inBreak = on;
}

// Waits, as the kernel does, until one of the lines in mask has changed
// since the call began; a signal ends the wait with EINTR.
int WaitChange(dev_t rdev, int mask)
{
    const int fd = ::eventfd(0, EFD_CLOEXEC);
    if (fd < 0)
        return -1;
    unsigned before[4];
    {
        std::lock_guard guard(g_lock);
        Device *d = Find(rdev);
        if (!d) {
            ::close(fd);
            errno = EIO;
            return -1;
        }
        std::memcpy(before, d->changes, sizeof before);
        d->waiters.push_back(fd);
    }
    int result = 0;
    int error = 0;
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, -1) < 0) {
            result = -1;
            error = errno;
            break;
        }
        eventfd_t value;
        ::eventfd_read(fd, &value);
        std::lock_guard guard(g_lock);
        const Device *d = Find(rdev);
        if (!d) {
            result = -1;
            error = EIO;
            break;
        }
        bool changed = false;
        for (int i = 0; i < 4; ++i)
            changed = changed || ((mask & kInputs[i]) && d->changes[i] != before[i]);
        if (changed)
            break;
    }
    {
        std::lock_guard guard(g_lock);
        if (Device *d = Find(rdev))
            std::erase(d->waiters, fd);
    }
    ::close(fd);
    errno = error;
    return result;
}

using IoctlFn = int (*)(int, unsigned long, void *);
using SendBreakFn = int (*)(int, int);

// What `use` gives of the device at the slave path, under the lock; -1 for a
// pty without modem lines.
template <class Use>
int WithDevice(const char *path, Use use)
{
    dev_t rdev;
    std::lock_guard guard(g_lock);
    Device *d = RdevOfPath(path, &rdev) ? Find(rdev) : nullptr;
    return d ? use(*d) : -1;
}

IoctlFn RealIoctl()
{
    static const auto real = reinterpret_cast<IoctlFn>(::dlsym(RTLD_NEXT, "ioctl"));
    return real;
}

} // namespace

extern "C" {

// The test's side. Paths are the ptys' slave paths.

// Gives the pty modem lines (DTR and RTS up, the inputs down); 0 or -1.
__attribute__((visibility("default"))) int fake_modem_add(const char *path)
{
    dev_t rdev;
    if (!RdevOfPath(path, &rdev))
        return -1;
    std::lock_guard guard(g_lock);
    if (!Find(rdev)) {
        Device device;
        device.rdev = rdev;
        g_devices.push_back(device);
    }
    return 0;
}

// The pty has no modem lines again (pty numbers are reused).
// By the device number, which outlives the pty's path.
__attribute__((visibility("default"))) int fake_modem_remove(unsigned long long rdev)
{
    std::lock_guard guard(g_lock);
    for (auto it = g_devices.begin(); it != g_devices.end(); ++it) {
        if (it->rdev == rdev) {
            WakeWaiters(*it);
            g_devices.erase(it);
            break;
        }
    }
    return 0;
}

// All lines, as TIOCM_ bits; -1 for a pty without them.
__attribute__((visibility("default"))) int fake_modem_lines(const char *path)
{
    return WithDevice(path, [](const Device &d) { return d.lines; });
}

// The device sets its input lines (TIOCM_CTS, _DSR, _CD, _RI) to `inputs`.
__attribute__((visibility("default"))) int fake_modem_set_inputs(const char *path, int inputs)
{
    return WithDevice(path, [inputs](Device &d) {
        for (int i = 0; i < 4; ++i) {
            if ((d.lines & kInputs[i]) != (inputs & kInputs[i]))
                ++d.changes[i];
        }
        d.lines = (d.lines & ~(TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RI))
                  | (inputs & (TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RI));
        WakeWaiters(d);
        return 0;
    });
}

// Threads waiting in TIOCMIWAIT on the pty.
__attribute__((visibility("default"))) int fake_modem_waiters(const char *path)
{
    return WithDevice(path, [](const Device &d) { return int(d.waiters.size()); });
}

// Breaks ended so far, the last one's length in ns in *length; whether one is
// on now in *on.
__attribute__((visibility("default"))) int fake_modem_breaks(const char *path, long long *length, int *on)
{
    return WithDevice(path, [length, on](const Device &d) {
        *length = d.breakEnd - d.breakStart;
        *on = d.inBreak;
        return d.breaks;
    });
}

// From now on the pty drops CRTSCTS from the settings it is given, as a
// driver without hardware flow control does.
__attribute__((visibility("default"))) int fake_modem_refuse_rtscts(const char *path, int refuse)
{
    return WithDevice(path, [refuse](Device &d) {
        d.refuseRtsCts = refuse != 0;
        return 0;
    });
}

// From now on the pty's clock makes no rate above `top` (0: any): the
// driver keeps the nearest it can, and reports that rate back.
__attribute__((visibility("default"))) int fake_modem_top_rate(const char *path, unsigned top)
{
    return WithDevice(path, [top](Device &d) {
        d.topRate = top;
        return 0;
    });
}

// The program's side.

int tcsetattr(int fd, int actions, const struct termios *tio) noexcept
{
    using SetFn = int (*)(int, int, const struct termios *);
    static const auto real = reinterpret_cast<SetFn>(::dlsym(RTLD_NEXT, "tcsetattr"));
    dev_t rdev;
    bool refuse = false;
    {
        std::lock_guard guard(g_lock);
        const Device *d = RdevOfFd(fd, &rdev) ? Find(rdev) : nullptr;
        refuse = d && d->refuseRtsCts;
    }
    if (!refuse || !tio)
        return real(fd, actions, tio);
    struct termios kept = *tio;
    kept.c_cflag &= ~CRTSCTS;
    return real(fd, actions, &kept);
}

int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);

    if (fake_modem_rate::IsGetTermios2(request)) {
        if (RealIoctl()(fd, request, arg) != 0)
            return -1;
        dev_t rdev;
        std::lock_guard guard(g_lock);
        const Device *d = RdevOfFd(fd, &rdev) ? Find(rdev) : nullptr;
        if (d && d->topRate != 0)
            fake_modem_rate::CapRate(arg, d->topRate);
        return 0;
    }
    switch (request) {
    case TIOCMGET: case TIOCMSET: case TIOCMBIS: case TIOCMBIC: case TIOCMIWAIT:
    case TIOCSBRK: case TIOCCBRK: case TCSBRK: case TCSBRKP:
        break;
    default:
        return RealIoctl()(fd, request, arg);
    }
    dev_t rdev;
    bool ours = false;
    {
        std::lock_guard guard(g_lock);
        ours = RdevOfFd(fd, &rdev) && Find(rdev);
    }
    if (!ours)
        return RealIoctl()(fd, request, arg);
    if (request == TIOCMIWAIT)
        return WaitChange(rdev, int(reinterpret_cast<unsigned long>(arg)));
    if (request == TCSBRK || request == TCSBRKP) {
        // The kernel's own timed break: 250 ms (TCSBRK 0), else arg tenths.
        const long ms = request == TCSBRK ? (arg ? 0 : 250) : (arg ? long(reinterpret_cast<unsigned long>(arg)) * 100 : 250);
        if (ms == 0)
            return 0;
        {
            std::lock_guard guard(g_lock);
            if (Device *d = Find(rdev))
                SetBreak(*d, true);
        }
        const timespec ts{ms / 1000, (ms % 1000) * 1000000};
        ::nanosleep(&ts, nullptr);
        std::lock_guard guard(g_lock);
        if (Device *d = Find(rdev))
            SetBreak(*d, false);
        return 0;
    }
    std::lock_guard guard(g_lock);
    Device *found = Find(rdev);
    if (!found) {
        errno = ENOTTY;
        return -1;
    }
    Device &d = *found;
    const int outputs = TIOCM_DTR | TIOCM_RTS;
    switch (request) {
    case TIOCMGET:
        *static_cast<int *>(arg) = d.lines;
        return 0;
    case TIOCMSET:
        d.lines = (d.lines & ~outputs) | (*static_cast<int *>(arg) & outputs);
        return 0;
    case TIOCMBIS:
        d.lines |= *static_cast<int *>(arg) & outputs;
        return 0;
    case TIOCMBIC:
        d.lines &= ~(*static_cast<int *>(arg) & outputs);
        return 0;
    case TIOCSBRK:
        SetBreak(d, true);
        return 0;
    case TIOCCBRK:
        SetBreak(d, false);
        return 0;
    }
    errno = EINVAL;
    return -1;
}

// glibc's tcsendbreak calls the kernel directly, past ioctl above.
int tcsendbreak(int fd, int duration) noexcept
{
    dev_t rdev;
    bool ours = false;
    {
        std::lock_guard guard(g_lock);
        ours = RdevOfFd(fd, &rdev) && Find(rdev);
    }
    if (!ours) {
        static const auto real = reinterpret_cast<SendBreakFn>(::dlsym(RTLD_NEXT, "tcsendbreak"));
        return real(fd, duration);
    }
    return ioctl(fd, duration <= 0 ? TCSBRK : TCSBRKP, duration <= 0 ? 0UL : (unsigned long)(duration + 99) / 100);
}

} // extern "C"
