#pragma once
// Saved commands as the command file and the panel know them: a name, the
// steps it sends and waits for, and how fast it may put characters on the line.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace commands {

// Delays for a device that drops characters: after each character, and
// after each line end (CR, LF or CR LF) instead when longer.
struct Pacing {
    static constexpr int kMaxMs = 1000;
    int charMs = 0;
    int lineMs = 0;
    bool IsNone() const { return charMs == 0 && lineMs == 0; }
    bool operator==(const Pacing &) const = default;
};

struct Step {
    enum class Kind { Text, Hex, WaitMs, WaitFor };
    static constexpr int kMaxWaitMs = 600000;
    static constexpr int kDefaultTimeoutMs = 1000;
    Kind kind = Kind::Text;
    QString text; // the text, the hex pairs or the regular expression
    int ms = 0;   // wait_ms's wait, wait_for's timeout_ms
    bool operator==(const Step &) const = default;
};

struct Command {
    QString name;
    std::vector<Step> steps;
    // Written as "steps" even when one text or hex step would do.
    bool asSteps = false;
    std::optional<Pacing> pacing; // none: the panel's default
    bool operator==(const Command &) const = default;
    // One text or hex step without waits or pacing of its own: sent at once.
    bool IsSingleSend() const;
};

struct CommandSet {
    std::vector<Command> commands;
    Pacing pacing; // the panel's default
    bool operator==(const CommandSet &) const = default;
};

// The send area's readings of a step's text, given by the window, so that a
// command goes out exactly as the same typed text would.
struct Encoder {
    // Plain text as bytes on the line: line ends and code page.
    std::function<QByteArray(const QString &)> text;
    // Hexadecimal pairs as bytes; none, with the reason in *why, when they are not.
    using HexRead = std::function<std::optional<QByteArray>(const QString &, QString *why)>;
    HexRead hex;
};

} // namespace commands
