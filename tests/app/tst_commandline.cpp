// The command line: no arguments start the window; --help and --version
// answer and end; anything else is refused in one line with status 2.
#include "app/CommandLine.h"

#include <QTest>

using app::CommandLine;
using app::ParseCommandLine;

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("start");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");   // what standard output starts with
        QTest::addColumn<QString>("err");   // the whole line on standard error

        const QString exe = QStringLiteral("/usr/bin/Vorlan");
        const QString usage = QStringLiteral("Usage: Vorlan [--help | --version]\n");
        const QString version = QStringLiteral("Vorlan " VORLAN_VERSION "\n");
        QTest::newRow("none") << QStringList{exe} << true << 0 << QString() << QString();
        QTest::newRow("--help") << QStringList{exe, "--help"} << false << 0 << usage << QString();
        QTest::newRow("-h") << QStringList{exe, "-h"} << false << 0 << usage << QString();
        QTest::newRow("--version") << QStringList{exe, "--version"} << false << 0 << version << QString();
        QTest::newRow("-v") << QStringList{exe, "-v"} << false << 0 << version << QString();
        QTest::newRow("unknown option") << QStringList{exe, "--baud=9600"} << false << 2 << QString()
                                        << QStringLiteral("Vorlan: unknown option 'baud' (try --help)\n");
        QTest::newRow("two unknown") << QStringList{exe, "-x", "--y"} << false << 2 << QString()
                                     << QStringLiteral("Vorlan: unknown options: x, y (try --help)\n");
        QTest::newRow("argument") << QStringList{exe, "COM1"} << false << 2 << QString()
                                  << QStringLiteral("Vorlan: unexpected argument 'COM1' (try --help)\n");
        QTest::newRow("help and an argument") << QStringList{exe, "--help", "COM1"} << false << 2 << QString()
                                              << QStringLiteral("Vorlan: unexpected argument 'COM1' (try --help)\n");
        QTest::newRow("value for help") << QStringList{exe, "--help=1"} << false << 2 << QString()
                                        << QStringLiteral("Vorlan: unexpected value after '--help' (try --help)\n");
        QTest::newRow("after --") << QStringList{exe, "--", "--help"} << false << 2 << QString()
                                  << QStringLiteral("Vorlan: unexpected argument '--help' (try --help)\n");
        QTest::newRow("line break") << QStringList{exe, "a\nb"} << false << 2 << QString()
                                    << QStringLiteral("Vorlan: unexpected argument 'a b' (try --help)\n");
        QTest::newRow("named as started") << QStringList{"./build/vorlan-copy", "x"} << false << 2 << QString()
                                          << QStringLiteral("vorlan-copy: unexpected argument 'x' (try --help)\n");
    }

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
        QCOMPARE(command.out.isEmpty(), out.isEmpty());
        QCOMPARE(command.err, err);
    }

    // The help names both options and the variable that picks a device.
    void helpText()
    {
        const QString help = ParseCommandLine({QStringLiteral("Vorlan"), QStringLiteral("--help")}).out;
        for (const char *text : {"-h, --help", "-v, --version", "VORLAN_COMn"})
            QVERIFY2(help.contains(QLatin1String(text)), text);
        QVERIFY(help.endsWith(QLatin1Char('\n')));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
