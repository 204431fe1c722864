#pragma once
#include "CommandLine.h"

#include <QString>
#include <QStringList>

namespace app {

// The command line read over the profile file at `path`: [default]'s
// settings, then those of --profile's group, then the command line's, a
// later one winning. Without the file, or with --no-profile, this is
// ParseCommandLine. A --profile group the file does not have is refused as
// a bad option is. What is wrong in the file (a line that is not INI, an
// unknown key, a value outside its key's set) is left out, with one line each
// in `err` naming the file, the line and what is allowed; the file is only read.
CommandLine ParseWithProfile(const QStringList &arguments, const QString &path);

} // namespace app
