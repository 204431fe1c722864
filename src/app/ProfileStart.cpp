#include "ProfileStart.h"

#include "platform/FileNames.h"
#include "platform/SystemError.h"
#include "profiles/Profile.h"
#include "profiles/ProfileFile.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace app {

namespace {

// "invalid value 'x' for --baud; allowed: ..." out of the command line's
// refusal, with the option named as the file names it.
QString Reason(const CommandLine &refused, const QString &program, const QString &key)
{
    QString why = refused.err.trimmed();
    const QString prefix = program + QStringLiteral(": ");
    if (why.startsWith(prefix))
        why.remove(0, prefix.size());
    const QLatin1String suffix(" (try --help)");
    if (why.endsWith(suffix))
        why.chop(suffix.size());
    return why.replace(QStringLiteral("--") + key, key);
}

} // namespace

CommandLine ParseWithProfile(const QStringList &arguments, const QString &path)
{
    CommandLine given = ParseCommandLine(arguments);
    if (!given.start || given.noProfile)
        return given;
    const QString program = arguments.isEmpty() ? QStringLiteral("Vorlan") : QFileInfo(arguments.first()).fileName();
    const QString shown = platform::DisplayName(path);
    const auto refuse = [&](const QString &why) {
        given.start = false;
        given.exitCode = 2;
        given.err = QStringLiteral("%1: %2 (try --help)\n").arg(program, why.simplified());
        return given;
    };

    QByteArray text;
    if (const int error = profiles::ReadProfileFile(path, &text)) {
        if (given.profile)
            return refuse(QStringLiteral("unknown profile '%1' for --profile: %2: %3")
                              .arg(*given.profile, shown, platform::SystemText(error)));
        // No file is the usual start; one that cannot be read is said.
        if (error != ENOENT)
            given.err = QStringLiteral("%1: %2: %3\n").arg(program, shown, platform::SystemText(error));
        return given;
    }
    const profiles::IniDocument document = profiles::ReadIni(text);
    if (given.profile && !document.GroupNames().contains(*given.profile)) {
        QStringList names = document.GroupNames();
        return refuse(QStringLiteral("unknown profile '%1' for --profile; allowed: %2")
                          .arg(*given.profile, names.isEmpty() ? QStringLiteral("none in ") + shown
                                                               : names.join(QLatin1String(", "))));
    }

    // Each setting is tried alone, so that a bad one is left out and the
    // others still count.
    profiles::ProfileRead read = profiles::ReadProfile(document, given.profile.value_or(QString()));
    std::vector<profiles::ProfileSetting> valid;
    for (const profiles::ProfileSetting &setting : read.settings) {
        const CommandLine alone = ParseCommandLine(QStringList{program} + setting.arguments);
        if (alone.start)
            valid.push_back(setting);
        else
            read.problems.push_back({setting.line, Reason(alone, program, setting.key)});
    }
    std::stable_sort(read.problems.begin(), read.problems.end(),
                     [](const profiles::ProfileProblem &a, const profiles::ProfileProblem &b) { return a.line < b.line; });
    QString warnings;
    for (const profiles::ProfileProblem &problem : read.problems)
        warnings += QStringLiteral("%1: %2:%3: %4\n").arg(program, shown).arg(problem.line).arg(problem.what.simplified());

    // The profile's arguments first: the command line's, given later, win.
    QStringList combined{arguments.value(0, program)};
    combined << profiles::ProfileArguments(valid) << arguments.mid(1);
    CommandLine result = ParseCommandLine(combined);
    if (!result.start) // cannot be: each part was taken alone
        result = given;
    result.err = warnings;
    return result;
}

} // namespace app
