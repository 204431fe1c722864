#include "Vorlan.h"
#include "platform/gui/Display.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Without a display Qt would abort with a trace; say it plainly instead.
    if (!platform::HasDisplay()) {
        std::fprintf(stderr, "%s\n", qPrintable(platform::NoDisplayMessage(QString::fromLocal8Bit(argv[0]))));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(VORLAN_VERSION));
    g_app.InitInstance();
    return 0;
}
