/*
 * Keeps a list of matches sorted by start, which Next and Previous search by bisection. SetPattern
 * empties it, and Reset fills it from the whole text. Append drops the matches at the end that new
 * text could alter, then searches from there. Both fill it through Scan, which adds only at the
 * back, so the order holds.
 */
#include "TextSearch.h"

#include <algorithm>

bool CTextSearch::SetPattern(const QString &pattern, bool regex, bool matchCase)
{
    m_pattern = pattern;
    m_regex = regex;
    m_case = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    m_valid = true;
    if (regex) {
        QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
        if (!matchCase)
            options |= QRegularExpression::CaseInsensitiveOption;
        m_expression = QRegularExpression(pattern, options);
        m_valid = m_expression.isValid();
    }
    m_matches.clear();
    m_unchanged = 0;
    return m_valid;
}

void CTextSearch::Reset(const QString &text)
{
    m_matches.clear();
    m_unchanged = 0;
    Scan(text, 0);
}

void CTextSearch::Append(const QString &text, qsizetype kept)
{
    kept = std::clamp<qsizetype>(kept, 0, text.size());
    // Where a match that takes in the new text can begin at the earliest.
    qsizetype from;
    // With 10 characters kept and a plain pattern of 3, the search starts at 8: a match at 7 ends
    // before the new text.
    if (m_regex)
        from = kept - kRegexLookBack;
    else
        from = kept - m_pattern.size() + 1;
    from = std::max<qsizetype>(from, 0);
    // A match reaching there may be part of a longer one, or give way to an
    // earlier start: it is looked for again.
    while (!m_matches.empty() && m_matches.back().End() > from) {
        // Going back to the dropped match's start lets it be found again, perhaps longer.
        from = std::min(from, m_matches.back().start);
        m_matches.pop_back();
    }
    // Taken before Scan, so a dropped match that is found again unchanged still lies past this
    // index.
    m_unchanged = m_matches.size();
    Scan(text, std::max(from, m_matches.empty() ? 0 : m_matches.back().End()));
}

void CTextSearch::Scan(const QString &text, qsizetype from)
{
    // An empty pattern must stop here: the plain loop below would step by zero and never end.
    if (!Active())
        return;
    if (!m_regex) {
        for (qsizetype at = text.indexOf(m_pattern, from, m_case); at >= 0;
             at = text.indexOf(m_pattern, at + m_pattern.size(), m_case))
            m_matches.push_back({at, m_pattern.size()});
        return;
    }
    // Passing an offset, not a cut string, lets lookbehinds see the earlier text and keeps ^ from
    // matching at `from`.
    QRegularExpressionMatchIterator it = m_expression.globalMatch(text, from);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength() > 0)
            m_matches.push_back({match.capturedStart(), match.capturedLength()});
    }
}

int CTextSearch::Next(qsizetype position) const
{
    if (m_matches.empty())
        return -1;
    // With starts 2, 5 and 9, position 5 gives index 2, and position 9 wraps to 0.
    const auto at = std::upper_bound(m_matches.begin(), m_matches.end(), position,
                                     [](qsizetype p, const Match &m) { return p < m.start; });
    return at == m_matches.end() ? 0 : int(at - m_matches.begin());
}

int CTextSearch::Previous(qsizetype position) const
{
    if (m_matches.empty())
        return -1;
    // With the same starts, position 5 gives index 0, and position 2 wraps to 2.
    const auto at = std::lower_bound(m_matches.begin(), m_matches.end(), position,
                                     [](const Match &m, qsizetype p) { return m.start < p; });
    return at == m_matches.begin() ? int(m_matches.size()) - 1 : int(at - m_matches.begin()) - 1;
}
