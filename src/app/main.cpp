#include "CommandLine.h"
#include "Identity.h"
#include "Vorlan.h"
#include "platform/gui/Display.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    // --help, --version and refusals answer before any display is needed.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const app::CommandLine command = app::ParseCommandLine(arguments);
    if (!command.start) {
        std::fputs(qPrintable(command.out), stdout);
        std::fputs(qPrintable(command.err), stderr);
        return command.exitCode;
    }
    // Without a display Qt would abort with a trace; say it plainly instead.
    if (!platform::HasDisplay() && !command.windowSystemChosen) {
        std::fprintf(stderr, "%s\n", qPrintable(platform::NoDisplayMessage(QString::fromLocal8Bit(argv[0]))));
        return 1;
    }
    // Qt's own options are still in argv: QApplication takes them.
    QApplication app(argc, argv);
    app::SetIdentity();
    g_app.m_startOptions = command.options;
    g_app.InitInstance();
    return 0;
}
