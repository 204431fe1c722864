/*
 * Turns the INI entries of the default group and a chosen one into command-line arguments.
 * ReadProfile checks names and flag values against kProfileKeys and collects settings and problems
 * side by side, so one bad line does not stop the rest. ProfileArguments then picks the winner for
 * each key, relying on the order in which ReadProfile appended the settings.
 */
#include "Profile.h"

#include <algorithm>

namespace profiles {

namespace {

// Matches case-sensitively; null means an unknown key.
const ProfileKey *FindKey(const QString &name)
{
    for (const ProfileKey &key : kProfileKeys) {
        if (name == key.name)
            return &key;
    }
    return nullptr;
}

} // namespace

QString KeyNames()
{
    QStringList names;
    for (const ProfileKey &key : kProfileKeys)
        names << key.name;
    return names.join(QLatin1String(", "));
}

ProfileRead ReadProfile(const IniDocument &document, const QString &group)
{
    ProfileRead read;
    for (const IniProblem &problem : document.problems)
        read.problems.push_back({problem.line, problem.what});
    // QSettings' [General]: the keys before any header.
    for (const IniEntry &entry : document.Entries(QString()))
        read.problems.push_back({entry.line, QStringLiteral("'%1' outside any group; allowed: after [%2] or [NAME]")
                                                 .arg(entry.key, kDefaultGroup)});
    QStringList groups{kDefaultGroup};
    // Naming the default group itself must not read it twice, or its problems would be listed
    // twice.
    if (!group.isEmpty() && group != kDefaultGroup)
        groups << group;
    for (const QString &name : groups) {
        for (const IniEntry &entry : document.Entries(name)) {
            const ProfileKey *key = FindKey(entry.key);
            if (!key) {
                read.problems.push_back(
                    {entry.line, QStringLiteral("unknown key '%1'; allowed: %2").arg(entry.key, KeyNames())});
                continue;
            }
            ProfileSetting setting{entry.key, entry.line, {}};
            if (!key->flag) {
                // The value is not checked here. Both texts go in with one arg call, so a "%1"
                // inside the key is not replaced by the value.
                setting.arguments << QStringLiteral("--%1=%2").arg(entry.key, entry.value);
            } else if (entry.value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                setting.arguments << QStringLiteral("--") + entry.key;
            } else if (entry.value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0) {
                read.problems.push_back({entry.line, QStringLiteral("invalid value '%1' for %2; allowed: true, false")
                                                         .arg(entry.value, entry.key)});
                continue;
            }
            // A false flag is stored too, with no arguments, so that timestamps=false in the
            // chosen group beats timestamps=true in the default one.
            read.settings.push_back(setting);
        }
    }
    std::stable_sort(read.problems.begin(), read.problems.end(),
                     [](const ProfileProblem &a, const ProfileProblem &b) { return a.line < b.line; });
    return read;
}

QStringList ProfileArguments(const std::vector<ProfileSetting> &settings)
{
    QStringList arguments;
    for (const ProfileKey &key : kProfileKeys) {
        // Searches from the back: baud 9600 and then 115200 gives --baud=115200 alone.
        const auto last = std::find_if(settings.rbegin(), settings.rend(),
                                       [&](const ProfileSetting &setting) { return setting.key == key.name; });
        if (last != settings.rend())
            arguments << last->arguments;
    }
    return arguments;
}

} // namespace profiles
