#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The terminal offers ports COM1 to COM<kPortCount>.
inline constexpr unsigned kPortCount = 5;

// Serial devices present, in a stable order: USB adapters by id (sorted), then
// ttyACM* and ttyUSB* not seen yet, then on-board UARTs (ttyS*, ttyAMA*) with
// real hardware behind them. Kernel consoles are left out: opening one would
// take over the machine's console. The paths stand for /dev, /sys/class/tty
// and /proc/consoles.
std::vector<std::filesystem::path> ListSerialDevices(const std::filesystem::path &devRoot = "/dev",
                                                     const std::filesystem::path &sysTtyRoot = "/sys/class/tty",
                                                     const std::filesystem::path &consoles = "/proc/consoles");

// The device path of COMn: the path mapped to it for this run when there is
// one, else $VORLAN_COMn when set, else the n-th listed device. Empty when
// there is none.
std::string ResolvePortPath(unsigned portnr);

// Makes COMn stand for `path` for the rest of the run, over $VORLAN_COMn; an
// empty path takes the mapping back. A number out of range does nothing.
void MapPort(unsigned portnr, std::string path);

} // namespace platform
