#pragma once
#include "platform/DeviceHolders.h"
#include "platform/remote/RemoteConnect.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// What stands behind a device path, for telling the user which COMn is which.
struct DeviceInfo {
    std::string path;     // the path as COMn names it; empty: no device
    std::string realPath; // the device node it leads to
    std::string byId;     // its stable name under /dev/serial/by-id, if any
    // For a USB adapter, as the device reports them (each may be empty).
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::string vendorId;  // USB ids, four hex digits each, as udev rules match them
    std::string productId;
    bool present = false;
};

// Looks the device up in sysTtyRoot (/sys/class/tty) and byIdDir
// (/dev/serial/by-id); a missing path gives present == false.
DeviceInfo DescribeDevice(const std::string &path, const std::filesystem::path &sysTtyRoot = "/sys/class/tty",
                          const std::filesystem::path &byIdDir = "/dev/serial/by-id");

// Why a device would not open, from the error its open gave.
// A remote address that is no valid address is BadAddress; one that was not
// reached is NoConnection, with why in `connect`.
enum class OpenProblem { None, NoDevice, NoPermission, InUse, NotSerial, BadAddress, NoConnection, Other };

struct OpenFailure {
    OpenProblem problem = OpenProblem::None;
    int error = 0;
    std::string path;
    std::string group;                   // NoPermission: the group that owns the device
    bool groupMayOpen = false;           // NoPermission: that group may read and write it, and is not root's
    std::optional<DeviceHolder> holder;  // InUse: who has it, where that can be seen
    std::optional<RemoteAddress> address; // NoConnection: where
    ConnectFailure connect;               // NoConnection: why
};

OpenFailure DescribeOpenFailure(const std::string &path, int error);

} // namespace platform
