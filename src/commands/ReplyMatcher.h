#pragma once
// Waits for a reply: received bytes, decoded as the text display decodes
// them, matched against a regular expression. Only what is fed after Start
// counts; a match split between two hand-offs (or inside a character) is
// found, and the text kept between hand-offs stays small.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <span>

namespace commands {

class ReplyMatcher {
public:
    // Text kept before a possible match's start, for look-behinds and \b.
    static constexpr qsizetype kLookBehind = 64;
    // At most this much text is kept while no match can be ruled out.
    static constexpr qsizetype kMaxKept = 1024 * 1024;

    explicit ReplyMatcher(const QByteArray &codePage);

    // From now on `pattern` is looked for, in what is fed from now on and in
    // `carried` (text already decoded that came after an earlier match);
    // true when `carried` matches already.
    bool Start(const QString &pattern, const QString &carried = {});
    // True once the pattern has matched; Rest() is then the text after the match.
    bool Feed(std::span<const std::uint8_t> bytes);
    QString Rest() const { return m_rest; }

private:
    QByteArray m_codePage;
    QStringDecoder m_decoder;
    QRegularExpression m_expression;
    QString m_text;
    QString m_rest;

    bool Match();
};

} // namespace commands
