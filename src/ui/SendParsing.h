#pragma once
// What the user types for sending, read as the terminal reads it: pairs of
// hexadecimal digits, and a period in milliseconds.
#include <QByteArray>
#include <QString>

// Value of one hexadecimal digit (0 to 15), or 16 for any other byte.
char HexCharValue(char c);

// Why a hexadecimal text is not bytes.
enum class HexFault {
    None,
    NotHexDigit, // a character that is neither a digit nor a separator
    LoneDigit,   // a digit without the second one of its pair
};

// The send area read as hexadecimal pairs: the bytes, or where it went wrong.
struct HexParse {
    QByteArray bytes;              // all the pairs, when there is no fault
    HexFault fault = HexFault::None;
    qsizetype position = 0;        // of the faulty character, see ParseHexText
    QString character;             // that character
};

// Reads pairs of hexadecimal digits (either case). Blanks, tabs and line
// breaks separate pairs and may be left out between them ("ABCDEF" is three
// bytes), never inside one. Any other character, or a digit whose pair ends
// there, is a fault: nothing of the text counts then, since half a message
// on the line is worse than none.
//
// A fault's position counts characters as the send area shows them, from 1:
// a line break (CR LF) is one character, as is a character outside the
// Basic Multilingual Plane (two UTF-16 units).
HexParse ParseHexText(const QString &text);

// The message for a fault, in the words the window shows.
QString HexFaultText(const HexParse &parse);

// The decimal number at the start of the text, as the C library reads it:
// leading white space, an optional sign, digits up to the first other
// character; 0 without digits. Clamped to the range of int.
int LeadingDecimal(const QString &text);
