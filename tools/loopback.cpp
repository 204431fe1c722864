// A serial "device" for trying Vorlan without hardware: a pseudo-terminal
// that sends back every byte it receives. Prints the path to open (the
// slave) on one line, then echoes until it is killed or its input closes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const char *data, ssize_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        data += n;
        length -= n;
    }
    return true;
}

} // namespace

int main()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) < 0 || ::unlockpt(master) < 0) {
        std::perror("vorlan-loopback: pseudo-terminal");
        return 1;
    }
    const char *path = ::ptsname(master);
    // Made raw once, so nothing is echoed twice, then let go: a program
    // refuses a device that another process has open.
    const int slave = path ? ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    termios tio{};
    if (slave < 0 || ::tcgetattr(slave, &tio) < 0) {
        std::perror("vorlan-loopback: slave");
        return 1;
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::close(slave);
    std::printf("%s\n", path);
    std::fflush(stdout);

    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[1].revents) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                return 0; // input closed: the one who started us is gone
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0 && !WriteAll(master, buffer, n))
                return 1;
            if (n > 0)
                continue;
        }
        if (fds[0].revents & POLLHUP) {
            // Nobody has the device open: look again in a while (or end
            // when our input closes).
            fds[1].revents = 0;
            ::poll(&fds[1], 1, 100);
        }
    }
}
