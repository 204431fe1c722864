// The programs as a user starts them: Vorlan without a display and its
// command line, the loopback device, the screenshot tool.
#include "PtyDevice.h"
#include "platform/Termios2.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class TestPrograms : public QObject {
    Q_OBJECT

    static QProcessEnvironment NoDisplay()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        return env;
    }

private slots:
    // One plain line saying what to do, no Qt abort.
    void noDisplay()
    {
        QProcess vorlan;
        vorlan.setProcessEnvironment(NoDisplay());
        vorlan.start(QStringLiteral(VORLAN_EXE));
        QVERIFY(vorlan.waitForFinished(10000));
        QCOMPARE(vorlan.exitStatus(), QProcess::NormalExit);
        QVERIFY(vorlan.exitCode() != 0);
        QVERIFY(vorlan.readAllStandardOutput().isEmpty());
        const QByteArray error = vorlan.readAllStandardError();
        QCOMPARE(error.count('\n'), 1);
        QVERIFY2(error.contains("no display") && error.contains("xvfb-run -a " VORLAN_EXE), error.constData());
    }

    // --help and --version answer without a display; a refused argument is
    // refused in one line with status 2, before a display is looked for.
    // Qt's own options are passed on.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("Vorlan " VORLAN_VERSION "\n")
                                   << QByteArray();
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage: Vorlan [OPTION]...\n")
                                << QByteArray();
        QTest::newRow("unknown") << QStringList{"--nope"} << 2 << QByteArray()
                                 << QByteArray("Vorlan: unknown option 'nope' (try --help)\n");
        QTest::newRow("rate out of range")
            << QStringList{"--port", "/dev/null", "-b", "4000001"} << 2 << QByteArray()
            << QByteArray("Vorlan: invalid value '4000001' for --baud; allowed: a whole number from 50 to 4000000, "
                          "e.g. 9600, 115200 or 250000 (try --help)\n");
        QTest::newRow("Qt's options and --version")
            << QStringList{"-style", "fusion", "-reverse", "--version"} << 0
            << QByteArray("Vorlan " VORLAN_VERSION "\n") << QByteArray();
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QProcess vorlan;
        vorlan.setProcessEnvironment(NoDisplay());
        vorlan.start(QStringLiteral(VORLAN_EXE), arguments);
        QVERIFY(vorlan.waitForFinished(10000));
        QCOMPARE(vorlan.exitStatus(), QProcess::NormalExit);
        QCOMPARE(vorlan.exitCode(), exitCode);
        const QByteArray output = vorlan.readAllStandardOutput();
        QVERIFY2(output.startsWith(out) && output.isEmpty() == out.isEmpty(), output.constData());
        QCOMPARE(vorlan.readAllStandardError(), err);
    }

    // Started on a device at a rate, with Qt's -platform instead of a
    // display: the program holds that device at that rate.
    void startsOnDevice()
    {
        PtyDevice device(5);
        QVERIFY(device.IsValid());
        QProcess vorlan;
        vorlan.setProcessEnvironment(NoDisplay());
        vorlan.start(QStringLiteral(VORLAN_EXE), {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                                  QStringLiteral("--port"), device.slavePath(),
                                                  QStringLiteral("--baud"), QStringLiteral("921600")});
        QVERIFY(vorlan.waitForStarted());
        std::uint32_t baud = 0;
        QTRY_VERIFY_WITH_TIMEOUT(!PortIsFree(device.slavePath()) && platform::GetExactBaud(device.master(), &baud) == 0
                                     && baud == 921600,
                                 10000);
        QCOMPARE(vorlan.state(), QProcess::Running);
        vorlan.terminate();
        QVERIFY(vorlan.waitForFinished(10000));
    }

    // Prints its device, echoes every byte, ends when its input closes.
    void loopbackEchoes()
    {
        QProcess loopback;
        loopback.start(QStringLiteral(LOOPBACK_EXE));
        QVERIFY(loopback.waitForStarted());
        QTRY_VERIFY(loopback.canReadLine());
        const QByteArray path = loopback.readLine().trimmed();
        QVERIFY(path.startsWith("/dev/pts/"));

        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        const QByteArray sent("AT\r\n\x00\xff\x7f", 7);
        QCOMPARE(::write(fd, sent.constData(), size_t(sent.size())), ssize_t(sent.size()));
        QByteArray echoed;
        QDeadlineTimer deadline(5000);
        while (echoed.size() < sent.size() && !deadline.hasExpired()) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 50) > 0) {
                char buffer[64];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0)
                    echoed.append(buffer, n);
            }
        }
        ::close(fd);
        QCOMPARE(echoed, sent);

        loopback.closeWriteChannel();
        QVERIFY(loopback.waitForFinished(5000));
        QCOMPARE(loopback.exitCode(), 0);
    }

    // The window with an open port, in the dialog colours, written where asked.
    void screenshot()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("window.png"));
        QProcess tool;
        tool.start(QStringLiteral(SCREENSHOT_EXE), {file});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        const QImage image(file);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() > image.height());
        QCOMPARE(image.pixelColor(image.width() - 2, image.height() / 2), QColor(235, 240, 255));
    }
};

QTEST_MAIN(TestPrograms)
#include "tst_programs.moc"
