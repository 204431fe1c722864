// The bash completion: options, serial devices and the values of each option
// with a set, as bash asks _Vorlan for them.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestCompletion : public QObject {
    Q_OBJECT

    QTemporaryDir m_dev; // a /dev with serial devices and others

    // What _Vorlan offers for the command line `words`, the last one being
    // completed; DEV in a word stands for the device folder.
    QStringList Complete(QStringList words)
    {
        words.replaceInStrings(QStringLiteral("DEV"), m_dev.path());
        QStringList quoted;
        for (const QString &word : words)
            quoted << QLatin1Char('\'') + word + QLatin1Char('\'');
        const QString script = QStringLiteral("_Vorlan_dev='%1'; source '%2'; COMP_WORDS=(%3); COMP_CWORD=%4; "
                                              "_Vorlan; printf '%s\\n' \"${COMPREPLY[@]}\"")
                                   .arg(m_dev.path(), QStringLiteral(COMPLETION_FILE), quoted.join(u' '))
                                   .arg(words.size() - 1);
        QProcess bash;
        bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"), script});
        if (!bash.waitForFinished(10000) || bash.exitCode() != 0)
            return {QStringLiteral("failed: ") + QString::fromLocal8Bit(bash.readAllStandardError())};
        QStringList replies = QString::fromLocal8Bit(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        replies.replaceInStrings(m_dev.path(), QStringLiteral("DEV"));
        return replies;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dev.isValid());
        QDir dev(m_dev.path());
        QVERIFY(dev.mkpath(QStringLiteral("serial/by-id")));
        for (const char *name : {"serial/by-id/usb-FTDI_FT232R_A1-if00-port0", "ttyUSB0", "ttyUSB1", "ttyACM0",
                                 "ttyS0", "tty0", "console", "null"}) {
            QFile file(dev.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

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
        QTest::newRow("rate after =") << QStringList{"Vorlan", "--baud", "=", "40"} << QStringList{"4000000"};
        QTest::newRow("devices") << QStringList{"Vorlan", "-p", ""}
                                 << QStringList{"DEV/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", "DEV/ttyUSB0",
                                                "DEV/ttyUSB1", "DEV/ttyACM0", "DEV/ttyS0"};
        QTest::newRow("a device") << QStringList{"Vorlan", "--port", "DEV/ttyA"} << QStringList{"DEV/ttyACM0"};
        QTest::newRow("another path") << QStringList{"Vorlan", "--port", "DEV/nu"} << QStringList{"DEV/null"};
        QTest::newRow("parity") << QStringList{"Vorlan", "--parity", ""} << QStringList{"N", "O", "E"};
        QTest::newRow("data bits") << QStringList{"Vorlan", "--data-bits", ""} << QStringList{"8", "7", "6"};
        QTest::newRow("stop bits") << QStringList{"Vorlan", "--stop-bits", ""} << QStringList{"1", "2"};
        QTest::newRow("line end") << QStringList{"Vorlan", "--line-end", "c"} << QStringList{"crlf", "cr"};
        QTest::newRow("log file") << QStringList{"Vorlan", "--log", "DEV/nu"} << QStringList{"DEV/null"};
        QTest::newRow("flow") << QStringList{"Vorlan", "--flow", ""} << QStringList{"none", "rtscts", "xonxoff"};
        QTest::newRow("options") << QStringList{"Vorlan", "-b", "9600", "--l"}
                                 << QStringList{"--lower-dtr", "--lower-rts", "--line-end", "--log"};
        QTest::newRow("every option")
            << QStringList{"Vorlan", "-"}
            << QStringList{"--port",      "--baud",      "--parity",   "--data-bits", "--stop-bits", "--lower-dtr",
                           "--lower-rts", "--line-end", "--flow",     "--timestamps", "--log",    "--help",
                           "--version"};
        QTest::newRow("no argument but options") << QStringList{"Vorlan", ""} << QStringList{};
    }
    void completes()
    {
        QFETCH(QStringList, words);
        QTEST(Complete(words), "replies");
    }
};

QTEST_GUILESS_MAIN(TestCompletion)
#include "tst_completion.moc"
