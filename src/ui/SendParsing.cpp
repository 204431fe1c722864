#include "SendParsing.h"

#include <climits>

char HexCharValue(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (b >= '0' && b <= '9')
        return static_cast<char>(b - 48);
    if (b >= 'A' && b <= 'F')
        return static_cast<char>(b - 55);
    if (b >= 'a' && b <= 'f')
        return static_cast<char>(b - 87);
    return 16;
}

int HexTextToBytes(QByteArray text, std::uint8_t *out)
{
    const qsizetype length = text.size();
    qsizetype i = 0;
    int n = 0;
    while (i < length) {
        const char c1 = text.at(i);
        if (c1 == ' ') {
            ++i;
            continue;
        }
        ++i;
        if (i >= length)
            break; // a lone digit at the end
        const char h = HexCharValue(c1);
        const char l = HexCharValue(text.at(i));
        if (h == 16 || l == 16)
            break;
        out[n++] = static_cast<std::uint8_t>(h * 16 + l);
        ++i;
    }
    return n;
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
