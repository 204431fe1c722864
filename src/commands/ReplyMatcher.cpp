#include "ReplyMatcher.h"

namespace commands {

namespace {

QStringDecoder MakeDecoder(const QByteArray &codePage)
{
    QStringDecoder decoder(codePage.constData());
    return decoder.isValid() ? std::move(decoder) : QStringDecoder(QStringDecoder::Utf8);
}

} // namespace

ReplyMatcher::ReplyMatcher(const QByteArray &codePage) : m_codePage(codePage), m_decoder(MakeDecoder(codePage)) {}

bool ReplyMatcher::Start(const QString &pattern, const QString &carried)
{
    if (carried.isEmpty())
        m_decoder = MakeDecoder(m_codePage); // no half character from before counts
    m_expression.setPattern(pattern);
    m_expression.optimize();
    m_text = carried;
    m_rest.clear();
    return !m_text.isEmpty() && Match();
}

bool ReplyMatcher::Feed(std::span<const std::uint8_t> bytes)
{
    QString decoded = m_decoder.decode(QByteArrayView(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    // The display shows nothing for a zero byte.
    decoded.remove(QChar(0));
    m_text += decoded;
    return Match();
}

bool ReplyMatcher::Match()
{
    const QRegularExpressionMatch match =
        m_expression.match(m_text, 0, QRegularExpression::PartialPreferCompleteMatch);
    if (match.hasMatch()) {
        m_rest = m_text.mid(match.capturedEnd());
        m_text.clear();
        return true;
    }
    // No match can begin before a partial match's start, nor anywhere in
    // the text without one: what lies before it is dropped.
    const qsizetype keepFrom = match.hasPartialMatch() ? match.capturedStart() : m_text.size();
    const qsizetype drop = std::max(keepFrom - kLookBehind, m_text.size() - kMaxKept);
    if (drop > 0)
        m_text.remove(0, drop);
    return false;
}

} // namespace commands
