#pragma once
// What the user types for sending, read as the terminal reads it: pairs of
// hexadecimal digits, and a period in milliseconds.
#include <QByteArray>
#include <QString>

#include <cstdint>

// Value of one hexadecimal digit (0 to 15), or 16 for any other byte.
char HexCharValue(char c);

// Parses pairs of hexadecimal digits into bytes at `out` and returns how many.
// Blanks are skipped only where a pair would begin; any other character, a
// blank inside a pair, or a lone digit at the end ends the parse, keeping the
// bytes before it. `out` must hold text.size() / 2 bytes.
int HexTextToBytes(QByteArray text, std::uint8_t *out);

// The decimal number at the start of the text, as the C library reads it:
// leading white space, an optional sign, digits up to the first other
// character; 0 without digits. Clamped to the range of int.
int LeadingDecimal(const QString &text);
