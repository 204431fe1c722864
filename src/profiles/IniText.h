#pragma once
// The INI text QSettings writes, read line by line so that each group, key
// and mistake keeps its line number, and changed one group at a time with
// every other line (comments included) kept as it was. QSettings itself
// would drop the comments and the line numbers.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace profiles {

struct IniEntry {
    QString key;
    QString value;
    int line = 0; // from 1
};

// One [section] of the text; a group written in two sections is two of these.
// Keys before the first section are QSettings' [General]: a group named "".
struct IniSection {
    QString name;
    int line = 0; // of the header; 0 for the keys before any header
    std::vector<IniEntry> entries;
};

struct IniProblem {
    int line = 0;
    QString what;
};

struct IniDocument {
    std::vector<IniSection> sections;
    std::vector<IniProblem> problems; // lines that are none of the forms

    // The entries of every section named `name`, in the order of the text.
    std::vector<IniEntry> Entries(const QString &name) const;
    // The names of the groups with a header, each once, in the order of the text.
    QStringList GroupNames() const;
};

// Reads UTF-8 text as QSettings' INI format: [group] headers, key=value
// lines, comment lines starting with ';' or '#', blank lines. A value may be
// plain or "quoted" with QSettings' backslash escapes; an unquoted ';'
// starts a comment.
IniDocument ReadIni(const QByteArray &text);

// A group name or key as QSettings writes it ("my board" as my%20board).
QString EscapeIniKey(const QString &key);
// A value as QSettings writes a string: quoted when it must be.
QString EscapeIniValue(const QString &value);

// One key to set (a value) or to take out (none).
using IniChange = std::pair<QString, std::optional<QString>>;

// `text` with the keys of `group` set to the changes: a key there gets its
// new value in its own line (its other copies in the group taken out); a
// key that is not there is added after the group's last key; a group that is
// not there is added at the end. Every other line stays as it was, byte for byte.
QByteArray UpdateIniGroup(const QByteArray &text, const QString &group, const std::vector<IniChange> &changes);

} // namespace profiles
