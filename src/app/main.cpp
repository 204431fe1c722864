#include "CommandLine.h"
#include "Identity.h"
#include "ProfileStart.h"
#include "Vorlan.h"
#include "platform/FileNames.h"
#include "platform/Signals.h"
#include "platform/gui/Display.h"
#include "profiles/ProfileFile.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    // A reader of the recording that goes away, anywhere, is a failed write.
    platform::IgnoreWriteSignals();
    // --help, --version and refusals answer before any display is needed.
    // Arguments may be file and device names: every byte of them is kept.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << platform::DecodeName(QByteArray(argv[i]));
    const app::CommandLine command = app::ParseWithProfile(arguments, profiles::ProfilePath());
    // What was wrong in the profile file is said, and the start goes on.
    std::fputs(platform::EncodeName(command.err).constData(), stderr);
    if (!command.start) {
        std::fputs(platform::EncodeName(command.out).constData(), stdout);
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
