// A start with the profile file: [default]'s settings, --profile's group over
// them, the command line over both, --no-profile without the file; what is
// wrong in the file said in one line each while the rest still counts.
#include "app/ProfileStart.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using app::CommandLine;
using app::ParseWithProfile;

namespace {

// The start-up choices a profile can make, as one text.
QString Describe(const StartOptions &o)
{
    // An unset optional shows as "-", so "nobody chose" can be told from a chosen 0 or false.
    const auto number = [](const std::optional<int> &n) { return n ? QString::number(*n) : QStringLiteral("-"); };
    const auto on = [](const std::optional<bool> &b) { return b ? QString::number(*b) : QStringLiteral("-"); };
    // Two texts are joined, each counting its places from %1. Enums are printed as their numbers,
    // which is why rtscts is expected as flow=1 and lf as end=1.
    return QStringLiteral("port=%1 baud=%2 parity=%3 data=%4 stop=%5 flow=%6 end=%7 hex=%8/%9 clear=%10 ")
               .arg(o.port.isEmpty() ? QStringLiteral("-") : o.port, number(o.baud),
                    o.parity ? QString(QLatin1Char(*o.parity)) : QStringLiteral("-"), number(o.dataBits),
                    number(o.stopBits))
               .arg(int(o.flow))
               .arg(int(o.lineEnd))
               .arg(on(o.hexDisplay), on(o.hexSend), on(o.autoClear))
        + QStringLiteral("stamps=%1 log=%2 period=%3 top=%4 dtr=%5 rts=%6")
              .arg(int(o.timestamps))
              .arg(o.log.isEmpty() ? QStringLiteral("-") : o.log, number(o.period))
              .arg(int(o.onTop))
              .arg(int(o.lowerDtr))
              .arg(int(o.lowerRts));
}

// What Describe() gives when neither file nor arguments set anything. Options held as optionals or
// texts show "-", while the plain switches and enums show 0.
const QString kDefaults = QStringLiteral(
    "port=- baud=- parity=- data=- stop=- flow=0 end=0 hex=-/- clear=- stamps=0 log=- period=- top=0 dtr=0 rts=0");

// A file holding every key, and one to choose over it.
const QByteArray kTwoGroups = "; the bench\n"
                              "[default]\n"
                              "port=/dev/ttyUSB0\n"
                              "baud=115200\n"
                              "parity=E\n"
                              "timestamps=true\n"
                              "\n"
                              "[lab board]\n"
                              "baud = 57600\n"
                              "timestamps=false\n"
                              "log=\"lab, today.log\"\n";

} // namespace

// The temporary folder lives as long as the test object and is shared by all rows. That works
// because Start() puts the file into the wanted state each time, so a row does not see the one
// before.
class TestProfileStart : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Path() const { return m_dir.filePath(QStringLiteral("vorlan/vorlan.conf")); }

    // Writes the file (none: no file) and starts with `arguments`.
    CommandLine Start(const std::optional<QByteArray> &text, const QStringList &arguments)
    {
        // The file of an earlier call goes first, so a call without text really meets a missing
        // file. Removing one that isn't there does no harm.
        QFile::remove(Path());
        if (text) {
            QFile file(Path());
            // The folder is made first, since open() creates files but not folders. QVERIFY can't
            // be used here, as it returns without a value; a failed write gives an empty
            // CommandLine instead.
            if (!QDir().mkpath(m_dir.filePath(QStringLiteral("vorlan"))) || !file.open(QIODevice::WriteOnly)
                || file.write(*text) != text->size())
                return {};
        }
        // The list begins with a program name, as argv does. The file was closed at the end of the
        // block above, so its whole text is on disk by now.
        return ParseWithProfile(QStringList{QStringLiteral("/usr/bin/Vorlan")} + arguments, Path());
    }

private slots:
    void files_data()
    {
        // An optional keeps two cases apart: no value means there is no file, an empty value means
        // a file of no bytes. Neither may cause a message.
        QTest::addColumn<std::optional<QByteArray>>("text");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("err"); // after "Vorlan: FILE:"
        QTest::newRow("no file") << std::optional<QByteArray>() << kDefaults << QStringList();
        QTest::newRow("empty") << std::optional<QByteArray>("") << kDefaults << QStringList();
        QTest::newRow("comments alone") << std::optional<QByteArray>("; nothing yet\n\n") << kDefaults << QStringList();
        // The three false values must show as 0 and not as "-", because the file did choose them.
        // "True" with a capital counts as true.
        QTest::newRow("every key")
            << std::optional<QByteArray>("[default]\nport=rfc2217://lab:2217\nbaud=250000\nparity=O\ndata-bits=7\n"
                                         "stop-bits=2\nflow=rtscts\nline-end=lf\nhex-display=false\nhex-send=false\n"
                                         "auto-clear=false\ntimestamps=true\nlog=/tmp/x.log\nperiod=250\non-top=true\n"
                                         "lower-dtr=true\nlower-rts=True\n")
            << QStringLiteral("port=rfc2217://lab:2217 baud=250000 parity=O data=7 stop=2 flow=1 end=1 hex=0/0 "
                              "clear=0 stamps=1 log=/tmp/x.log period=250 top=1 dtr=1 rts=1")
            << QStringList();
        // hex-display turns to 1 while hex-send, which the file leaves out, stays "-". A switch
        // set to false looks the same as one never set.
        QTest::newRow("flags false, switches true")
            << std::optional<QByteArray>("[default]\ntimestamps=false\non-top=false\nhex-display=true\n")
            << QStringLiteral("port=- baud=- parity=- data=- stop=- flow=0 end=0 hex=1/- clear=- stamps=0 log=- "
                              "period=- top=0 dtr=0 rts=0")
            << QStringList();
        // The result shared by the rows below, where baud=9600 is the one usable setting: whatever
        // else is wrong in the text, that line must still count.
        const QString baud = QStringLiteral("port=- baud=9600 parity=- data=- stop=- flow=0 end=0 hex=-/- clear=- "
                                            "stamps=0 log=- period=- top=0 dtr=0 rts=0");
        QTest::newRow("bad line")
            << std::optional<QByteArray>("[default]\nbaud=9600\nparity\n") << baud
            << QStringList{"3: neither [group], key=value nor a comment"};
        QTest::newRow("unknown key")
            << std::optional<QByteArray>("[default]\nspeed=1\nbaud=9600\n") << baud
            << QStringList{"2: unknown key 'speed'; allowed: port, baud, parity, data-bits, stop-bits, flow, "
                           "line-end, hex-display, hex-send, auto-clear, timestamps, log, period, on-top, lower-dtr, "
                           "lower-rts"};
        // Four faults give four messages in file order, and the options they name stay unset. An
        // empty port is refused as well, so it shows "-" like an absent one.
        QTest::newRow("bad values")
            << std::optional<QByteArray>("[default]\nbaud=9600\nparity=X\nperiod=0\ntimestamps=yes\nport=\n")
            << baud
            << QStringList{"3: invalid value 'X' for parity; allowed: N, O, E",
                           "4: invalid value '0' for period; allowed: a whole number of milliseconds from 1 to 86400000",
                           "5: invalid value 'yes' for timestamps; allowed: true, false",
                           "6: invalid value '' for port; allowed: a device path, e.g. /dev/ttyUSB0"};
        // A key may be repeated, but the bad second value is reported and dropped, and the 9600
        // before it stays.
        QTest::newRow("a bad value does not undo an earlier good one")
            << std::optional<QByteArray>("[default]\nbaud=9600\nbaud=fast\n") << baud
            << QStringList{"3: invalid value 'fast' for baud; allowed: a whole number from 50 to 4000000, e.g. 9600, "
                           "115200 or 250000"};
        // The 1200 comes before any header, so it is reported and does not take part; the 9600 of
        // [default] is what counts.
        QTest::newRow("outside any group")
            << std::optional<QByteArray>("baud=1200\n[default]\nbaud=9600\n") << baud
            << QStringList{"1: 'baud' outside any group; allowed: after [default] or [NAME]"};
        // [x] has an unknown key and a bad number, but nobody asked for it, so its faults are not
        // mentioned.
        QTest::newRow("other groups are not read")
            << std::optional<QByteArray>("[default]\nbaud=9600\n[x]\nspeed=1\nbaud=fast\n") << baud << QStringList();
    }
    void files()
    {
        QFETCH(std::optional<QByteArray>, text);
        // Kept for the comparison at the end; with no file the fallback is never compared.
        const QByteArray before = text.value_or(QByteArray());
        const CommandLine command = Start(text, {});
        QVERIFY(command.start);
        QTEST(Describe(command.options), "options");
        QFETCH(QStringList, err);
        // The path is known only when the test runs, so the rows hold the rest: "3: ..." becomes
        // "Vorlan: PATH:3: ..." with a line end.
        for (QString &line : err)
            line = QStringLiteral("Vorlan: %1:%2\n").arg(Path(), line);
        // The whole text is compared, so a message too many fails just as a missing one does, and
        // a row with an empty list demands silence.
        QCOMPARE(command.err, err.join(QString()));
        // The user's file is only read.
        if (text) {
            QFile file(Path());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
        }
    }

    void precedence_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("options");
        // The port is fixed in the text because it comes from [default] and [lab board] doesn't
        // set one. The four arguments are the settings that differ from row to row.
        const auto with = [](const char *baud, const char *parity, int stamps, const char *log) {
            return QStringLiteral("port=/dev/ttyUSB0 baud=%1 parity=%2 data=- stop=- flow=0 end=0 hex=-/- clear=- "
                                  "stamps=%3 log=%4 period=- top=0 dtr=0 rts=0")
                .arg(QLatin1String(baud), QLatin1String(parity))
                .arg(stamps)
                .arg(QLatin1String(log));
        };
        QTest::newRow("[default]") << QStringList() << with("115200", "E", 1, "-");
        // Choosing the base group by name changes nothing: the result equals that of no argument.
        QTest::newRow("--profile default") << QStringList{"--profile", "default"} << with("115200", "E", 1, "-");
        // baud, timestamps and log come from the chosen group, parity=E from [default] below it.
        // The false must be able to switch off the true of [default], so stamps is 0.
        QTest::newRow("--profile over [default]")
            << QStringList{"--profile", "lab board"} << with("57600", "E", 0, "lab, today.log");
        QTest::newRow("--profile=NAME") << QStringList{"--profile=lab board"} << with("57600", "E", 0, "lab, today.log");
        // -b stands before --profile and still wins, so the place on the command line doesn't
        // matter. --timestamps overrides the group's false, while the log, not given here, stays
        // the group's.
        QTest::newRow("command line over both")
            << QStringList{"-b", "9600", "--profile", "lab board", "--parity", "N", "--timestamps"}
            << with("9600", "N", 1, "lab, today.log");
        // with() always names ttyUSB0, so the expected port is exchanged afterwards. The rest
        // still comes from [default].
        QTest::newRow("command line's port") << QStringList{"--port", "/dev/ttyS1", "--baud=300"}
                                             << with("300", "E", 1, "-").replace("ttyUSB0", "ttyS1");
        QTest::newRow("--no-profile") << QStringList{"--no-profile"} << kDefaults;
        // There is no group 'x', yet nothing is refused: --no-profile wins and the name is not
        // looked up.
        QTest::newRow("--no-profile with --profile") << QStringList{"--no-profile", "--profile", "x"} << kDefaults;
    }
    void precedence()
    {
        QFETCH(QStringList, arguments);
        const CommandLine command = Start(kTwoGroups, arguments);
        QVERIFY(command.start);
        // A good file with good arguments must be silent, whichever source wins.
        QCOMPARE(command.err, QString());
        QTEST(Describe(command.options), "options");
    }

    // An unknown --profile is refused as a bad option is: one line, status 2.
    void unknownProfile_data()
    {
        // In these rows, FILE stands for the path, which unknownProfile() fills in when it runs.
        QTest::addColumn<std::optional<QByteArray>>("text");
        QTest::addColumn<QString>("why");
        QTest::newRow("not in the file") << std::optional<QByteArray>(kTwoGroups)
                                         << QStringLiteral("unknown profile 'lab' for --profile; allowed: default, lab board");
        // The file can be read but has no group, so there is no name to offer and the message
        // points at the file instead.
        QTest::newRow("no group at all") << std::optional<QByteArray>("; empty\n")
                                         << QStringLiteral("unknown profile 'lab' for --profile; allowed: none in FILE");
        // A missing file is passed over in silence in files_data(), but it is an error once a
        // group of it is asked for by name.
        QTest::newRow("no file") << std::optional<QByteArray>()
                                 << QStringLiteral("unknown profile 'lab' for --profile: FILE: No such file or directory");
    }
    void unknownProfile()
    {
        QFETCH(std::optional<QByteArray>, text);
        QFETCH(QString, why);
        const CommandLine command = Start(text, {"--profile", "lab"});
        // The program must not start, and the exit code is 2 in all three cases.
        QVERIFY(!command.start);
        QCOMPARE(command.exitCode, 2);
        // replace() changes the local copy that QFETCH made, so the row itself keeps its FILE.
        QCOMPARE(command.err, QStringLiteral("Vorlan: %1 (try --help)\n").arg(why.replace("FILE", Path())));
        // Help and refusals of the command line come first, as without a file.
        QCOMPARE(Start(text, {"--profile", "lab", "--help"}).exitCode, 0);
        // The option without its name gives the same message in every row, with or without a file,
        // and says nothing about the path.
        QCOMPARE(Start(text, {"--profile"}).err,
                 QStringLiteral("Vorlan: missing value after '--profile'; allowed: a group of the profile file (try --help)\n"));
    }
};

// The start options are worked out without a window, so a core application is enough.
QTEST_GUILESS_MAIN(TestProfileStart)
#include "tst_profilestart.moc"
