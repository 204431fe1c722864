/*
 * Keeps the sent entries newest first in memory, reads them from and writes them to a JSON object
 * with a "history" array, and steps through them. Add changes only the memory, so a caller that
 * gets true must call Save to keep the entry. The cursor holds a bare index into whichever history
 * it is given: after an Add the same index names another entry, hence Reset after a send.
 */
#include "History.h"

#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace commands {

bool History::Add(const HistoryEntry &entry)
{
    // Only the newest entry is compared: sending A, B, A stores three entries, and the same text
    // with the other `hex` value counts as different.
    if (entry.text.isEmpty() || (!m_entries.isEmpty() && m_entries.front() == entry))
        return false;
    m_entries.prepend(entry);
    if (m_entries.size() > kMaxEntries)
        m_entries.resize(kMaxEntries);
    return true;
}

namespace {

// The entries of a history file; none with the reason when it is not one.
std::optional<QList<HistoryEntry>> ReadEntries(const QByteArray &json, QString *why)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral("不是有效的 JSON：%1").arg(error.errorString());
        return std::nullopt;
    }
    const QJsonValue list = document.object().value(QStringLiteral("history"));
    // A top-level array also ends here, since object() is then empty and the value undefined.
    if (!list.isArray()) {
        *why = QStringLiteral("没有 \"history\" 列表");
        return std::nullopt;
    }
    QList<HistoryEntry> entries;
    for (const QJsonValue &value : list.toArray()) {
        const QJsonValue text = value.toObject().value(QStringLiteral("text"));
        const QJsonValue hex = value.toObject().value(QStringLiteral("hex"));
        // A missing "hex" is accepted and reads as false; one bad entry rejects the whole list.
        if (!text.isString() || !(hex.isBool() || hex.isUndefined())) {
            *why = QStringLiteral("记录的格式不对");
            return std::nullopt;
        }
        entries.append({text.toString(), hex.toBool()});
    }
    return entries;
}

} // namespace

void History::Load(const QString &path, QString *note)
{
    // Cleared first, so a missing or unreadable file leaves an empty history, not the earlier one.
    m_entries.clear();
    QFile file(path);
    if (!file.exists())
        return;
    QString why;
    std::optional<QList<HistoryEntry>> entries;
    if (file.open(QIODevice::ReadOnly))
        entries = ReadEntries(file.readAll(), &why);
    else
        why = file.errorString();
    file.close();
    if (entries) {
        // Older entries past the limit (a file edited by hand) are dropped.
        m_entries = entries->mid(0, kMaxEntries);
        return;
    }
    // Kept for whoever wants to look at it; a new history starts.
    const QString aside = SetAside(path);
    if (note)
        *note = !aside.isEmpty() ? QStringLiteral("发送历史文件 %1 已损坏（%2），已改名为 %3").arg(path, why, aside)
                      : QStringLiteral("发送历史文件 %1 已损坏（%2），且无法改名").arg(path, why);
}

std::optional<QString> History::Save(const QString &path) const
{
    QJsonArray list;
    for (const HistoryEntry &entry : m_entries)
        list.append(QJsonObject{{QStringLiteral("text"), entry.text}, {QStringLiteral("hex"), entry.hex}});
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("history"), list}}).toJson();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("无法建立文件夹 %1").arg(QFileInfo(path).absolutePath());
    // The bytes go to a temporary file that replaces the old one only in commit(), so a failure
    // before that leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) < 0 || !file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<HistoryEntry> HistoryCursor::Older(const History &history, const HistoryEntry &current)
{
    if (m_index + 1 >= history.Entries().size())
        return std::nullopt;
    // Only the first step saves the draft; later steps would overwrite it with a history entry.
    if (m_index < 0)
        m_draft = current;
    return history.Entries().at(++m_index);
}

std::optional<HistoryEntry> HistoryCursor::Newer(const History &history)
{
    if (m_index < 0)
        return std::nullopt;
    // From index 0 this gives -1, which brings the draft back and lets the next Older save a new
    // one.
    --m_index;
    if (m_index < 0)
        return m_draft;
    return history.Entries().at(std::min(m_index, history.Entries().size() - 1));
}

} // namespace commands
