#include "ByteDecoder.h"

#include <QStringDecoder>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

int Put(char32_t code, QChar *out)
{
    if (code > 0xFFFF) {
        out[0] = QChar::highSurrogate(code);
        out[1] = QChar::lowSurrogate(code);
        return 2;
    }
    out[0] = QChar(char16_t(code));
    return 1;
}

} // namespace

CByteDecoder::CByteDecoder(const QByteArray &codePage)
{
    const auto encoding = QStringConverter::encodingForName(codePage.constData());
    if (encoding && *encoding == QStringConverter::Utf8)
        return;
    // Qt's own UTF-8 decoder drops the byte after a broken sequence when fed
    // byte by byte, hence ours above; other code pages go through Qt's.
    auto other = std::make_unique<QStringDecoder>(codePage.constData(), QStringConverter::Flag::ConvertInitialBom);
    if (other->isValid()) {
        m_other = std::move(other);
        m_utf8 = false;
    }
}

CByteDecoder::~CByteDecoder() = default;

void CByteDecoder::Reset()
{
    m_need = 0;
    if (m_other)
        m_other->resetState();
}

int CByteDecoder::Feed(std::uint8_t byte, QChar *out)
{
    if (!m_utf8) {
        const char raw = char(byte);
        return int(m_other->appendToBuffer(out, QByteArrayView(&raw, 1)) - out);
    }
    return FeedUtf8(byte, out);
}

int CByteDecoder::FeedUtf8(std::uint8_t byte, QChar *out)
{
    int count = 0;
    if (m_need > 0) {
        if (byte >= m_lower && byte <= m_upper) {
            m_code = (m_code << 6) | (byte & 0x3F);
            m_lower = 0x80;
            m_upper = 0xBF;
            return --m_need == 0 ? Put(m_code, out) : 0;
        }
        // What came so far forms no character; the byte starts afresh.
        m_need = 0;
        out[count++] = QChar(kReplacement);
    }
    if (byte < 0x80) {
        out[count++] = QChar(char16_t(byte));
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        m_need = 1;
        m_code = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        m_need = 2;
        m_code = byte & 0x0F;
        // No overlong forms, no surrogates.
        m_lower = byte == 0xE0 ? 0xA0 : 0x80;
        m_upper = byte == 0xED ? 0x9F : 0xBF;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        m_need = 3;
        m_code = byte & 0x07;
        m_lower = byte == 0xF0 ? 0x90 : 0x80;
        m_upper = byte == 0xF4 ? 0x8F : 0xBF;
    } else {
        out[count++] = QChar(kReplacement);
    }
    return count;
}
