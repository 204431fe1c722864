#pragma once
// The command file (commands.json): read into values, with what is wrong as
// a value naming the line and the reason; written back in the same format.
//
//   {"pacing": {"char_delay_ms": 0, "line_delay_ms": 0},
//    "commands": [
//      {"name": "版本", "text": "AT+GMR\r\n"},
//      {"name": "复位", "hex": "55 AA 01 00", "char_delay_ms": 5},
//      {"name": "启动", "steps": [{"text": "AT\r"}, {"wait_for": "OK", "timeout_ms": 1000},
//                                 {"wait_ms": 100}, {"hex": "0D"}]}]}
#include "Command.h"

#include <QByteArray>
#include <QString>

namespace commands {

struct FileError {
    int line = 0; // from 1; 0 when the file could not be read at all
    QString reason;
};

struct ParsedFile {
    CommandSet set;
    std::optional<FileError> error; // set: `set` is empty
};

// Reads the file's text. `hex` (may be empty) checks hexadecimal pairs as
// sending reads them, so that a bad command is found before it is clicked.
ParsedFile ParseCommandFile(const QByteArray &json, const Encoder::HexRead &hex = {});
QByteArray WriteCommandFile(const CommandSet &set);

// One command in its own JSON object, as the file holds it, and back (the
// panel's editor); the error's line counts within `json`.
QByteArray WriteCommand(const Command &command);
ParsedFile ParseCommand(const QByteArray &json, const Encoder::HexRead &hex = {});

// The file at `path`: a missing file is an empty set without error.
ParsedFile LoadCommandFile(const QString &path, const Encoder::HexRead &hex = {});
// Written whole or not at all; the reason when not.
std::optional<QString> SaveCommandFile(const QString &path, const CommandSet &set);

} // namespace commands
