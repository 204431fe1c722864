#pragma once
// Finding a text or a regular expression in the receive area's text, without
// widgets: the matches as ranges, kept up to date as text comes in at the end
// without going over the whole text again.
#include <QRegularExpression>
#include <QString>

#include <vector>

class CTextSearch {
public:
    struct Match {
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype End() const { return start + length; }
        bool operator==(const Match &) const = default;
    };
    // How far before the end of the text as it was a regular expression is
    // tried again when text is added: a match that began further back and
    // grows with the new text is found only when the whole text is searched.
    static constexpr qsizetype kRegexLookBack = 256;

    // What is looked for from now on; the matches are found again by the next
    // Reset. False for a regular expression that is not one (no matches then).
    bool SetPattern(const QString &pattern, bool regex, bool matchCase);
    // A pattern that can match: not empty, and valid.
    bool Active() const { return !m_pattern.isEmpty() && m_valid; }
    bool Valid() const { return m_valid; }

    // The text is `text` now: every match found anew.
    void Reset(const QString &text);
    // The text is `text` now, its first `kept` characters as they were: only
    // the end is looked at again.
    void Append(const QString &text, qsizetype kept);

    // The matches, in order, none overlapping; zero-length matches of a
    // regular expression are left out.
    const std::vector<Match> &Matches() const { return m_matches; }
    // Matches before this index are the ones there were before the last
    // Reset or Append.
    std::size_t Unchanged() const { return m_unchanged; }

    // The match that begins first after `position`, or the first of all when
    // none does; -1 without matches.
    int Next(qsizetype position) const;
    // The match that begins last before `position`, or the last of all when
    // none does; -1 without matches.
    int Previous(qsizetype position) const;

private:
    void Scan(const QString &text, qsizetype from);

    QString m_pattern;
    bool m_regex = false;
    bool m_valid = true;
    Qt::CaseSensitivity m_case = Qt::CaseInsensitive;
    QRegularExpression m_expression;
    std::vector<Match> m_matches;
    std::size_t m_unchanged = 0;
};
