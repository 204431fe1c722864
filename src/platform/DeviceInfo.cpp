/*
 * Turns a device path into facts a user can recognise, and a failed open into a reason. The
 * description resolves links to the real node, looks for that node among the by-id links, then
 * climbs sysfs from it to the USB strings; what is not found stays empty. The failure side sorts
 * errno values into kinds and, for a refused or busy device, gathers who owns or holds it. Neither
 * side keeps state between calls.
 */
#include "platform/DeviceInfo.h"

#include <cerrno>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

// A file that is missing or cannot be read gives an empty string, not an error.
std::string ReadLine(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string GroupName(gid_t gid)
{
    group entry {};
    group *found = nullptr;
    std::vector<char> buffer(4096);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    // Reached when the lookup fails or the id has no entry (the call succeeds but found stays
    // null): gid 986 then comes out as "986".
    return std::to_string(gid);
}

} // namespace

DeviceInfo DescribeDevice(const std::string &path, const fs::path &sysTtyRoot, const fs::path &byIdDir)
{
    DeviceInfo info;
    info.path = path;
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec))
        return info;
    info.present = true;
    const fs::path real = fs::canonical(path, ec);
    info.realPath = ec ? path : real.string();

    for (const auto &entry : fs::directory_iterator(byIdDir, ec)) {
        std::error_code linkError;
        // A failed lookup gives an empty path, which would equal real if that had failed too, so
        // the error is checked as well.
        if (fs::canonical(entry.path(), linkError) == real && !linkError) {
            info.byId = entry.path().string();
            break;
        }
    }

    // A USB device is the first parent of the tty's device that has a
    // vendor id; its descriptor strings sit beside it.
    fs::path dir = fs::canonical(sysTtyRoot / real.filename() / "device", ec);
    // For /sys/devices/.../1-2/1-2:1.0/ttyUSB0 the vendor id turns up at depth 2, in 1-2. A tty
    // with no device link sets ec, so the loop never runs and the USB fields stay empty.
    for (int depth = 0; !ec && depth < 8 && !dir.empty() && dir != dir.root_path(); ++depth, dir = dir.parent_path()) {
        if (fs::exists(dir / "idVendor", ec)) {
            info.manufacturer = ReadLine(dir / "manufacturer");
            info.product = ReadLine(dir / "product");
            info.serial = ReadLine(dir / "serial");
            info.vendorId = ReadLine(dir / "idVendor");
            info.productId = ReadLine(dir / "idProduct");
            break;
        }
    }
    return info;
}

OpenFailure DescribeOpenFailure(const std::string &path, int error)
{
    OpenFailure failure;
    failure.error = error;
    failure.path = path;
    switch (error) {
    case 0:
        failure.problem = OpenProblem::None;
        break;
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        failure.problem = OpenProblem::NoDevice;
        break;
    case EACCES:
    case EPERM: {
        failure.problem = OpenProblem::NoPermission;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            failure.group = GroupName(st.st_gid);
            // Joining a group helps only if that group may open the device;
            // joining root's group would be no fix but a hole.
            failure.groupMayOpen = st.st_gid != 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        }
        break;
    }
    case EBUSY:
        failure.problem = OpenProblem::InUse;
        failure.holder = FindOtherHolder(path);
        if (!failure.holder)
            failure.holder = FindLockFileHolder(path);
        break;
    case ENOTTY:
    case EISDIR:
        failure.problem = OpenProblem::NotSerial;
        break;
    default:
        failure.problem = OpenProblem::Other;
        break;
    }
    // An empty path means no device is set, whatever the error was, even 0.
    if (path.empty())
        failure.problem = OpenProblem::NoDevice;
    return failure;
}

} // namespace platform
