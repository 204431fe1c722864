#pragma once
// A profile: the settings of one group of vorlan.conf, named as the command
// line names its options. A profile is turned into command-line arguments,
// so that the command line's parser checks its names and values as it
// checks its own, and its arguments come before the real ones, which win.
#include "IniText.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace profiles {

// The group every start takes, under the one chosen with --profile.
inline const QString kDefaultGroup = QStringLiteral("default");

// The keys a profile may hold: the command line's option of the same name.
// A flag there (--timestamps) is true or false here; an option with a value
// takes the command line's values.
struct ProfileKey {
    QLatin1String name;
    bool flag;
};
inline constexpr ProfileKey kProfileKeys[] = {
    {QLatin1String("port"), false},        {QLatin1String("baud"), false},       {QLatin1String("parity"), false},
    {QLatin1String("data-bits"), false},   {QLatin1String("stop-bits"), false},  {QLatin1String("flow"), false},
    {QLatin1String("line-end"), false},    {QLatin1String("hex-display"), false}, {QLatin1String("hex-send"), false},
    {QLatin1String("auto-clear"), false},  {QLatin1String("timestamps"), true},  {QLatin1String("log"), false},
    {QLatin1String("period"), false},      {QLatin1String("on-top"), true},      {QLatin1String("lower-dtr"), true},
    {QLatin1String("lower-rts"), true},
};

// The names of the keys, as a refusal lists them: "port, baud, ...".
QString KeyNames();

// One key of a profile with the line it is on and the arguments it stands
// for: {"--baud=9600"}, {"--timestamps"}, or none for a flag that is false.
struct ProfileSetting {
    QString key;
    int line = 0;
    QStringList arguments;
};

struct ProfileProblem {
    int line = 0;
    QString what; // what is wrong and what is allowed
};

struct ProfileRead {
    // [default]'s settings, then those of the chosen group, in the order of
    // the text: a later one of a key wins.
    std::vector<ProfileSetting> settings;
    // The lines that are not INI, keys outside any group, unknown keys and
    // flags that are neither true nor false; in line order.
    std::vector<ProfileProblem> problems;
};

// The settings of [default] with those of [group] after them (`group`
// empty: [default]'s alone).
ProfileRead ReadProfile(const IniDocument &document, const QString &group);

// The last setting of each key, in the keys' order, as arguments.
QStringList ProfileArguments(const std::vector<ProfileSetting> &settings);

// A flag's value as a profile holds it.
inline QString BoolValue(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace profiles
