#pragma once
#include "ui/StartOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace app {

// What the command line asks for. --help, --version and refusals answer
// without a display.
struct CommandLine {
    bool start = true;  // start the window, with `options`
    int exitCode = 0;   // otherwise end with this status: 0 help/version, 2 refused
    QString out;        // what to print on standard output (help, version)
    QString err;        // what to print on standard error (one line)
    StartOptions options;
    // Qt's -platform or -display says where the window goes: no display
    // variable is needed then.
    bool windowSystemChosen = false;
    // --profile NAME: the profile file's group to start with, over
    // [default]; --no-profile: the file is not read.
    std::optional<QString> profile;
    bool noProfile = false;
};

// Reads `arguments` (the program's path first), GNU style. Qt's own options
// are left for QApplication. An unknown option, a value outside an option's
// set or an argument that is no option is refused with one line naming it and
// what is allowed, and status 2.
CommandLine ParseCommandLine(const QStringList &arguments);

} // namespace app
