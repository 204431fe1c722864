#pragma once
#include <QByteArray>
#include <QChar>

#include <cstdint>
#include <memory>

class QStringDecoder;

// Decodes a byte stream in the system code page one byte at a time, keeping
// an unfinished character between bytes. Bytes that form no character give
// U+FFFD (UTF-8: one for each longest run that could have begun one); a byte
// order mark is a character like any other.
class CByteDecoder {
public:
    explicit CByteDecoder(const QByteArray &codePage);
    ~CByteDecoder();

    static constexpr int kMaxChars = 8; // room Feed needs in `out`
    // Writes the characters `byte` completes to `out`; returns their number.
    int Feed(std::uint8_t byte, QChar *out);
    // No character is unfinished, so an ASCII byte stands for itself. Known
    // for UTF-8 only; other code pages always say no.
    bool Idle() const { return m_utf8 && m_need == 0; }
    // A character is known to be unfinished (UTF-8 only).
    bool Pending() const { return m_utf8 && m_need > 0; }
    // Idle() and Pending() know the answer: the code page is UTF-8.
    bool KnowsState() const { return m_utf8; }
    // Drops an unfinished character.
    void Reset();

private:
    bool m_utf8 = true;
    int m_need = 0; // continuation bytes still to come
    char32_t m_code = 0;
    std::uint8_t m_lower = 0x80; // the range the next continuation byte must be in
    std::uint8_t m_upper = 0xBF;
    std::unique_ptr<QStringDecoder> m_other;

    int FeedUtf8(std::uint8_t byte, QChar *out);
};
