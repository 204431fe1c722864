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
    // Held open by us too, so the master never reads a hang-up while the
    // program closes and reopens its port; raw, so nothing is echoed twice.
    const int slave = path ? ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    termios tio{};
    if (slave < 0 || ::tcgetattr(slave, &tio) < 0) {
        std::perror("vorlan-loopback: slave");
        return 1;
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    std::printf("%s\n", path);
    std::fflush(stdout);

    pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    char buffer[4096];
    for (;;) {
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
        }
    }
}
