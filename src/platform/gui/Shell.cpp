/*
 * Opens links, finds the command line of a MIME type's default application, and starts programs
 * detached. ShellOpen leaves the choice of program to the desktop or to the installed opener. The
 * other route has three steps that the caller joins: DefaultHandlerCommand searches the XDG files
 * for an Exec line, SplitExecLine cuts it into arguments, and StartProgram runs them. The lookup
 * helpers return nullopt for a missing file or key, which lets each search move on to its next
 * candidate.
 */
#include "platform/gui/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <utility>

namespace platform {

namespace {

UrlOpener &Opener()
{
    static UrlOpener opener;
    return opener;
}

// The value of `key` in `[group]` of an XDG key file, with the general
// escapes (\s \n \t \r \\) undone; nothing when it is not there.
std::optional<QString> KeyFileValue(const QString &path, const QString &group, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The whole header must match, so any other group ends the search until a matching
            // header turns up again.
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#')))
            continue;
        // Splits at the first '=', so a value may contain more of them. The key must match
        // exactly: a localized "Name[de]" is not taken for "Name".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).trimmed() != key)
            continue;
        // Trimming comes before the escapes are undone, so a blank written as \s at either end of
        // the value survives.
        const QString raw = line.mid(eq + 1).trimmed();
        QString value;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // A backslash that ends the value has nothing to escape and is kept as it is.
            if (raw.at(i) != QLatin1Char('\\') || i + 1 == raw.size()) {
                value += raw.at(i);
                continue;
            }
            // Stepping over the escaped character keeps it from being read twice: the three
            // characters \\s give \s, not a backslash and a blank.
            const QChar next = raw.at(++i);
            switch (next.unicode()) {
            case 's': value += QLatin1Char(' '); break;
            case 'n': value += QLatin1Char('\n'); break;
            case 't': value += QLatin1Char('\t'); break;
            case 'r': value += QLatin1Char('\r'); break;
            case '\\': value += QLatin1Char('\\'); break;
            // An unknown escape keeps its backslash, so the quoting inside an Exec line, such as
            // \", is still there for SplitExecLine to undo.
            default: value += QLatin1Char('\\'); value += next; break;
            }
        }
        return value;
    }
    return std::nullopt;
}

// The desktop entry file of a desktop file id ("vendor-app.desktop" may also
// live as vendor/app.desktop).
std::optional<QString> DesktopEntryPath(const QString &id)
{
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QString candidate = dir + QLatin1Char('/') + id;
        if (QFileInfo::exists(candidate))
            return candidate;
        const qsizetype dash = id.indexOf(QLatin1Char('-'));
        // For "vendor-app.desktop" the dash is at 6, which gives "vendor/app.desktop". An id that
        // starts with a dash would leave the folder name empty, so it is not split.
        if (dash > 0) {
            candidate = dir + QLatin1Char('/') + id.left(dash) + QLatin1Char('/') + id.mid(dash + 1);
            if (QFileInfo::exists(candidate))
                return candidate;
        }
    }
    return std::nullopt;
}

// The Exec line of the first installed entry in a ';'-separated list of ids.
std::optional<QString> FirstExec(const QString &ids)
{
    for (const QString &id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // An id without an installed entry, or whose entry has no usable Exec line, is passed over
        // in favour of the next one in the list.
        if (const auto path = DesktopEntryPath(id.trimmed())) {
            if (auto exec = KeyFileValue(*path, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
                exec && !exec->trimmed().isEmpty())
                return exec;
        }
    }
    return std::nullopt;
}

} // namespace

int ShellOpen(const QString &target)
{
    // fromUserInput completes what a person would type: "example.com" becomes an http URL.
    const QUrl url = QUrl::fromUserInput(target);
    const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
    return opened ? SHELL_OK : SE_ERR_NOASSOC;
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    return std::exchange(Opener(), std::move(opener));
}

std::optional<QString> DefaultHandlerCommand(const QString &mimeType)
{
    // The mimeapps.list files, most specific first: per folder, those of the
    // current desktops before the common one; configuration before data.
    QStringList desktops;
    // The list files carry the desktop names in lower case. With "ubuntu:GNOME" each folder is
    // searched for ubuntu-mimeapps.list, then gnome-mimeapps.list, then mimeapps.list.
    for (const QString &desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << desktop.toLower();
    QStringList lists;
    const auto addLists = [&](const QStringList &dirs) {
        for (const QString &dir : dirs) {
            for (const QString &desktop : desktops)
                lists << dir + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
            lists << dir + QStringLiteral("/mimeapps.list");
        }
    };
    addLists(QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation));
    addLists(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation));
    for (const QString &list : lists) {
        if (const auto ids = KeyFileValue(list, QStringLiteral("Default Applications"), mimeType)) {
            // A list that names only applications that are not installed does not end the search;
            // the next, less specific list is tried.
            if (auto exec = FirstExec(*ids))
                return exec;
        }
    }
    // No default chosen: any application that says it opens the type.
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        if (const auto ids = KeyFileValue(dir + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"), mimeType)) {
            if (auto exec = FirstExec(*ids))
                return exec;
        }
    }
    return std::nullopt;
}

QStringList SplitExecLine(const QString &exec)
{
    // inArg is kept apart from current so that an empty pair of quotes still yields an argument.
    // The line foo "a b"c "" gives three: foo, then a bc, since a closing quote does not end the
    // argument, and an empty one. Field codes such as %u come out unchanged.
    QStringList args;
    QString current;
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                current += exec.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArg = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    // No blank follows the last argument, so it is added here; an unclosed quote simply runs to
    // the end of the line.
    if (inArg)
        args << current;
    return args;
}

int StartProgram(const QStringList &argv)
{
    if (argv.isEmpty())
        return SE_ERR_FNF;
    QString program = argv.front();
    // A name with a slash is taken as a path, relative to the working directory if not absolute; a
    // bare name is looked up in PATH.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        // The folder is tested before the file, since a missing folder also makes the file missing
        // and would otherwise be reported as SE_ERR_FNF.
        if (!info.dir().exists())
            return SE_ERR_PNF;
        if (!info.exists())
            return SE_ERR_FNF;
        // Folders often have the execute bit too, so isExecutable alone would let one through.
        if (!info.isFile() || !info.isExecutable())
            return SE_ERR_ACCESSDENIED;
    } else {
        program = QStandardPaths::findExecutable(program);
        if (program.isEmpty())
            return SE_ERR_FNF;
    }
    if (!QProcess::startDetached(program, argv.mid(1)))
        return ERROR_BAD_FORMAT;
    return SHELL_OK;
}

} // namespace platform
