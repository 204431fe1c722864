#include "CommandLine.h"

#include "platform/PortNames.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace app {

namespace {

// The help names the ports as "1..5".
static_assert(platform::kPortCount == 5);

QString HelpText(const QString &program)
{
    // Written out rather than taken from the parser: its own text needs the
    // application object, which is not there yet (no display needed here).
    return QStringLiteral(
               "Usage: %1 [--help | --version]\n"
               "Vorlan %2: a serial-port terminal in one window.\n"
               "\n"
               "Options:\n"
               "  -h, --help     Show this help and end.\n"
               "  -v, --version  Show the version and end.\n"
               "\n"
               "Environment:\n"
               "  VORLAN_COMn    The device for port COMn (n = 1..5), e.g. VORLAN_COM1=/dev/ttyUSB0.\n"
               "                 Without it, COMn is the n-th serial device present.\n")
        .arg(program, QStringLiteral(VORLAN_VERSION));
}

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments)
{
    const QString program = arguments.isEmpty() ? QStringLiteral("Vorlan") : QFileInfo(arguments.first()).fileName();
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(version);

    CommandLine result;
    const auto refuse = [&](const QString &why) {
        result.start = false;
        result.exitCode = 2;
        // simplified(): an argument with a line break in it still makes one line.
        result.err = QStringLiteral("%1: %2 (try --help)\n").arg(program, why.simplified());
        return result;
    };
    if (!parser.parse(arguments)) {
        // "Unknown option 'x'." as the middle of our line.
        QString why = parser.errorText();
        if (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        if (!why.isEmpty())
            why[0] = why[0].toLower();
        return refuse(why);
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    if (parser.isSet(help)) {
        result.start = false;
        result.out = HelpText(program);
    } else if (parser.isSet(version)) {
        result.start = false;
        result.out = QStringLiteral("Vorlan %1\n").arg(QStringLiteral(VORLAN_VERSION));
    }
    return result;
}

} // namespace app
