// The programs as a user starts them: Vorlan without a display and its
// command line, the loopback device, the screenshot tool.
#include "FileBytes.h"
#include "PtyDevice.h"
#include "platform/Termios2.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace {

// The program started with its arguments as bytes (QProcess would re-encode
// them as text), offscreen, in this process's environment.
class Started {
public:
    explicit Started(const QList<QByteArray> &arguments)
    {
        QList<QByteArray> all{VORLAN_EXE, "-platform", "offscreen"};
        all += arguments;
        std::vector<char *> argv;
        for (QByteArray &argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, VORLAN_EXE, nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
    }
    ~Started() { End(); }
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;

    pid_t pid() const { return m_pid; }
    // Ends it with SIGTERM; how it ended (a wait status).
    int End()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, &m_status, 0);
            m_pid = -1;
        }
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_status = 0;
};

// The signals a process ignores, from /proc.
quint64 IgnoredSignals(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigIgn:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

} // namespace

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

    // What is wrong in the profile file is said before anything else, and
    // the start goes on (here to find no display); an unknown --profile is
    // refused.
    void profileFile()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        QVERIFY(QDir(config.path()).mkpath(QStringLiteral("vorlan")));
        const QString path = config.filePath(QStringLiteral("vorlan/vorlan.conf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("[default]\nbaud=fast\n") > 0);
        file.close();
        QProcessEnvironment environment = NoDisplay();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        const auto run = [&](const QStringList &arguments, int exitCode) {
            QProcess vorlan;
            vorlan.setProcessEnvironment(environment);
            vorlan.start(QStringLiteral(VORLAN_EXE), arguments);
            if (!vorlan.waitForFinished(10000) || vorlan.exitCode() != exitCode)
                return QStringList{QStringLiteral("failed")};
            return QString::fromLocal8Bit(vorlan.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        };
        const QStringList started = run({}, 1);
        QCOMPARE(started.size(), 2);
        QCOMPARE(started.first(), QStringLiteral("Vorlan: %1:2: invalid value 'fast' for baud; allowed: a whole number "
                                                 "from 50 to 4000000, e.g. 9600, 115200 or 250000")
                                      .arg(path));
        QVERIFY2(started.last().contains(QLatin1String("no display")), qPrintable(started.last()));
        QCOMPARE(run({"--profile", "lab"}, 2),
                 QStringList{"Vorlan: unknown profile 'lab' for --profile; allowed: default (try --help)"});
        QCOMPARE(run({"--no-profile", "--version"}, 0), QStringList());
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

    void nameBytesFromCommandLine_data()
    {
        QTest::addColumn<QByteArray>("option");
        QTest::addColumn<QByteArray>("name");
        for (const char *option : {"--log", "--port"}) {
            QTest::addRow("%s, two 0xFF", option) << QByteArray(option) << QByteArray("name-\xff\xff");
            QTest::addRow("%s, Latin-1", option) << QByteArray(option) << QByteArray("caf\xe9");
            QTest::addRow("%s, cut short", option) << QByteArray(option) << QByteArray("a\xe4\xb8");
            QTest::addRow("%s, UTF-8", option) << QByteArray(option) << QByteArray("\xe4\xb8\xad");
        }
    }

    // A file or device named on the command line is the one used, byte for
    // byte, whatever the bytes are: --log records to it, --port opens it.
    void nameBytesFromCommandLine()
    {
        QFETCH(QByteArray, option);
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PtyDevice device(1);
        QVERIFY(device.IsValid());
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        // QTemporaryDir removes by Qt's names, which are not these.
        const auto remove = qScopeGuard([&] { ::unlink(path.constData()); });
        QByteArray log = path;
        QList<QByteArray> arguments{option, path};
        if (option == "--port") {
            // The device under that name, and a recording to see it work.
            QCOMPARE(::symlink(device.slavePath().toLocal8Bit().constData(), path.constData()), 0);
            qunsetenv("VORLAN_COM1");
            log = QFile::encodeName(dir.filePath(QStringLiteral("port.log")));
            arguments << "--log" << log;
        }
        Started vorlan(arguments);
        QVERIFY(vorlan.pid() > 0);
        // Bytes sent until one is recorded: the port drops what came before
        // it was set up.
        QTRY_VERIFY_WITH_TIMEOUT(::write(device.master(), "x", 1) == 1 && ReadFileBytes(log).startsWith("x"), 10000);
        QVERIFY(WIFSIGNALED(vorlan.End()));
    }

    // A write to a pipe whose reader has gone (a recording's, a port
    // server's) fails like any other; its signal never ends the program.
    void writeSignalsIgnored()
    {
        PtyDevice device(1);
        QVERIFY(device.IsValid());
        Started vorlan({});
        QVERIFY(vorlan.pid() > 0);
        const quint64 mask = (quint64(1) << (SIGPIPE - 1)) | (quint64(1) << (SIGXFSZ - 1));
        QTRY_COMPARE_WITH_TIMEOUT(IgnoredSignals(vorlan.pid()) & mask, mask, 10000);
        QCOMPARE(::kill(vorlan.pid(), SIGPIPE), 0);
        // Taken in the order of their numbers: SIGPIPE first, had it counted.
        const int status = vorlan.End();
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGTERM);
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
