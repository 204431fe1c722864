#include "QtOptions.h"

#include <QLatin1String>

#include <algorithm>
#include <array>

namespace app {

namespace {

// The options QGuiApplication, QApplication and the X11 platform take, as
// their documentation lists them, without the leading dash. These take the
// next argument as their value.
constexpr std::array<QLatin1String, 16> kWithValue{{
    QLatin1String("platform"), QLatin1String("platformpluginpath"), QLatin1String("platformtheme"),
    QLatin1String("plugin"), QLatin1String("qwindowgeometry"), QLatin1String("qwindowicon"),
    QLatin1String("qwindowtitle"), QLatin1String("session"), QLatin1String("style"),
    QLatin1String("stylesheet"), QLatin1String("display"), QLatin1String("geometry"),
    QLatin1String("title"), QLatin1String("icon"), QLatin1String("name"), QLatin1String("visual"),
}};
// These stand alone.
constexpr std::array<QLatin1String, 5> kFlags{{
    QLatin1String("reverse"), QLatin1String("widgetcount"), QLatin1String("nograb"), QLatin1String("dograb"),
    QLatin1String("sync"),
}};
// These carry their value after '=' in the same argument.
constexpr std::array<QLatin1String, 3> kWithAssignedValue{{
    QLatin1String("style"), QLatin1String("stylesheet"), QLatin1String("qmljsdebugger"),
}};

template <std::size_t N>
bool Among(const std::array<QLatin1String, N> &names, QStringView name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

QtOptionSplit SplitQtOptions(const QStringList &arguments)
{
    QtOptionSplit split;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (i == 0 || !argument.startsWith(QLatin1Char('-')) || argument.size() < 2) {
            split.ours << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            split.ours << arguments.mid(i);
            break;
        }
        // Qt reads "--style" as "-style".
        const QStringView name = QStringView(argument).mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype assign = name.indexOf(QLatin1Char('='));
        if (assign > 0 && Among(kWithAssignedValue, name.left(assign)))
            continue;
        if (Among(kFlags, name))
            continue;
        if (Among(kWithValue, name)) {
            if (name == QLatin1String("platform") || name == QLatin1String("display"))
                split.windowSystemChosen = true;
            ++i; // its value, which Qt takes whatever it looks like
            continue;
        }
        split.ours << argument;
    }
    return split;
}

} // namespace app
