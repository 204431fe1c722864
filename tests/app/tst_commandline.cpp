// The command line: the window's start-up choices in GNU style; --help and
// --version answer and end; anything else is refused in one line naming the
// option and what it allows, with status 2. Qt's own options are Qt's.
#include "app/CommandLine.h"

#include <QTest>

using app::CommandLine;
using app::ParseCommandLine;

namespace {

// everyRate() splits this at a comma and one blank, so the separator must stay exactly that across
// the joined pieces.
const QString kRates = QStringLiteral("300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200, "
                                      "230400, 460800, 500000, 576000, 921600, 1000000, 1152000, 1500000, 2000000, "
                                      "2500000, 3000000, 3500000, 4000000");

// The tail of each baud refusal. Refusals are compared as whole lines, so this must match the
// parser's wording letter for letter.
const QString kAnyRate = QStringLiteral("a whole number from 50 to 4000000, e.g. 9600, 115200 or 250000");

// Wraps a reason into the complete line expected on standard error: "unknown option 'speed'"
// becomes "Vorlan: unknown option 'speed' (try --help)" plus a line break. The program name is
// fixed here, so it suits only rows whose first argument ends in Vorlan.
QString Refused(const QString &why)
{
    return QStringLiteral("Vorlan: %1 (try --help)\n").arg(why);
}

// The start-up choices as one text, for comparing rows.
QString Describe(const StartOptions &o)
{
    // An unset number prints as "-", so a row can tell an option that was not given from one given
    // its usual value.
    const auto number = [](const std::optional<int> &n) { return n ? QString::number(*n) : QStringLiteral("-"); };
    // The order of the arg() calls matters: the first fills %1 to %7 in one go, and each later
    // call takes the lowest markers left, %8, then %9, then %10 and %11. The two word lists are
    // indexed by the enum's number, so they must keep the enumerators' order, and a new enumerator
    // needs a word here.
    return QStringLiteral("port=%1 baud=%2 parity=%3 data=%4 stop=%5 dtr=%6 rts=%7 end=%8 flow=%9 stamps=%10 log=%11")
        .arg(o.port.isEmpty() ? QStringLiteral("-") : o.port, number(o.baud),
             o.parity ? QString(QLatin1Char(*o.parity)) : QStringLiteral("-"), number(o.dataBits), number(o.stopBits),
             o.lowerDtr ? QStringLiteral("low") : QStringLiteral("up"), o.lowerRts ? QStringLiteral("low") : QStringLiteral("up"))
        .arg(QStringList{"crlf", "lf", "cr"}.at(int(o.lineEnd)))
        .arg(QStringList{"none", "rtscts", "xonxoff"}.at(int(o.flow)))
        .arg(o.timestamps ? QStringLiteral("on") : QStringLiteral("off"), o.log.isEmpty() ? QStringLiteral("-") : o.log);
}

// What Describe() gives when nothing was asked for. Port, rate, parity, data and stop bits stay
// unset instead of holding a default, while line end and flow control have real starting values.
const QString kDefaults = QStringLiteral("port=- baud=- parity=- data=- stop=- dtr=up rts=up end=crlf flow=none stamps=off log=-");

} // namespace

// Feeds argument lists to ParseCommandLine and checks the returned CommandLine, without starting a
// window or a process. Qt Test calls each slot once per row of the slot with the same name plus
// _data; the rows are fetched by column name, so names and types must agree in both. The parser
// takes the program's own name as the first list element, which is why most tests put it in front
// of the row's arguments.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Rows for what the program says and how it ends. A row that starts the window expects no text
    // at all, one that answers expects text on standard output and status 0, and a refusal expects
    // one error line and status 2.
    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("start");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");   // what standard output starts with
        QTest::addColumn<QString>("err");   // the whole line on standard error

        // A full path, while the expected messages begin with plain "Vorlan": only the last part
        // of the path may appear in them.
        const QString exe = QStringLiteral("/usr/bin/Vorlan");
        // Just the first line of the help; answers() compares it as a beginning, and helpText()
        // looks at the rest.
        const QString usage = QStringLiteral("Usage: Vorlan [OPTION]...\n");
        // VORLAN_VERSION is joined to its neighbours at compile time, so the build must define it
        // as a quoted string literal.
        const QString version = QStringLiteral("Vorlan " VORLAN_VERSION "\n");
        QTest::newRow("none") << QStringList{exe} << true << 0 << QString() << QString();
        QTest::newRow("--help") << QStringList{exe, "--help"} << false << 0 << usage << QString();
        QTest::newRow("-h") << QStringList{exe, "-h"} << false << 0 << usage << QString();
        QTest::newRow("--version") << QStringList{exe, "--version"} << false << 0 << version << QString();
        QTest::newRow("-v") << QStringList{exe, "-v"} << false << 0 << version << QString();
        // Help is answered even behind a valid option, and the rate given before it does not start
        // the window.
        QTest::newRow("help with options") << QStringList{exe, "-b", "9600", "--help"} << false << 0 << usage
                                           << QString();
        // The unknown name is quoted without its dashes and without the value after the equals
        // sign.
        QTest::newRow("unknown option") << QStringList{exe, "--speed=9600"} << false << 2 << QString()
                                        << Refused("unknown option 'speed'");
        // Several unknown options share one message, in the order typed, so the error stays a
        // single line.
        QTest::newRow("two unknown") << QStringList{exe, "-x", "--y"} << false << 2 << QString()
                                     << Refused("unknown options: x, y");
        QTest::newRow("argument") << QStringList{exe, "COM1"} << false << 2 << QString()
                                  << Refused("unexpected argument 'COM1'");
        // A bare device path is not taken as the port, although it looks like one.
        QTest::newRow("device without -p") << QStringList{exe, "/dev/ttyUSB0"} << false << 2 << QString()
                                           << Refused("unexpected argument '/dev/ttyUSB0'");
        // A stray argument beats --help: the status is 2 and no usage text goes to standard
        // output.
        QTest::newRow("help and an argument") << QStringList{exe, "--help", "COM1"} << false << 2 << QString()
                                              << Refused("unexpected argument 'COM1'");
        QTest::newRow("value for help") << QStringList{exe, "--help=1"} << false << 2 << QString()
                                        << Refused("unexpected value after '--help'");
        QTest::newRow("value for --lower-dtr") << QStringList{exe, "--lower-dtr=1"} << false << 2 << QString()
                                               << Refused("unexpected value after '--lower-dtr'");
        // After "--" each word is a plain argument, so this --help is refused instead of answered.
        QTest::newRow("after --") << QStringList{exe, "--", "--help"} << false << 2 << QString()
                                  << Refused("unexpected argument '--help'");
        // The line break inside the argument has to come out as a blank, or the message would take
        // two lines and the count in answers() would fail.
        QTest::newRow("line break") << QStringList{exe, "a\nb"} << false << 2 << QString()
                                    << Refused("unexpected argument 'a b'");
        // The prefix follows the name the program was started by, "./build/vorlan-copy" giving
        // "vorlan-copy". Refused() always writes Vorlan, hence the text in full.
        QTest::newRow("named as started") << QStringList{"./build/vorlan-copy", "x"} << false << 2 << QString()
                                          << QStringLiteral("vorlan-copy: unexpected argument 'x' (try --help)\n");

        // Values outside an option's set, and options without their value.
        const auto refused = [&](const char *name, const QStringList &arguments, const QString &why) {
            // Every row made through this helper expects no start, status 2, nothing on standard
            // output and the full error line.
            QTest::newRow(name) << (QStringList{exe} + arguments) << false << 2 << QString() << Refused(why);
        };
        // The value is not trimmed before the check, and the message shows the blank as it was
        // typed.
        refused("baud with a blank", {"--baud", " 9600"}, "invalid value ' 9600' for --baud; allowed: " + kAnyRate);
        refused("baud missing", {"--baud"}, "missing value after '--baud'; allowed: " + kAnyRate);
        // A missing value is reported under the spelling used, here -b. An invalid value is
        // reported under the long name even after -b, as the row with "-b 1" further down shows.
        refused("-b missing", {"-b"}, "missing value after '-b'; allowed: " + kAnyRate);
        refused("parity M", {"--parity", "M"}, "invalid value 'M' for --parity; allowed: N, O, E");
        // Lower case is accepted for parity, as startOptions_data() shows, so NONE fails for being
        // more than the one letter, not for its case.
        refused("parity NONE", {"--parity=NONE"}, "invalid value 'NONE' for --parity; allowed: N, O, E");
        refused("data bits 5", {"--data-bits", "5"}, "invalid value '5' for --data-bits; allowed: 8, 7, 6");
        refused("stop bits 1.5", {"--stop-bits", "1.5"}, "invalid value '1.5' for --stop-bits; allowed: 1, 2");
        // The whole word has to match; beginning with an allowed value is not enough.
        refused("line end crlf2", {"--line-end", "crlf2"}, "invalid value 'crlf2' for --line-end; allowed: crlf, lf, cr");
        refused("flow hardware", {"--flow", "hardware"},
                "invalid value 'hardware' for --flow; allowed: none, rtscts, xonxoff");
        refused("flow missing", {"--flow"}, "missing value after '--flow'; allowed: none, rtscts, xonxoff");
        refused("protocol kermit", {"--protocol", "kermit"},
                "invalid value 'kermit' for --protocol; allowed: raw, xmodem, xmodem-1k, ymodem, zmodem");
        // An empty value counts as given but invalid, unlike the next row, where the option is the
        // last word and its value is missing.
        refused("empty log", {"--log", ""}, "invalid value '' for --log; allowed: a file to record to");
        refused("log missing", {"--log"}, "missing value after '--log'; allowed: a file to record to");
        // The equals sign alone already supplies a value, the empty one, so this is "invalid" and
        // not "missing".
        refused("empty port", {"--port="}, "invalid value '' for --port; allowed: a device path, e.g. /dev/ttyUSB0");
        refused("port missing", {"-p"}, "missing value after '-p'; allowed: a device path, e.g. /dev/ttyUSB0");
        // The valid 9600 does not rescue the line: the later 1 replaces it and is below the lowest
        // rate of 50.
        refused("the last wins, and is checked", {"-b", "9600", "-b", "1"},
                "invalid value '1' for --baud; allowed: " + kAnyRate);

        // Qt's options pass: left for QApplication, whatever follows them.
        QTest::newRow("Qt's options") << QStringList{exe, "-style", "fusion", "-reverse", "-qwindowgeometry",
                                                     "640x480+0+0", "--platform", "offscreen", "-style=windows"}
                                      << true << 0 << QString() << QString();
        // The parser has to know that -platform takes a value and step over "offscreen"; otherwise
        // that word would be refused as a stray argument before --version could be answered.
        QTest::newRow("Qt's option before --version")
            << QStringList{exe, "-platform", "offscreen", "--version"} << false << 0 << version << QString();
        // The word after -qwindowtitle is its value even when it looks like an option. Read as
        // ours, --baud would be refused for its missing value.
        QTest::newRow("Qt's option's value is Qt's")
            << QStringList{exe, "-qwindowtitle", "--baud"} << true << 0 << QString() << QString();
        // The "--" ends Qt's options as well, so -reverse is now an unexpected argument.
        QTest::newRow("Qt's options after --") << QStringList{exe, "--", "-reverse"} << false << 2 << QString()
                                               << Refused("unexpected argument '-reverse'");
    }

    // Checks all four results of one row. Standard output is compared by its beginning only,
    // standard error in full.
    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, start);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const CommandLine command = ParseCommandLine(arguments);
        QCOMPARE(command.start, start);
        QCOMPARE(command.exitCode, exitCode);
        QVERIFY2(command.out.startsWith(out), qPrintable(command.out));
        // An empty expected text is the beginning of any output, so the check above would miss
        // unwanted text; this one requires both to be empty or neither.
        QCOMPARE(command.out.isEmpty(), out.isEmpty());
        QCOMPARE(command.err, err);
        // As err already equals the row's text, this also holds the expected texts themselves to
        // exactly one line break, or none when there is no error.
        QCOMPARE(command.err.count(u'\n'), err.isEmpty() ? 0 : 1);
    }

    // What the accepted options hand to the window.
    void startOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("options");
        // True in the rows that give -platform or -display, and false for others of Qt's options
        // such as -plugin.
        QTest::addColumn<bool>("windowSystemChosen");
        QTest::newRow("none") << QStringList{} << kDefaults << false;
        QTest::newRow("long") << QStringList{"--port", "/dev/ttyUSB0", "--baud", "921600", "--parity", "E",
                                             "--data-bits", "7", "--stop-bits", "2", "--lower-dtr", "--lower-rts",
                                             "--line-end", "lf", "--flow", "rtscts"}
                              << "port=/dev/ttyUSB0 baud=921600 parity=E data=7 stop=2 dtr=low rts=low end=lf "
                                 "flow=rtscts stamps=off log=-"
                              << false;
        // Covers a value glued to its short option and values in the other case: "o" is stored as
        // O, and "CR" and "XONXOFF" select the same enumerators as their lower-case forms.
        QTest::newRow("short and =") << QStringList{"-p/dev/ttyACM0", "-b", "4000000", "--parity=o", "--data-bits=6",
                                                    "--line-end=CR", "--flow=XONXOFF"}
                                     << "port=/dev/ttyACM0 baud=4000000 parity=O data=6 stop=- dtr=up rts=up end=cr "
                                        "flow=xonxoff stamps=off log=-"
                                     << false;
        QTest::newRow("each rate of the list") << QStringList{"-b", "43000"}
                                               << "port=- baud=43000 parity=- data=- stop=- dtr=up rts=up end=crlf "
                                                  "flow=none stamps=off log=-"
                                               << false;
        // Repeats count across spellings: --baud 115200 replaces the earlier -b 300, and the
        // second -p replaces the first.
        QTest::newRow("the last wins") << QStringList{"-b", "300", "--baud", "115200", "-p", "/a", "-p", "/b"}
                                       << "port=/b baud=115200 parity=- data=- stop=- dtr=up rts=up end=crlf flow=none stamps=off log=-"
                                       << false;
        // Only parity differs from kDefaults here: "n" sets it to N, whereas crlf and none are
        // what those two fields hold anyway.
        QTest::newRow("explicit defaults") << QStringList{"--line-end", "crlf", "--flow", "none", "--parity", "n"}
                                           << "port=- baud=- parity=N data=- stop=- dtr=up rts=up end=crlf flow=none stamps=off log=-"
                                           << false;
        QTest::newRow("-platform") << QStringList{"-platform", "offscreen", "-b", "9600"}
                                   << "port=- baud=9600 parity=- data=- stop=- dtr=up rts=up end=crlf flow=none stamps=off log=-"
                                   << true;
        // A file name with a blank is accepted as one value, and the second --log then replaces
        // it.
        QTest::newRow("stamps and log") << QStringList{"--timestamps", "--log", "a b.log", "--log=night.log"}
                                        << "port=- baud=- parity=- data=- stop=- dtr=up rts=up end=crlf flow=none "
                                           "stamps=on log=night.log"
                                        << false;
        QTest::newRow("-display") << QStringList{"-display", ":1"} << kDefaults << true;
        // -plugin must not be read as -p with the glued value "lugin". Its own value is stepped
        // over too, and the later -p still sets the port.
        QTest::newRow("-plugin is Qt's, -p ours")
            << QStringList{"-plugin", "evdevtouch", "-p", "/dev/ttyS0"}
            << "port=/dev/ttyS0 baud=- parity=- data=- stop=- dtr=up rts=up end=crlf flow=none stamps=off log=-" << false;
    }
    // Compares the options as one line of text, so a failing row shows all the fields Describe()
    // covers at once. The start is checked first, because a refusal would otherwise show up as
    // puzzling field differences; its error line is printed instead.
    void startOptions()
    {
        QFETCH(QStringList, arguments);
        const CommandLine command = ParseCommandLine(QStringList{QStringLiteral("Vorlan")} + arguments);
        QVERIFY2(command.start, qPrintable(command.err));
        QTEST(Describe(command.options), "options");
        QTEST(command.windowSystemChosen, "windowSystemChosen");
    }

    // --commands opens the command panel; it takes no value.
    void commandPanel()
    {
        // The panel is off unless asked for, which gives the next check its meaning.
        QVERIFY(!ParseCommandLine({QStringLiteral("Vorlan")}).options.commandPanel);
        const CommandLine command = ParseCommandLine({QStringLiteral("Vorlan"), QStringLiteral("--commands")});
        QVERIFY(command.start && command.options.commandPanel);
        const CommandLine refused = ParseCommandLine({QStringLiteral("Vorlan"), QStringLiteral("--commands=yes")});
        QVERIFY(!refused.start);
        QCOMPARE(refused.exitCode, 2);
    }

    // --protocol presets how a file is sent (none: raw); --zmodem-auto takes no value.
    void protocol_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("protocol"); // -1: raw
        QTest::addColumn<bool>("zmodemAuto");
        QTest::newRow("default") << QStringList{} << -1 << false;
        // Raw leaves the optional unset, so naming it gives the same result as leaving the option
        // out.
        QTest::newRow("raw") << QStringList{"--protocol", "raw"} << -1 << false;
        // Protocol names are taken in either case, like the words for line end and flow.
        QTest::newRow("xmodem") << QStringList{"--protocol=XMODEM"} << int(transfer::Protocol::Xmodem) << false;
        QTest::newRow("xmodem-1k") << QStringList{"--protocol", "xmodem-1k"} << int(transfer::Protocol::Xmodem1k)
                                   << false;
        QTest::newRow("ymodem") << QStringList{"--protocol", "ymodem"} << int(transfer::Protocol::Ymodem) << false;
        QTest::newRow("zmodem, auto") << QStringList{"--protocol", "zmodem", "--zmodem-auto"}
                                      << int(transfer::Protocol::Zmodem) << true;
    }
    void protocol()
    {
        QFETCH(QStringList, arguments);
        const CommandLine command = ParseCommandLine(QStringList{QStringLiteral("Vorlan")} + arguments);
        QVERIFY(command.start);
        // The enum goes into the table as an int, with -1 for an unset optional; this needs every
        // enumerator to have another value than -1.
        QTEST(command.options.protocol ? int(*command.options.protocol) : -1, "protocol");
        QTEST(command.options.zmodemAuto, "zmodemAuto");
    }

    // Every rate of the baud rate list is taken.
    void everyRate()
    {
        for (const QString &rate : kRates.split(QStringLiteral(", "))) {
            const CommandLine command = ParseCommandLine({QStringLiteral("Vorlan"), QStringLiteral("-b"), rate});
            // An unset baud compares unequal to any number, so a rate that is accepted but not
            // stored fails as well.
            QVERIFY2(command.start && command.options.baud == rate.toInt(), qPrintable(rate));
        }
    }

    // Any whole rate from 50 to 4000000 is taken, as written; any other
    // value is refused with status 2.
    void anyRate_data()
    {
        QTest::addColumn<QString>("word");
        // Zero can mark a refusal because it is itself below the range and never a valid result.
        QTest::addColumn<int>("baud"); // 0: refused
        QTest::newRow("250000") << "250000" << 250000;
        QTest::newRow("50, the lowest") << "50" << 50;
        QTest::newRow("4000000, the highest") << "4000000" << 4000000;
        // One above a listed rate: it must be kept as 9601, neither refused nor rounded to 9600.
        QTest::newRow("9601") << "9601" << 9601;
        QTest::newRow("128000") << "128000" << 128000;
        QTest::newRow("75, a Bxxx rate") << "75" << 75;
        QTest::newRow("49, too low") << "49" << 0;
        QTest::newRow("4000001, too high") << "4000001" << 0;
        QTest::newRow("0") << "0" << 0;
        // Too large for a 32-bit int, so it must be refused without wrapping round to a number
        // inside the range.
        QTest::newRow("far too high") << "99999999999" << 0;
        // The leading dash does not make this an option: after -b it is the value, and the message
        // calls it invalid, not missing.
        QTest::newRow("negative") << "-9600" << 0;
        QTest::newRow("sign") << "+9600" << 0;
        // As a number this would be 9600, so the refusal depends on how the value is written. The
        // same goes for "+9600", and for "25e4", which would be 250000.
        QTest::newRow("leading zero") << "09600" << 0;
        QTest::newRow("fraction") << "9600.5" << 0;
        QTest::newRow("exponent") << "25e4" << 0;
        // These are digits in Unicode but not the ASCII ones, so a check by character class alone
        // would let them through.
        QTest::newRow("full-width digits") << QStringLiteral("９６００") << 0;
        QTest::newRow("empty") << "" << 0;
    }
    // Tries each word as a separate argument and after an equals sign. Both forms must store the
    // same rate or give the same message, which names --baud even when -b was typed.
    void anyRate()
    {
        QFETCH(QString, word);
        QFETCH(int, baud);
        for (const QStringList &arguments : {QStringList{"-b", word}, QStringList{"--baud=" + word}}) {
            const CommandLine command = ParseCommandLine(QStringList{"Vorlan"} + arguments);
            if (baud != 0) {
                QVERIFY2(command.start, qPrintable(command.err));
                QCOMPARE(command.options.baud, std::optional<int>(baud));
            } else {
                QVERIFY(!command.start);
                QCOMPARE(command.exitCode, 2);
                QCOMPARE(command.err, Refused(QStringLiteral("invalid value '%1' for --baud; allowed: %2")
                                                  .arg(word, kAnyRate)));
            }
        }
    }

    // The help names every option, the variable that picks a device, the
    // remote ports' addresses, Qt's options, what --lower-dtr cannot avoid,
    // and where the modem lines are.
    // --echo: what is sent shown in the receive area from the start.
    void echoOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("echo");
        QTest::newRow("not given") << QStringList{"-b", "9600"} << true << false;
        QTest::newRow("given") << QStringList{"--echo"} << true << true;
        QTest::newRow("twice, with others") << QStringList{"--echo", "--timestamps", "--echo"} << true << true;
        // When the line is refused, echo stays off as well.
        QTest::newRow("takes no value") << QStringList{"--echo=on"} << false << false;
    }
    void echoOption()
    {
        QFETCH(QStringList, arguments);
        const CommandLine result = ParseCommandLine(QStringList{QStringLiteral("Vorlan")} + arguments);
        // The start is compared with the row and not simply required, since one row expects a
        // refusal.
        QTEST(result.start, "start");
        QTEST(result.options.echo, "echo");
        // The blank after the name makes sure the help lists the option itself and not a longer
        // word beginning with it.
        QVERIFY(ParseCommandLine({QStringLiteral("Vorlan"), QStringLiteral("--help")}).out.contains(QLatin1String("--echo ")));
    }

    // Searches the help for fixed pieces of text, so rewording or rewrapping it can break this
    // test. The rate range is looked up in two pieces because the help breaks the line between
    // them.
    void helpText()
    {
        const QString help = ParseCommandLine({QStringLiteral("Vorlan"), QStringLiteral("--help")}).out;
        for (const char *text :
             {"-h, --help", "-v, --version", "-p, --port DEVICE", "-b, --baud RATE", "--parity N|O|E",
              "--data-bits 8|7|6", "--stop-bits 1|2", "--lower-dtr", "--lower-rts", "--line-end crlf|lf|cr",
              "--flow none|rtscts|xonxoff", "--timestamps", "--log FILE", "--commands", "VORLAN_COMn", "-style, -platform, -reverse, -qwindowgeometry",
              "(reset pulse at open cannot be avoided by any program on Linux)", "any whole number\n",
              "from 50 to 4000000;", "rfc2217://HOST:PORT", "tcp://HOST:PORT"})
            QVERIFY2(help.contains(QLatin1String(text)), text);
        // Without a final line break the shell's prompt would follow on the last line of the help.
        QVERIFY(help.endsWith(QLatin1Char('\n')));
        QVERIFY(help.contains(QStringLiteral("DTR, RTS, a break and the flow control are in the menu\n\"串口控制\"")));
        QVERIFY(help.contains(QStringLiteral("the window's own menu too (Alt+Space")));
    }
};

// Runs with a QCoreApplication, so no display is needed and the -platform values in the rows are
// only text to the parser. The include below brings in moc's output, needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
