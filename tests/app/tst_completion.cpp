// The bash completion: options, serial devices and the values of each option
// with a set, as bash asks _Vorlan for them.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// Runs the real completion script in a fresh bash for each question, with temporary folders in
// place of /dev, /sys and the settings folder, so results do not depend on the machine's own
// devices. initTestCase() fills the folders once; the tests only read them through Complete().
class TestCompletion : public QObject {
    Q_OBJECT

    QTemporaryDir m_dev; // a /dev with serial devices and others
    QTemporaryDir m_sys; // its /sys/class/tty, and the consoles in "consoles"
    QTemporaryDir m_config; // $XDG_CONFIG_HOME, with a profile file
    // Replaced by each successful run of Complete(), so it must be looked at before the next call.
    // A failed run leaves the old content.
    QStringList m_options; // what _Vorlan last asked of bash with compopt

    // What _Vorlan offers for the command line `words`, the last one being
    // completed; DEV in a word stands for the device folder.
    QStringList Complete(QStringList words)
    {
        // The folder's name differs on each run, so rows write DEV and the real path is put in
        // here; the replies are turned back the same way below.
        words.replaceInStrings(QStringLiteral("DEV"), m_dev.path());
        QStringList quoted;
        // The quotes keep a blank or an empty word as one element of COMP_WORDS. A word with a
        // single quote in it would end the quoting early, so rows must not use one.
        for (const QString &word : words)
            quoted << QLatin1Char('\'') + word + QLatin1Char('\'');
        // compopt answers only while bash completes: recorded instead.
        const QString script =
            QStringLiteral("_Vorlan_dev='%1'; _Vorlan_sys='%2/tty'; _Vorlan_consoles='%2/consoles'; source '%3'; "
                           "options=(); compopt() { local IFS=' '; options+=(\"$*\"); }; COMP_WORDS=(%4); COMP_CWORD=%5; "
                           "_Vorlan; printf '%s\\n' \"${options[@]/#/compopt }\" \"${COMPREPLY[@]}\"")
                .arg(m_dev.path(), m_sys.path(), QStringLiteral(COMPLETION_FILE), quoted.join(u' '))
                .arg(words.size() - 1);
        QProcess bash;
        bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"), script});
        // A bash that cannot start, runs over ten seconds or ends with an error gives one
        // "failed:" reply, so the comparison in the test shows bash's own message.
        if (!bash.waitForFinished(10000) || bash.exitCode() != 0)
            return {QStringLiteral("failed: ") + QString::fromLocal8Bit(bash.readAllStandardError())};
        // With no options and no replies printf still writes one blank line; skipping empty parts
        // turns that into an empty list.
        QStringList replies = QString::fromLocal8Bit(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        replies.replaceInStrings(m_dev.path(), QStringLiteral("DEV"));
        m_options.clear();
        // The script prints the recorded compopt calls first, each marked with "compopt ", which
        // is 8 characters: "compopt -o nosort" is kept as "-o nosort". What remains are the
        // replies.
        while (!replies.isEmpty() && replies.first().startsWith(QLatin1String("compopt ")))
            m_options << replies.takeFirst().mid(8);
        return replies;
    }

private slots:
    // Qt Test runs this once before the other tests. If a check fails here, they are not run, so
    // none works on half-filled folders.
    void initTestCase()
    {
        QVERIFY(m_dev.isValid());
        QVERIFY(m_sys.isValid());
        QVERIFY(m_config.isValid());
        QVERIFY(QDir(m_config.path()).mkpath(QStringLiteral("vorlan")));
        QFile profiles(m_config.filePath(QStringLiteral("vorlan/vorlan.conf")));
        QVERIFY(profiles.open(QIODevice::WriteOnly));
        // Each line tests the reading of group names: a comment with brackets is no group, %20
        // stands for a blank, indentation and a trailing comment are dropped. The repeated default
        // is offered once, and [General] and [%General] together give one General.
        QVERIFY(profiles.write("; [not a group]\n[default]\nbaud=9600\n[lab%20board]\n  [bench] ; mine\n"
                               "[General]\nx=1\n[%General]\n[default]\n")
                > 0);
        // Writes the buffered text to disk before bash reads the file.
        profiles.close();
        // The bash processes started later inherit this variable, which leads the script to the
        // file above.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        QDir dev(m_dev.path());
        QVERIFY(dev.mkpath(QStringLiteral("serial/by-id")));
        // Plain empty files stand for the devices. tty0, console and null are there to be left out
        // when serial devices are offered.
        for (const char *name : {"serial/by-id/usb-FTDI_FT232R_A1-if00-port0", "ttyUSB0", "ttyUSB1", "ttyUSB2",
                                 "ttyACM0", "ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyAMA0", "tty0", "console", "null"}) {
            QFile file(dev.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // An adapter that is a console, reached through its link by id too.
        QVERIFY(QFile::link(QStringLiteral("../../ttyUSB2"),
                            dev.filePath(QStringLiteral("serial/by-id/usb-Prolific_PL2303-if00-port0"))));
        // ttyS0 and ttyS1 have UARTs, ttyS2 is a placeholder of the 8250
        // driver (type 0), ttyS3 has no driver; ttyAMA0 has one, and no type.
        QDir sys(m_sys.path());
        // Builds the folder of one port, with a driver and, unless type is null, a type file. It
        // returns false on any failure, so one check can cover all the ports.
        const auto uart = [&](const char *name, const char *type) {
            const QString folder = QStringLiteral("tty/") + QLatin1String(name);
            if (!sys.mkpath(folder + QStringLiteral("/device/driver")))
                return false;
            if (!type)
                return true;
            QFile file(sys.filePath(folder + QStringLiteral("/type")));
            return file.open(QIODevice::WriteOnly) && file.write(type) > 0;
        };
        QVERIFY(uart("ttyS0", "4\n") && uart("ttyS1", "4\n") && uart("ttyS2", "0\n") && uart("ttyAMA0", nullptr));
        // This port has a folder but no driver in it. The USB and ACM devices get no folder at
        // all, and completes_data() still expects them to be offered.
        QVERIFY(sys.mkpath(QStringLiteral("tty/ttyS3")));
        // The kernel's consoles: the first serial port and the second adapter.
        QFile consoles(sys.filePath(QStringLiteral("consoles")));
        QVERIFY(consoles.open(QIODevice::WriteOnly));
        // Laid out like Linux's /proc/consoles, with the device name in the first column. ttyUSB2
        // must vanish both under its own name and under its link by id.
        QVERIFY(consoles.write("ttyS0                -W- (EC  p a)    4:64\n"
                               "ttyUSB2              -W- (E     a)  188:2\n"
                               "tty0                 -WU (E  p  )    4:1\n")
                > 0);
    }

    // Each row holds the words typed so far and the replies expected, in that order; a different
    // order fails too.
    void completes_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("replies");
        const QStringList rates{"300",    "600",     "1200",    "2400",    "4800",    "9600",    "19200",
                                "38400",  "43000",   "56000",   "57600",   "115200",  "230400",  "460800",
                                "500000", "576000",  "921600",  "1000000", "1152000", "1500000", "2000000",
                                "2500000", "3000000", "3500000", "4000000"};
        QTest::newRow("rates") << QStringList{"Vorlan", "-b", ""} << rates;
        QTest::newRow("a rate") << QStringList{"Vorlan", "--baud", "92"} << QStringList{"921600"};
        // Bash splits words at the equals sign, so "--baud=40" reaches the script as three words,
        // and only "40" is to be completed.
        QTest::newRow("rate after =") << QStringList{"Vorlan", "--baud", "=", "40"} << QStringList{"4000000"};
        // Left out are ttyS0 and ttyUSB2 as consoles, the latter's link by id, ttyS2 for its type
        // 0 and ttyS3 for having no driver. ttyAMA0 stays although it has no type file.
        QTest::newRow("devices") << QStringList{"Vorlan", "-p", ""}
                                 << QStringList{"DEV/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", "DEV/ttyUSB0",
                                                "DEV/ttyUSB1", "DEV/ttyACM0", "DEV/ttyS1", "DEV/ttyAMA0"};
        QTest::newRow("not the console") << QStringList{"Vorlan", "-p", "DEV/ttyS"} << QStringList{"DEV/ttyS1"};
        QTest::newRow("a device") << QStringList{"Vorlan", "--port", "DEV/ttyAC"} << QStringList{"DEV/ttyACM0"};
        // No serial device begins this way, yet a path typed by hand is still completed from the
        // files there.
        QTest::newRow("another path") << QStringList{"Vorlan", "--port", "DEV/nu"} << QStringList{"DEV/null"};
        QTest::newRow("parity") << QStringList{"Vorlan", "--parity", ""} << QStringList{"N", "O", "E"};
        QTest::newRow("data bits") << QStringList{"Vorlan", "--data-bits", ""} << QStringList{"8", "7", "6"};
        QTest::newRow("stop bits") << QStringList{"Vorlan", "--stop-bits", ""} << QStringList{"1", "2"};
        QTest::newRow("line end") << QStringList{"Vorlan", "--line-end", "c"} << QStringList{"crlf", "cr"};
        QTest::newRow("log file") << QStringList{"Vorlan", "--log", "DEV/nu"} << QStringList{"DEV/null"};
        QTest::newRow("flow") << QStringList{"Vorlan", "--flow", ""} << QStringList{"none", "rtscts", "xonxoff"};
        QTest::newRow("switch") << QStringList{"Vorlan", "--hex-send", ""} << QStringList{"true", "false"};
        // The period is a free number, so there is nothing to offer.
        QTest::newRow("period") << QStringList{"Vorlan", "--period", ""} << QStringList{};
        // The names come sorted, capitals first, and the blank is escaped with a backslash so that
        // the shell reads the completed name as one word.
        QTest::newRow("profiles") << QStringList{"Vorlan", "--profile", ""}
                                  << QStringList{"General", "bench", "default", "lab\\ board"};
        QTest::newRow("a profile") << QStringList{"Vorlan", "--profile", "l"} << QStringList{"lab\\ board"};
        QTest::newRow("protocol") << QStringList{"Vorlan", "--protocol", "x"} << QStringList{"xmodem", "xmodem-1k"};
        QTest::newRow("options") << QStringList{"Vorlan", "-b", "9600", "--l"}
                                 << QStringList{"--lower-dtr", "--lower-rts", "--line-end", "--log"};
        // A single dash offers the long names only; short forms such as -b and -p are not listed.
        QTest::newRow("every option")
            << QStringList{"Vorlan", "-"}
            << QStringList{"--port",      "--baud",      "--parity",   "--data-bits", "--stop-bits", "--lower-dtr",
                           "--lower-rts", "--line-end", "--flow",     "--timestamps", "--log",
                           "--hex-display", "--hex-send", "--auto-clear", "--period", "--on-top", "--echo", "--profile",
                           "--no-profile", "--commands", "--plot", "--protocol", "--zmodem-auto",      "--help",     "--version"};
        QTest::newRow("echo") << QStringList{"Vorlan", "--ec"} << QStringList{"--echo"};
        // Nothing is offered before a dash is typed, in line with the parser, which refuses plain
        // arguments.
        QTest::newRow("no argument but options") << QStringList{"Vorlan", ""} << QStringList{};
    }
    void completes()
    {
        QFETCH(QStringList, words);
        QTEST(Complete(words), "replies");
    }

    // The rates come slowest first, and bash is told to keep that order
    // rather than sort them as text (1000000 before 115200).
    void ratesBySpeed()
    {
        const QStringList rates = Complete({"Vorlan", "--baud", ""});
        QCOMPARE(m_options, QStringList{"-o nosort"});
        // An empty or one-element list counts as sorted, so without this a failed run would pass
        // the next check.
        QVERIFY(rates.size() > 20);
        QVERIFY(std::is_sorted(rates.begin(), rates.end(),
                               [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); }));
        // As text 1000000 would come first among the rates beginning with 1; by speed it is 1200.
        QCOMPARE(Complete({"Vorlan", "-b", "1"}).first(), QStringLiteral("1200"));
        QCOMPARE(m_options, QStringList{"-o nosort"});
        // Other values keep bash's own order.
        Complete({"Vorlan", "--parity", ""});
        // An empty list shows that nosort is asked for rates only, and that nothing is left over
        // from the call before.
        QCOMPARE(m_options, QStringList());
    }
};

// No display is needed, and Complete() waits for bash directly, so no event loop has to run.
QTEST_GUILESS_MAIN(TestCompletion)
#include "tst_completion.moc"
