#pragma once
// What an Enter in the send area becomes on the line in plain-text sending.
#include <QByteArray>

enum class LineEnd { CrLf, Lf, Cr };

// The send area's text (line breaks as CR LF) with each break as `end`
// puts it on the line.
QByteArray WithLineEnds(QByteArray text, LineEnd end);
