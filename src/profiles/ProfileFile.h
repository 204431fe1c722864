#pragma once
// Where the profiles are kept, reading them and saving one group.
#include "IniText.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace profiles {

// $XDG_CONFIG_HOME/vorlan/vorlan.conf (~/.config by default).
QString ProfilePath();

// The file's bytes into *text: 0, or the error number (ENOENT when there is
// no file; EISDIR or EINVAL for something that is not a regular file, which
// is never waited on).
int ReadProfileFile(const QString &path, QByteArray *text);

// Sets the keys of `group` in the file, keeping every other line as it is:
// the new text is written beside the file and takes its place in one step,
// so that a failure leaves the file as it was. A link is followed, and the
// folder made when missing. 0, or the error number.
int SaveProfileGroup(const QString &path, const QString &group, const std::vector<IniChange> &changes);

} // namespace profiles
