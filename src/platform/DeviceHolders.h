#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// A process that has a device in use.
struct DeviceHolder {
    int pid = 0;
    std::string name; // its command name, as /proc shows it; may be empty
};

// Another process (not this one) that has the device open, as procRoot/*/fd
// shows it. Only processes this user may look into are seen. A process that
// also holds the master of a pseudo-terminal device is its other end (as
// socat's virtual serial pairs are) and does not count.
std::optional<DeviceHolder> FindOtherHolder(const std::string &devicePath,
                                            const std::filesystem::path &procRoot = "/proc");

// A live process, other than this one, named by the UUCP lock file that other
// serial programs write for the device (lockDir/LCK..NAME, NAME the device's
// base name). Stale files and missing folders count as no lock.
std::optional<DeviceHolder> FindLockFileHolder(const std::string &devicePath,
                                               const std::filesystem::path &lockDir = "/var/lock",
                                               const std::filesystem::path &procRoot = "/proc");

} // namespace platform
