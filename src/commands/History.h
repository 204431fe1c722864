#pragma once
// What was typed and sent, newest first, kept between runs.
#include <QList>
#include <QString>

#include <optional>

namespace commands {

struct HistoryEntry {
    QString text; // as the send area held it
    bool hex = false;
    bool operator==(const HistoryEntry &) const = default;
};

class History {
public:
    static constexpr qsizetype kMaxEntries = 500;

    // Newest first.
    const QList<HistoryEntry> &Entries() const { return m_entries; }
    // Stored unless it repeats the newest entry; the oldest go beyond the
    // limit. True when stored.
    bool Add(const HistoryEntry &entry);

    // The file: read at start, written after each change. A file that
    // cannot be read as a history is renamed aside (its name and the
    // reason in *note) and a new history begun; a missing file is an empty
    // history.
    void Load(const QString &path, QString *note = nullptr);
    // Written whole or not at all; the reason when not.
    std::optional<QString> Save(const QString &path) const;

private:
    QList<HistoryEntry> m_entries;
};

// Stepping through the history in the send area (Ctrl+Up older, Ctrl+Down
// newer); what was there before the first step comes back after the newest.
class HistoryCursor {
public:
    std::optional<HistoryEntry> Older(const History &history, const HistoryEntry &current);
    std::optional<HistoryEntry> Newer(const History &history);
    // After a send: the next step starts from the newest again.
    void Reset() { m_index = -1; }

private:
    qsizetype m_index = -1; // -1: the draft is shown
    HistoryEntry m_draft;
};

} // namespace commands
