/*
 * Turns typed text into values: hexadecimal pairs into bytes, and a leading decimal into an int.
 * ParseHexText walks the text once with two counters, an index in UTF-16 units and a position in
 * shown characters. It leaves at the first fault through Fault, which builds a fresh result, so
 * bytes already read are dropped. HexFaultText then words such a result for the window. The value
 * 16, one past the largest digit, marks a non-digit throughout.
 */
#include "SendParsing.h"

#include <QList>

#include <climits>
#include <utility>

char HexCharValue(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (b >= '0' && b <= '9')
        return static_cast<char>(b - 48);
    // 'A' is 65, so 65 - 55 gives 10; below, 'a' is 97 and 97 - 87 gives 10 too.
    if (b >= 'A' && b <= 'F')
        return static_cast<char>(b - 55);
    if (b >= 'a' && b <= 'f')
        return static_cast<char>(b - 87);
    return 16;
}

namespace {

// What separates pairs: the send area's blanks, tabs and line breaks.
bool IsSeparator(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

char DigitValue(QChar c)
{
    // Without the bound the cast would drop the high byte: U+0141 would become 0x41, 'A', and pass
    // as a digit.
    return c.unicode() < 0x80 ? HexCharValue(static_cast<char>(c.unicode())) : char(16);
}

// UTF-16 units of the character at i as the send area shows it: a line
// break and a character beyond the BMP are one character of two units.
qsizetype CharacterUnits(const QString &text, qsizetype i)
{
    // Guards both reads of i + 1. A CR or a high surrogate that ends the text counts as one unit.
    const bool pairFollows = i + 1 < text.size();
    if (pairFollows && text.at(i) == u'\r' && text.at(i + 1) == u'\n')
        return 2;
    if (pairFollows && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate())
        return 2;
    return 1;
}

HexParse Fault(HexFault fault, qsizetype position, QString character)
{
    HexParse parse;
    parse.fault = fault;
    parse.position = position;
    parse.character = std::move(character);
    return parse;
}

// The character as the message quotes it; one that cannot be seen (a
// full-width blank, a control character) by its code point.
QString Shown(const QString &character)
{
    const QList<uint> points = character.toUcs4();
    const char32_t point = points.isEmpty() ? 0 : points.first();
    // Blanks such as U+3000 count as printable, hence the second test. A line break is named by
    // its first code point, U+000D.
    if (QChar::isPrint(point) && !QChar::isSpace(point))
        return QLatin1Char('\'') + character + QLatin1Char('\'');
    return QStringLiteral("U+") + QString::number(uint(point), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

HexParse ParseHexText(const QString &text)
{
    HexParse parse;
    parse.bytes.reserve(text.size() / 2);
    qsizetype position = 0; // of the character at i, from 1
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = CharacterUnits(text, i);
        ++position;
        if (IsSeparator(text.at(i))) {
            i += units;
            continue;
        }
        const char high = DigitValue(text.at(i));
        if (high == 16)
            return Fault(HexFault::NotHexDigit, position, text.mid(i, units));
        const qsizetype next = i + 1;
        // Comes before the low digit is read, which would otherwise run past the end or report the
        // separator as a wrong digit. "4 1" is a lone digit at position 1.
        if (next == text.size() || IsSeparator(text.at(next)))
            return Fault(HexFault::LoneDigit, position, text.mid(i, 1));
        const char low = DigitValue(text.at(next));
        if (low == 16)
            return Fault(HexFault::NotHexDigit, position + 1, text.mid(next, CharacterUnits(text, next)));
        parse.bytes.append(static_cast<char>(high * 16 + low));
        // The second digit's own step. In "41", CR LF, "4G" the line break is character 3 and the
        // G is reported at 5.
        ++position;
        i = next + 1;
    }
    return parse;
}

QString HexFaultText(const HexParse &parse)
{
    const QString where = QStringLiteral("第 %1 个字符 %2 ").arg(parse.position).arg(Shown(parse.character));
    const QString what = parse.fault == HexFault::LoneDigit ? QStringLiteral("是单独的一位数字，每个字节要两位十六进制数字。")
                                                            : QStringLiteral("不是十六进制数字。");
    return where + what + QStringLiteral("请输入如 41 42 0D 0A 的字节，或取消“十六进制发送”。");
}

int LeadingDecimal(const QString &text)
{
    qsizetype i = 0;
    const qsizetype length = text.size();
    const auto isSpace = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
    };
    while (i < length && isSpace(text.at(i)))
        ++i;
    bool negative = false;
    if (i < length && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < length && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        // One past INT_MAX is kept so that, negated, it is exactly INT_MIN. The remaining digits
        // are still read, and ten times this bound fits easily in a long long.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1; // far beyond; kept from growing
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}
