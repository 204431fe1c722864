#pragma once
// What the command line chose for one run. The window applies it before it
// first opens the port; what is not set keeps the window's own start-up value.
#include "LineEnd.h"
#include "platform/PortSettings.h"
#include "transfer/Outcome.h"

#include <QString>

#include <optional>

struct StartOptions {
    // Flow control for the port; none unless chosen.
    using Flow = platform::FlowControl;

    // The device COM1 stands for in this run, over $VORLAN_COM1; empty: as
    // the variable or the devices present make it.
    QString port;
    std::optional<int> baud;     // kLowestBaud to kHighestBaud; added to the list when not in it
    std::optional<char> parity;  // 'N', 'O' or 'E'
    std::optional<int> dataBits; // 8, 7 or 6
    std::optional<int> stopBits; // 1 or 2
    // Drop DTR or RTS right after each open instead of leaving them raised.
    bool lowerDtr = false;
    bool lowerRts = false;
    LineEnd lineEnd = LineEnd::CrLf;
    Flow flow = Flow::None;
    // Time stamps in the receive area from the start.
    bool timestamps = false;
    // Show what goes out in the receive area from the start.
    bool echo = false;
    // Record the session to this file from the start, appending when it
    // exists; empty: no recording.
    QString log;
    // Open the command panel at start.
    bool commandPanel = false;
    // Open the plot window beside the terminal window at start.
    bool plot = false;
    // The check boxes that start ticked, and the periodic sending's period
    // (1 to kHighestPeriod ms); unset: the window's own.
    std::optional<bool> hexDisplay;
    std::optional<bool> hexSend;
    std::optional<bool> autoClear;
    std::optional<int> period;
    // Pinned above the other windows from the start.
    bool onTop = false;
    // How 发送文件 sends: with this protocol; none: the file's bytes as they are.
    std::optional<transfer::Protocol> protocol;
    // Receive with ZMODEM as soon as a sender starts one (its ZRQINIT arrives).
    bool zmodemAuto = false;
};

// The longest period the command line and a profile take: a day.
inline constexpr int kHighestPeriod = 86'400'000;
