/*
 * Walks the text once, in the constructor, and records the line on which each value begins. It
 * checks no syntax and relies on the text having parsed. Value starts at a value's first byte and
 * ends just past it, while its callers skip the blanks around it.
 */
#include "JsonLines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace commands {

JsonLines::JsonLines(const QByteArray &json) : m_json(json)
{
    Blanks();
    Value(QString());
}

int JsonLines::LineAt(const QByteArray &json, qsizetype offset)
{
    return int(json.left(offset).count('\n')) + 1;
}

void JsonLines::Blanks()
{
    while (m_at < m_json.size()) {
        const char c = m_json.at(m_at);
        if (c == '\n')
            ++m_line;
        else if (c != ' ' && c != '\t' && c != '\r')
            return;
        ++m_at;
    }
}

QString JsonLines::String()
{
    // At the opening quote; the name as the parser reads it.
    const qsizetype start = m_at++;
    // An escape is skipped as two bytes, so that \" does not end the string.
    while (m_at < m_json.size() && m_json.at(m_at) != '"')
        m_at += m_json.at(m_at) == '\\' ? 2 : 1;
    ++m_at;
    const QByteArray quoted = '[' + m_json.mid(start, m_at - start) + ']';
    return QJsonDocument::fromJson(quoted).array().at(0).toString();
}

void JsonLines::Value(const QString &path)
{
    if (m_at >= m_json.size())
        return;
    m_lines.insert(path, m_line);
    // {"commands": [{"name": "x"}]} records "", "commands", "commands/0" and "commands/0/name".
    const QString prefix = path.isEmpty() ? QString() : path + QLatin1Char('/');
    const char c = m_json.at(m_at);
    if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        ++m_at;
        Blanks();
        for (int index = 0; m_at < m_json.size() && m_json.at(m_at) != close; ++index) {
            QString key = QString::number(index);
            if (c == '{') {
                key = String();
                Blanks();
                ++m_at; // ':'
                Blanks();
            }
            Value(prefix + key);
            Blanks();
            if (m_at < m_json.size() && m_json.at(m_at) == ',') {
                ++m_at;
                Blanks();
            }
        }
        ++m_at;
        return;
    }
    if (c == '"') {
        String();
        return;
    }
    // A number, true, false or null.
    while (m_at < m_json.size() && !QByteArrayView(",]} \t\r\n").contains(m_json.at(m_at)))
        ++m_at;
}

} // namespace commands
