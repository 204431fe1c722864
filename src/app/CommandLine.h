#pragma once
#include <QString>
#include <QStringList>

namespace app {

// What the command line asks for. The program takes no arguments but --help
// and --version; both answer without a display.
struct CommandLine {
    bool start = true;  // no arguments: start the window
    int exitCode = 0;   // otherwise end with this status: 0 help/version, 2 refused
    QString out;        // what to print on standard output (help, version)
    QString err;        // what to print on standard error (one line)
};

// Reads `arguments` (the program's path first). Any argument but -h/--help
// and -v/--version is refused with one line and status 2.
CommandLine ParseCommandLine(const QStringList &arguments);

} // namespace app
