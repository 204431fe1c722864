/*
 * Finds the machine's serial devices and gives a port number its path. The listing merges several
 * sources through one set of paths already taken, so a device reached twice keeps its first place,
 * and that place is its port number. A mapping made for the run and then the environment are asked
 * before the listing. No listing is kept between calls, so a number can change as adapters come
 * and go.
 */
#include "platform/PortNames.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace platform {

namespace {

// ttyUSB2 before ttyUSB10.
bool NaturalLess(const std::string &a, const std::string &b)
{
    const auto split = [](const std::string &s) {
        std::size_t i = s.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1])))
            --i;
        // "ttyUSB10" splits into ("ttyUSB", 10) and "ttyUSB2" into ("ttyUSB", 2), so 2 sorts
        // first; a name without digits at its end gets -1 and comes before number 0.
        const long n = i < s.size() ? std::strtol(s.c_str() + i, nullptr, 10) : -1;
        return std::make_pair(s.substr(0, i), n);
    };
    return split(a) < split(b);
}

std::vector<std::string> NamesWithPrefix(const fs::path &dir, std::string_view prefix)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a directory that cannot be opened gives no entries instead of an
    // exception.
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > prefix.size() && name.starts_with(prefix))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

// An on-board UART counts when a driver is bound to it and, for the 8250
// driver that registers placeholder ports, the port type is known (not 0).
bool HasHardware(const fs::path &sysTtyRoot, const std::string &name)
{
    std::error_code ec;
    const fs::path sys = sysTtyRoot / name;
    if (!fs::exists(sys / "device" / "driver", ec))
        return false;
    std::ifstream type(sys / "type");
    int value = -1;
    if (type >> value)
        return value != 0;
    // No type file, or no number in it: the bound driver alone decides.
    return true;
}

// The device names of the kernel's consoles: the first word of each line.
std::set<std::string> ConsoleNames(const fs::path &consoles)
{
    std::set<std::string> names;
    std::ifstream file(consoles);
    std::string name, rest;
    while (file >> name) {
        names.insert(name);
        std::getline(file, rest);
    }
    return names;
}

} // namespace

std::vector<fs::path> ListSerialDevices(const fs::path &devRoot, const fs::path &sysTtyRoot, const fs::path &consoles)
{
    std::vector<fs::path> result;
    std::set<fs::path> seen;
    std::error_code ec;
    // Counted as seen, so that no road leads to them.
    for (const std::string &name : ConsoleNames(consoles)) {
        seen.insert(devRoot / name);
        // Both spellings go in, since the USB steps below look up the resolved path and the
        // on-board step the plain one.
        seen.insert(fs::weakly_canonical(devRoot / name, ec));
    }

    std::vector<fs::path> byId;
    for (const auto &entry : fs::directory_iterator(devRoot / "serial" / "by-id", ec))
        byId.push_back(entry.path());
    std::sort(byId.begin(), byId.end());
    for (const auto &link : byId) {
        const fs::path target = fs::canonical(link, ec);
        // A dangling link is skipped, and a second link to the same device adds nothing.
        if (ec || !seen.insert(target).second)
            continue;
        result.push_back(target);
    }

    for (std::string_view prefix : {"ttyACM", "ttyUSB"}) {
        for (const auto &name : NamesWithPrefix(devRoot, prefix)) {
            const fs::path path = devRoot / name;
            const fs::path canonical = fs::weakly_canonical(path, ec);
            // An adapter taken by id is already in the set. With ttyUSB1 known by id and ttyUSB0
            // not, the list is ttyUSB1, ttyUSB0.
            if (seen.insert(ec ? path : canonical).second)
                result.push_back(path);
        }
    }

    for (std::string_view prefix : {"ttyS", "ttyAMA"}) {
        for (const auto &name : NamesWithPrefix(devRoot, prefix)) {
            if (HasHardware(sysTtyRoot, name) && seen.insert(devRoot / name).second)
                result.push_back(devRoot / name);
        }
    }
    return result;
}

namespace {

// The devices mapped for this run (the command line's), by port number - 1.
// Read by whichever thread opens a port.
std::mutex g_mappedLock;
std::array<std::string, kPortCount> g_mapped;

} // namespace

void MapPort(unsigned portnr, std::string path)
{
    if (portnr == 0 || portnr > kPortCount)
        return;
    std::lock_guard guard(g_mappedLock);
    g_mapped[portnr - 1] = std::move(path);
}

std::string ResolvePortPath(unsigned portnr)
{
    if (portnr > 0 && portnr <= kPortCount) {
        // The copy is made under the lock, which is released before the environment and the
        // directories are read.
        std::lock_guard guard(g_mappedLock);
        if (!g_mapped[portnr - 1].empty())
            return g_mapped[portnr - 1];
    }
    const std::string variable = "VORLAN_COM" + std::to_string(portnr);
    if (const char *mapped = std::getenv(variable.c_str()); mapped && *mapped)
        return mapped;
    const auto devices = ListSerialDevices();
    // Port 0 must end here, as 0 - 1 would wrap to a huge index.
    if (portnr == 0 || portnr > devices.size())
        return {};
    return devices[portnr - 1].string();
}

} // namespace platform
