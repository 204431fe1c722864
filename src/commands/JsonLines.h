#pragma once
// Where each value of a JSON text begins, by its path, so that an error
// found in the parsed values can name its line. The text must parse.
#include <QByteArray>
#include <QHash>
#include <QString>

namespace commands {

class JsonLines {
public:
    explicit JsonLines(const QByteArray &json);
    // The line (from 1) of the value at `path`: member names and array
    // indexes joined by '/', "" for the whole text; 1 when not found.
    int LineOf(const QString &path) const { return m_lines.value(path, 1); }
    // The line of the byte at `offset`.
    static int LineAt(const QByteArray &json, qsizetype offset);

private:
    const QByteArray &m_json;
    qsizetype m_at = 0;
    int m_line = 1;
    QHash<QString, int> m_lines;

    void Value(const QString &path);
    void Blanks();
    QString String();
};

} // namespace commands
