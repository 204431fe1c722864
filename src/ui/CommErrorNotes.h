#pragma once
// The Chinese line beneath the engine's boxes ("Application Error"): what
// failed, in the user's words, and what to do. The box's own text stays the
// engine's, in English with the name of the system call.
#include "BaudRates.h"
#include "LineChoices.h"

#include <QString>

#include <string_view>

// The line settings the port was being opened with.
struct LineSettings {
    int baud = kDefaultBaud;
    char parity = kParities[0].value;
    int dataBits = kDataBits[0].value;
    int stopBits = kStopBits[0].value;
    bool remote = false; // the port is a port server's (rfc2217://)
};

// For a failed call of the engine, by the name its box shows ("SetCommState()").
QString EngineErrorNote(std::string_view function, int error, const LineSettings &settings);

// For the status line's menu: a modem line that would not go up or down,
// a break that would not start, a flow control the device refused (with the
// one still in force). Names as the menu shows them.
QString ModemLineNote(const QString &line, bool up, int error);
QString BreakNote(int error);
QString FlowControlNote(const QString &refused, const QString &kept, int error);
