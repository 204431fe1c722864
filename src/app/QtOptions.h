#pragma once
#include <QStringList>

namespace app {

// The command line split into Qt's own options, which QApplication takes
// (-platform NAME, -style NAME or -style=NAME, -reverse, -qwindowgeometry
// GEOMETRY, ..., also written with two dashes), and the program's.
struct QtOptionSplit {
    QStringList ours;             // the program's path first, then the rest
    bool windowSystemChosen = false; // -platform or -display names where the window goes
};

// Qt's options stay where they are for QApplication; the program's parser
// gets the rest. After "--" every argument is the program's.
QtOptionSplit SplitQtOptions(const QStringList &arguments);

} // namespace app
