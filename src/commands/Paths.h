#pragma once
// Where the program keeps what it remembers between runs, as the XDG base
// directories name the folders.
#include <QString>

namespace commands {

// $XDG_STATE_HOME/vorlan/history.json (~/.local/state by default).
QString HistoryPath();
// $XDG_CONFIG_HOME/vorlan/commands.json (~/.config by default).
QString CommandsPath();

// Renames a file that could not be read to PATH.damaged-TIME (with a
// number after TIME when that is taken), so that nothing in it is lost;
// the new name, or empty when it could not be renamed.
QString SetAside(const QString &path);

} // namespace commands
