/*
 * Turns the program's arguments into a result for the caller: options to start with, or a text to
 * print and, for a refusal, exit code 2. It prints nothing and opens no window, so it can run
 * before there is an application object. Arguments first lose what belongs to Qt, the rest goes
 * through Qt's parser, and each value is then checked against a table of words or a range of
 * numbers. The same tables and limits supply the lists of allowed values in the refusals. The
 * first problem found ends the work.
 */
#include "CommandLine.h"

#include "QtOptions.h"
#include "platform/PortNames.h"
#include "ui/BaudRates.h"
#include "ui/LineChoices.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <array>
#include <optional>
#include <utility>

namespace app {

namespace {

// The help names the ports as "1..5".
static_assert(platform::kPortCount == 5);

// An option's word and the value it stands for. Parity, data bits and stop
// bits take the words of the window's lists (LineChoices.h).
template <class T>
struct Word {
    // An empty word marks an entry that cannot be chosen here: Lookup and Words both pass over it.
    // The view does not own its characters, so the word has to be a literal or otherwise outlive
    // the table.
    QLatin1String word;
    T value;
};
// Refusals list these words straight from the table, but the help text and the option's value name
// repeat them by hand, so a new word has to be added there too.
constexpr std::array<Word<LineEnd>, 3> kLineEnds{{
    {QLatin1String("crlf"), LineEnd::CrLf}, {QLatin1String("lf"), LineEnd::Lf}, {QLatin1String("cr"), LineEnd::Cr}}};
// As with the line ends, the words are repeated by hand in the help text and in the value name of
// --flow.
constexpr std::array<Word<StartOptions::Flow>, 3> kFlows{{
    {QLatin1String("none"), StartOptions::Flow::None},
    {QLatin1String("rtscts"), StartOptions::Flow::RtsCts},
    {QLatin1String("xonxoff"), StartOptions::Flow::XonXoff}}};
// The switches of the window that start on (the hex boxes, auto clear) take
// a value, so that a profile or the command line can turn them off.
constexpr std::array<Word<bool>, 2> kSwitches{{{QLatin1String("true"), true}, {QLatin1String("false"), false}}};
// The ways of sending a file; raw: its bytes as they are.
constexpr std::array<Word<std::optional<transfer::Protocol>>, 5> kProtocols{{
    {QLatin1String("raw"), std::nullopt},
    {QLatin1String("xmodem"), transfer::Protocol::Xmodem},
    {QLatin1String("xmodem-1k"), transfer::Protocol::Xmodem1k},
    {QLatin1String("ymodem"), transfer::Protocol::Ymodem},
    {QLatin1String("zmodem"), transfer::Protocol::Zmodem}}};

// The value a word stands for, in any case ("n" is N); none for another
// word. A table's entries without a word are not offered.
template <class Table>
auto Lookup(const Table &table, const QString &word) -> std::optional<decltype(table.front().value)>
{
    // The test for an empty word matters for input such as "--parity=": the empty value would
    // otherwise equal the word of an entry that has none and choose it. For the protocols the
    // result is an optional within an optional: "raw" gives a filled outer one whose inner one is
    // empty, while an unknown word leaves the outer one empty.
    for (const auto &entry : table) {
        if (!entry.word.isEmpty() && word.compare(entry.word, Qt::CaseInsensitive) == 0)
            return entry.value;
    }
    return std::nullopt;
}

// The words of a table as the refusal lists them: "N, O, E".
template <class Table>
QString Words(const Table &table)
{
    // Skips the same entries as Lookup, so that a refusal never offers a word that would be
    // refused again. The flow table gives "none, rtscts, xonxoff".
    QStringList words;
    for (const auto &entry : table) {
        if (!entry.word.isEmpty())
            words << entry.word;
    }
    return words.join(QLatin1String(", "));
}

// A rate as it is written: digits only, no sign, blank or leading zero.
std::optional<int> LookupBaud(const QString &word)
{
    // The length is limited before the conversion: seven digits make at most 9999999, which fits
    // an int, so toInt() below cannot overflow and its result needs no check of its own. "0115200"
    // and "0" both end here because of the leading zero.
    if (word.isEmpty() || word.size() > 7 || word.front() == u'0')
        return std::nullopt;
    // Compared with '0' and '9' rather than asked for isDigit(), which also accepts the digits of
    // other scripts. A sign, a blank or a decimal point is refused here as well.
    for (const QChar c : word) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int rate = word.toInt();
    // Both limits are themselves allowed. The rate need not be in the window's list; only the
    // range counts.
    if (rate < kLowestBaud || rate > kHighestBaud)
        return std::nullopt;
    return rate;
}

// The periodic sending's period: whole milliseconds, as the window's field.
std::optional<int> LookupPeriod(const QString &word)
{
    // Eight digits make at most 99999999, which still fits an int. Refusing a leading zero also
    // rules out 0 itself, so the smallest period that gets through is 1, and only the upper limit
    // is left to test below.
    if (word.isEmpty() || word.size() > 8 || word.front() == u'0')
        return std::nullopt;
    for (const QChar c : word) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int period = word.toInt();
    if (period > kHighestPeriod)
        return std::nullopt;
    return period;
}

// The rates of the window's list.
QString BaudRates()
{
    // The blank after each comma is where Wrapped can break the list in the help text.
    QStringList rates;
    for (const int rate : kBaudRates)
        rates << QString::number(rate);
    return rates.join(QLatin1String(", "));
}

// `text` in lines of at most 79 characters, each after `indent` blanks.
QString Wrapped(const QString &text, int indent)
{
    // The text is split at blanks and the lines are filled word by word, so runs of blanks in it
    // shrink to one. The result ends with a line break, and the caller can append the next block
    // directly.
    const QString margin(indent, QLatin1Char(' '));
    QString out;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the blank before the new word. With an indent of 26 and 46 characters in the
        // line, a word of 6 gives 26 + 46 + 1 + 6 = 79 and stays; a word of 7 gives 80 and starts
        // a new line. A word too long for any line is not cut: it gets a line of its own, which
        // then runs past 79. The test for an empty line keeps such a word from leaving a blank
        // line before it.
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > 79) {
            out += margin + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The last line is still unwritten when the loop ends, since the loop writes a line only when
    // the next word does not fit.
    return out + margin + line + QLatin1Char('\n');
}

// The program name, version and default rate go in through one arg() call, which replaces all
// markers in a single pass; a "%2" in the program's name is thus left as it is. The indent of 26
// given to Wrapped is the column where the descriptions start. Apart from the baud rate, the
// defaults named in the text are typed in, so a changed default has to be changed here by hand.
QString HelpText(const QString &program)
{
    // Written out rather than taken from the parser: its own text needs the
    // application object, which is not there yet (no display needed here).
    return QStringLiteral("Usage: %1 [OPTION]...\n"
                          "Vorlan %2: a serial-port terminal in one window.\n"
                          "\n"
                          "Options:\n"
                          "  -p, --port DEVICE       Use DEVICE as COM1 for this run (over VORLAN_COM1),\n"
                          "                          e.g. /dev/ttyUSB0, or a serial port on another\n"
                          "                          machine: rfc2217://HOST:PORT (RFC 2217: the line\n"
                          "                          settings go to the port server) or tcp://HOST:PORT\n"
                          "                          (the bytes alone: the settings stay here, marked\n"
                          "                          local in the status line).\n"
                          "  -b, --baud RATE         Open at RATE baud (default %3), any whole number\n")
               .arg(program, QStringLiteral(VORLAN_VERSION), QString::number(kDefaultBaud))
        + Wrapped(QStringLiteral("from %1 to %2; one not in the window's list (%3) is added at its end.")
                      .arg(kLowestBaud)
                      .arg(kHighestBaud)
                      .arg(BaudRates()),
                  26)
        + QStringLiteral(
              "      --parity N|O|E      No, odd or even parity (default N).\n"
              "      --data-bits 8|7|6   Data bits (default 8).\n"
              "      --stop-bits 1|2     Stop bits (default 1).\n"
              "      --lower-dtr         Drop DTR right after opening, so that a board that\n"
              "                          resets on DTR is not held in reset\n"
              "                          (reset pulse at open cannot be avoided by any program on Linux).\n"
              "      --lower-rts         Drop RTS right after opening.\n"
              "      --line-end crlf|lf|cr\n"
              "                          What Enter in the send area sends in plain-text\n"
              "                          sending (default crlf).\n"
              "      --flow none|rtscts|xonxoff\n"
              "                          Flow control: none (default), RTS/CTS or XON/XOFF.\n"
              "      --timestamps        Start each received line with the time it arrived.\n"
              "      --log FILE          Record every received byte to FILE from the start,\n"
              "                          appending when FILE exists.\n"
              "      --hex-display true|false\n"
              "                          Show received bytes as hex (default true).\n"
              "      --hex-send true|false\n"
              "                          Send the send area's text as hex pairs (default true).\n"
              "      --auto-clear true|false\n"
              "                          Clear the receive area when it is full (default true).\n"
              "      --period MS         The periodic sending's period in ms (default 1000).\n"
              "      --on-top            Keep the window above the others (the push pin).\n"
              "      --profile NAME      Start with the settings of [NAME] in the profile file\n"
              "                          over those of [default] (see below).\n"
              "      --no-profile        Start without the profile file.\n"
              "      --echo              Show what is sent in the receive area too, marked and\n"
              "                          in a colour of its own (not counted, saved or recorded).\n"
              "      --commands          Open the command panel (\"命令面板\") at start: saved\n"
              "                          commands, F1 to F12, sequences; kept in\n"
              "                          $XDG_CONFIG_HOME/vorlan/commands.json.\n"
              "      --plot              Open the plot window: the numbers of each received\n"
              "                          line as curves.\n"
              "      --protocol raw|xmodem|xmodem-1k|ymodem|zmodem\n"
              "                          How \"发送文件\" sends the file (default raw: its bytes\n"
              "                          as they are); also in the context menu of the file\n"
              "                          field and its button.\n"
              "      --zmodem-auto       Receive with ZMODEM into the save folder as soon as\n"
              "                          a sender starts (sz on the other end).\n"
              "  -h, --help              Show this help and end.\n"
              "  -v, --version           Show the version and end.\n"
              "\n"
              "In the window, DTR, RTS, a break and the flow control are in the menu\n"
              "\"串口控制\": a right click on the status line or the port picture opens it,\n"
              "and it is in the window's own menu too (Alt+Space, or a right click on the\n"
              "window's background).\n"
              "\n"
              "Settings kept between runs: $XDG_CONFIG_HOME/vorlan/vorlan.conf (default\n"
              "~/.config/vorlan/), groups [default] and [NAME] of keys named as the options\n"
              "above (port, baud, ..., on-top; a flag is true or false); the command line\n"
              "wins over them. The status line's menu saves the window's settings there.\n"
              "\n"
              "Qt's own options (-style, -platform, -reverse, -qwindowgeometry and the\n"
              "others every Qt program takes) are passed on to Qt.\n"
              "\n"
              "Environment:\n"
              "  VORLAN_COMn    The device for port COMn (n = 1..5), e.g. VORLAN_COM1=/dev/ttyUSB0,\n"
              "                 or a remote port, e.g. VORLAN_COM2=rfc2217://lab-host:2217.\n"
              "                 Without it, COMn is the n-th serial device present.\n");
}

} // namespace

// Expects the program's name as the first argument. The order of checks decides what wins: errors
// of form first, then help, then version, then the values. So "--help --bogus" is refused, while
// "--help --baud x" shows the help. A refused result may already carry the options read before the
// bad one, so the caller has to look at start before using them.
CommandLine ParseCommandLine(const QStringList &arguments)
{
    const QString program = arguments.isEmpty() ? QStringLiteral("Vorlan") : QFileInfo(arguments.first()).fileName();
    CommandLine result;
    // Has to come before the parsing, as the parser below knows only the options declared here and
    // would refuse Qt's as unknown. The window system flag is stored at once, so that every way
    // out of this function carries it.
    const QtOptionSplit split = SplitQtOptions(arguments);
    result.windowSystemChosen = split.windowSystemChosen;

    QCommandLineParser parser;
    // The descriptions stay empty because HelpText writes its own. The third argument, the value's
    // name, is more than a label: it makes the parser take a value. Without it the option is a
    // flag, and the word after it would count as a stray argument.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")}, QString(), QStringLiteral("DEVICE"));
    const QCommandLineOption baud({QStringLiteral("b"), QStringLiteral("baud")}, QString(), QStringLiteral("RATE"));
    const QCommandLineOption parity(QStringLiteral("parity"), QString(), QStringLiteral("N|O|E"));
    const QCommandLineOption dataBits(QStringLiteral("data-bits"), QString(), QStringLiteral("8|7|6"));
    const QCommandLineOption stopBits(QStringLiteral("stop-bits"), QString(), QStringLiteral("1|2"));
    const QCommandLineOption lowerDtr(QStringLiteral("lower-dtr"), QString());
    const QCommandLineOption lowerRts(QStringLiteral("lower-rts"), QString());
    const QCommandLineOption lineEnd(QStringLiteral("line-end"), QString(), QStringLiteral("crlf|lf|cr"));
    const QCommandLineOption flow(QStringLiteral("flow"), QString(), QStringLiteral("none|rtscts|xonxoff"));
    const QCommandLineOption timestamps(QStringLiteral("timestamps"), QString());
    const QCommandLineOption log(QStringLiteral("log"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption echo(QStringLiteral("echo"), QString());
    const QCommandLineOption commandPanel(QStringLiteral("commands"), QString());
    const QCommandLineOption plot(QStringLiteral("plot"), QString());
    const QCommandLineOption hexDisplay(QStringLiteral("hex-display"), QString(), QStringLiteral("true|false"));
    const QCommandLineOption hexSend(QStringLiteral("hex-send"), QString(), QStringLiteral("true|false"));
    const QCommandLineOption autoClear(QStringLiteral("auto-clear"), QString(), QStringLiteral("true|false"));
    const QCommandLineOption period(QStringLiteral("period"), QString(), QStringLiteral("MS"));
    const QCommandLineOption onTop(QStringLiteral("on-top"), QString());
    const QCommandLineOption profile(QStringLiteral("profile"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption noProfile(QStringLiteral("no-profile"), QString());
    const QCommandLineOption protocol(QStringLiteral("protocol"), QString(),
                                      QStringLiteral("raw|xmodem|xmodem-1k|ymodem|zmodem"));
    const QCommandLineOption zmodemAuto(QStringLiteral("zmodem-auto"), QString());
    // Declaring an option above is not enough: one that is missing from these lists is refused as
    // unknown.
    parser.addOptions(
        {help, version, port, baud, parity, dataBits, stopBits, lowerDtr, lowerRts, lineEnd, flow, timestamps, log,
         commandPanel, plot, protocol, zmodemAuto});
    parser.addOptions({hexDisplay, hexSend, autoClear, period, onTop, profile, noProfile});
    parser.addOption(echo);
    // What each option with a value allows, as a refusal names it.
    const std::pair<const QCommandLineOption *, QString> allowed[] = {
        {&port, QStringLiteral("a device path, e.g. /dev/ttyUSB0")},
        {&baud, QStringLiteral("a whole number from %1 to %2, e.g. 9600, 115200 or 250000")
                    .arg(kLowestBaud)
                    .arg(kHighestBaud)},
        {&parity, Words(kParities)},
        {&dataBits, Words(kDataBits)},
        {&stopBits, Words(kStopBits)},
        {&lineEnd, Words(kLineEnds)},
        {&flow, Words(kFlows)},
        {&protocol, Words(kProtocols)},
        {&log, QStringLiteral("a file to record to")},
        {&hexDisplay, Words(kSwitches)},
        {&hexSend, Words(kSwitches)},
        {&autoClear, Words(kSwitches)},
        {&period, QStringLiteral("a whole number of milliseconds from 1 to %1").arg(kHighestPeriod)},
        {&profile, QStringLiteral("a group of the profile file")},
    };
    // Finds an option by any of its names, so "b" and "baud" give the same text. An unknown name
    // gives an empty string, which the code for missing values tests for.
    const auto allowedFor = [&](const QString &name) {
        for (const auto &[option, text] : allowed) {
            if (option->names().contains(name))
                return text;
        }
        return QString();
    };

    // Returns a copy of the result, so a caller can write "return refuse(...)" and be done. Both
    // markers are filled in one arg() call, so a "%1" typed by the user stays as typed.
    const auto refuse = [&](const QString &why) {
        result.start = false;
        result.exitCode = 2;
        // simplified(): an argument with a line break in it still makes one line.
        result.err = QStringLiteral("%1: %2 (try --help)\n").arg(program, why.simplified());
        return result;
    };
    // parse() only notes an error and leaves the reply to us; process() would print its own
    // message and end the program.
    if (!parser.parse(split.ours)) {
        // "Unknown option 'x'." as the middle of our line.
        QString why = parser.errorText();
        if (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        if (!why.isEmpty())
            why[0] = why[0].toLower();
        // "missing value after '--baud'": and what it may be.
        static const QLatin1String missing("missing value after '");
        // For "missing value after '--baud'" the fixed part is 21 characters and the whole 28, so
        // the middle 28 - 21 - 1 = 6 are "--baud", and without its dashes "baud" is looked up. If
        // Qt words the error in another way, the test fails and the text is shown without the list
        // of values.
        if (why.startsWith(missing) && why.endsWith(QLatin1Char('\''))) {
            QString name = why.mid(missing.size(), why.size() - missing.size() - 1);
            while (name.startsWith(QLatin1Char('-')))
                name.remove(0, 1);
            if (const QString values = allowedFor(name); !values.isEmpty())
                why += QStringLiteral("; allowed: ") + values;
        }
        return refuse(why);
    }
    // The program takes no arguments besides options. This also catches a value written after a
    // flag, as in "--echo true".
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    // Comes before the values are checked, so help is shown even beside a bad value. The exit code
    // is left as it is, unlike in a refusal.
    if (parser.isSet(help)) {
        result.start = false;
        result.out = HelpText(program);
        return result;
    }
    if (parser.isSet(version)) {
        result.start = false;
        result.out = QStringLiteral("Vorlan %1\n").arg(QStringLiteral(VORLAN_VERSION));
        return result;
    }

    // Each option given more than once counts as last given.
    const auto valueOf = [&](const QCommandLineOption &option) {
        // An option that was not given yields an empty optional, which differs from one given an
        // empty value, such as "--port=". The checks below skip the first and pass on or refuse
        // the second. For "--baud 9600 --baud 115200" the result is "115200".
        return parser.isSet(option) ? std::optional<QString>(parser.values(option).constLast()) : std::nullopt;
    };
    const auto badValue = [&](const QCommandLineOption &option, const QString &value) {
        // The names are declared with the short one first, so the last is the long one, which fits
        // the "--" in the message. An option with one name gives that one.
        const QString name = option.names().constLast();
        return refuse(QStringLiteral("invalid value '%1' for --%2; allowed: %3").arg(value, name, allowedFor(name)));
    };
    // Values are checked in the order below, not as typed: with both a bad rate and a bad parity,
    // the refusal names the rate.
    StartOptions &options = result.options;
    // Only an empty name is refused. Whether the device exists or a remote address is well formed
    // is not looked at here.
    if (const auto value = valueOf(port)) {
        if (value->isEmpty())
            return badValue(port, *value);
        options.port = *value;
    }
    // Assigns and tests in one step: the lookup's answer goes into the option, and an empty answer
    // means the value was bad. An option that was not given is not touched, because the first half
    // of the condition already fails.
    if (const auto value = valueOf(baud); value && !(options.baud = LookupBaud(*value)))
        return badValue(baud, *value);
    if (const auto value = valueOf(parity); value && !(options.parity = Lookup(kParities, *value)))
        return badValue(parity, *value);
    if (const auto value = valueOf(dataBits); value && !(options.dataBits = Lookup(kDataBits, *value)))
        return badValue(dataBits, *value);
    if (const auto value = valueOf(stopBits); value && !(options.stopBits = Lookup(kStopBits, *value)))
        return badValue(stopBits, *value);
    if (const auto value = valueOf(lineEnd)) {
        const auto end = Lookup(kLineEnds, *value);
        if (!end)
            return badValue(lineEnd, *value);
        options.lineEnd = *end;
    }
    if (const auto value = valueOf(flow)) {
        const auto mode = Lookup(kFlows, *value);
        if (!mode)
            return badValue(flow, *value);
        options.flow = *mode;
    }
    if (const auto value = valueOf(protocol)) {
        const auto way = Lookup(kProtocols, *value);
        // Tests the outer optional only. "raw" passes, although the value it stands for is itself
        // empty.
        if (!way)
            return badValue(protocol, *value);
        options.protocol = *way;
    }
    if (const auto value = valueOf(log)) {
        if (value->isEmpty())
            return badValue(log, *value);
        options.log = *value;
    }
    // A flag is on when it is named at least once. There is no opposite form, so the command line
    // can turn these on but not off.
    options.timestamps = parser.isSet(timestamps);
    options.echo = parser.isSet(echo);
    options.commandPanel = parser.isSet(commandPanel);
    options.plot = parser.isSet(plot);
    options.zmodemAuto = parser.isSet(zmodemAuto);
    options.lowerDtr = parser.isSet(lowerDtr);
    options.lowerRts = parser.isSet(lowerRts);
    // The targets are optional so that "not given" stays distinct from "false".
    const std::pair<const QCommandLineOption *, std::optional<bool> *> switches[] = {
        {&hexDisplay, &options.hexDisplay}, {&hexSend, &options.hexSend}, {&autoClear, &options.autoClear}};
    for (const auto &[option, chosen] : switches) {
        // The test asks whether the lookup found a word, not what the word means: for "false" the
        // optional holds false but is filled, so it is accepted.
        if (const auto value = valueOf(*option); value && !(*chosen = Lookup(kSwitches, *value)))
            return badValue(*option, *value);
    }
    if (const auto value = valueOf(period); value && !(options.period = LookupPeriod(*value)))
        return badValue(period, *value);
    options.onTop = parser.isSet(onTop);
    // Only the name is taken over; whether the profile file has such a group is not checked here.
    // It may be given together with --no-profile, and both are then handed to the caller.
    if (const auto value = valueOf(profile)) {
        if (value->isEmpty())
            return badValue(profile, *value);
        result.profile = *value;
    }
    result.noProfile = parser.isSet(noProfile);
    return result;
}

} // namespace app
