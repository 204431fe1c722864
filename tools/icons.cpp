// Renders the program's icon (resource 128) for the desktop's icon theme:
// vorlan-icons FOLDER NAME SIZE... writes FOLDER/NxN/apps/NAME.png for each
// size, drawn afresh at that size from the same drawing the window shows.
#include "res/Drawings.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FOLDER NAME SIZE...\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "%s: not a size: %s\n", argv[0], argv[i]);
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
        if (!QDir().mkpath(dir) || !res::draw::SerialPlug(size).save(file, "PNG")) {
            std::fprintf(stderr, "%s: could not write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
