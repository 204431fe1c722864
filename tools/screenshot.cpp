// Renders the terminal window to a PNG without a display: the program's own
// start-up on the offscreen platform, with a pseudo-terminal as COM1 so the
// window shows an open port. Usage: vorlan-screenshot FILE.png
#include "ui/VorlanDlg.h"
#include "app/Vorlan.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <pty.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The save folder shown is under the home folder: show a neutral one.
    qputenv("HOME", "/home/user");

    int master = -1;
    int slave = -1;
    char path[128] = {};
    if (::openpty(&master, &slave, path, nullptr, nullptr) < 0) {
        std::perror("vorlan-screenshot: pseudo-terminal");
        return 1;
    }
    ::close(slave);
    qputenv("VORLAN_COM1", path);

    QApplication app(argc, argv);
    const QString file = QString::fromLocal8Bit(argv[1]);
    bool saved = false;
    const QDeadlineTimer deadline(10000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *window = qobject_cast<CVorlanDlg *>(modal); window && window->isVisible()) {
            saved = window->grab().save(file, "PNG");
            window->close();
        } else if (modal && modal->isVisible()) {
            std::fprintf(stderr, "vorlan-screenshot: unexpected box: %s\n", qPrintable(modal->windowTitle()));
            modal->close();
        } else if (deadline.hasExpired()) {
            std::fprintf(stderr, "vorlan-screenshot: the window did not come up\n");
            poll.stop();
            QApplication::exit(1);
        }
    });
    poll.start(50);
    g_app.InitInstance();
    ::close(master);
    if (!saved)
        std::fprintf(stderr, "vorlan-screenshot: could not write %s\n", argv[1]);
    return saved ? 0 : 1;
}
