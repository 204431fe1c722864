#include "platform/DeviceHolders.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string CommandName(const fs::path &procRoot, int pid)
{
    std::ifstream comm(procRoot / std::to_string(pid) / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool ParsePid(std::string_view text, int *pid)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return false;
    text.remove_prefix(first);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *pid);
    return ec == std::errc() && *pid > 0 && (end == text.data() + text.size() || *end == '\n' || *end == ' ');
}

// The index N of /dev/pts/N, for a pseudo-terminal's slave.
std::optional<unsigned> PtyIndex(dev_t device)
{
    // Slaves have majors 136 to 143, 256 minors each.
    const unsigned major = ::major(device);
    if (major < 136 || major > 143)
        return std::nullopt;
    return (major - 136) * 256 + ::minor(device);
}

// Whether the descriptor is a pseudo-terminal master (/dev/ptmx) for the slave
// with this index: its fdinfo names the slave as "tty-index".
bool IsMasterOf(const fs::path &processDir, const fs::path &fd, const struct stat &target, unsigned index)
{
    if (!S_ISCHR(target.st_mode) || ::major(target.st_rdev) != 5 || ::minor(target.st_rdev) != 2)
        return false;
    std::ifstream info(processDir / "fdinfo" / fd.filename());
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with("tty-index:")) {
            unsigned value = 0;
            std::string_view text(line);
            text.remove_prefix(text.find_first_not_of(" \t", 10));
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            return ec == std::errc() && value == index;
        }
    }
    return false;
}

bool ProcessAlive(int pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::optional<DeviceHolder> FindOtherHolder(const std::string &devicePath, const fs::path &procRoot)
{
    struct stat device {};
    if (::stat(devicePath.c_str(), &device) < 0 || !S_ISCHR(device.st_mode))
        return std::nullopt;
    const std::optional<unsigned> ptyIndex = PtyIndex(device.st_rdev);
    const int self = ::getpid();
    std::error_code ec;
    for (const auto &process : fs::directory_iterator(procRoot, ec)) {
        int pid = 0;
        const std::string name = process.path().filename().string();
        if (!ParsePid(name, &pid) || pid == self)
            continue;
        bool holdsDevice = false;
        bool holdsMaster = false;
        std::error_code fdError;
        for (const auto &fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            struct stat target {};
            // stat follows the fd's link to what it has open.
            if (::stat(fd.path().c_str(), &target) != 0)
                continue;
            if (S_ISCHR(target.st_mode) && target.st_rdev == device.st_rdev)
                holdsDevice = true;
            else if (ptyIndex && IsMasterOf(process.path(), fd.path(), target, *ptyIndex))
                holdsMaster = true;
        }
        // A program that owns the pseudo-terminal's master is the device's
        // other end (socat's virtual pair, a loopback), not a rival reader.
        if (holdsDevice && !holdsMaster)
            return DeviceHolder{pid, CommandName(procRoot, pid)};
    }
    return std::nullopt;
}

std::optional<DeviceHolder> FindLockFileHolder(const std::string &devicePath, const fs::path &lockDir,
                                               const fs::path &procRoot)
{
    std::error_code ec;
    if (!fs::is_directory(lockDir, ec))
        return std::nullopt;
    // The lock is named after the device's own name, also when it is opened
    // through a link such as /dev/serial/by-id/...
    fs::path names[2] = {fs::path(devicePath).filename(), fs::canonical(devicePath, ec).filename()};
    for (const fs::path &base : names) {
        if (base.empty())
            continue;
        std::ifstream file(lockDir / ("LCK.." + base.string()), std::ios::binary);
        if (!file)
            continue;
        std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        int pid = 0;
        if (!ParsePid(content, &pid)) {
            // The old binary form: the pid as a 4-byte integer.
            if (content.size() != sizeof(int))
                continue;
            std::memcpy(&pid, content.data(), sizeof(int));
            if (pid <= 0)
                continue;
        }
        if (pid != ::getpid() && ProcessAlive(pid))
            return DeviceHolder{pid, CommandName(procRoot, pid)};
    }
    return std::nullopt;
}

} // namespace platform
