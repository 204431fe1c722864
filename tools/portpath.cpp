// Prints the device that COMn stands for (n from the command line, 1 if none
// given) and exits 0; exits 1 when there is none.
#include "platform/PortNames.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const int port = argc > 1 ? std::atoi(argv[1]) : 1;
    if (port < 1 || port > static_cast<int>(platform::kPortCount)) {
        std::fprintf(stderr, "usage: %s [1-%u]\n", argv[0], platform::kPortCount);
        return 2;
    }
    const std::string path = platform::ResolvePortPath(static_cast<unsigned>(port));
    if (path.empty())
        return 1;
    std::printf("%s\n", path.c_str());
    return 0;
}
