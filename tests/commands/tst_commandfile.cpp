// The command file: good files read into commands, bad ones refused with
// the line and the reason, and what is written read back the same.
#include "commands/CommandFile.h"
#include "commands/Paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace commands;

// Makes the type known to Qt's meta-type system: the data table below keeps each CommandSet in a
// QVariant, from which QFETCH takes it back.
Q_DECLARE_METATYPE(CommandSet)

namespace {

// Hex pairs as sending takes them, for the file's check: digits in pairs
// between blanks.
std::optional<QByteArray> ReadHex(const QString &text, QString *why)
{
    QByteArray bytes;
    for (const QString &group : text.split(u' ', Qt::SkipEmptyParts)) {
        // fromHex skips characters that are not hex digits instead of failing, so its result alone
        // does not show whether the group was good.
        const QByteArray pairs = QByteArray::fromHex(group.toLatin1());
        // An odd length refuses "A" in "55 A". The size test refuses "GG", which decodes to
        // nothing. Encoding back catches what both let through: "5G" gives the single byte 05,
        // whose hex "05" differs from "5G". Case is ignored, so "aa" and "AA" are both taken.
        if (group.size() % 2 || pairs.size() * 2 != group.size() || pairs.toHex().compare(group.toLatin1(), Qt::CaseInsensitive)) {
            *why = QStringLiteral("bad pair");
            return std::nullopt;
        }
        bytes += pairs;
    }
    // Blank or empty text ends here with an empty array, which is a success and differs from
    // nullopt.
    return bytes;
}

// The last member of a Step is a time in milliseconds. Steps that send have none and carry 0, and
// the comparisons with parsed steps count on it.
Step Text(const char *text) { return {Step::Kind::Text, QString::fromUtf8(text), 0}; }
Step Hex(const char *text) { return {Step::Kind::Hex, QString::fromUtf8(text), 0}; }
Step WaitMs(int ms) { return {Step::Kind::WaitMs, {}, ms}; }
// The number is the longest wait for a match, where WaitMs stores the pause itself in the same
// member.
Step WaitFor(const char *pattern, int ms) { return {Step::Kind::WaitFor, QString::fromUtf8(pattern), ms}; }

} // namespace

// Checks the reader and the writer of the command file against each other. Good texts are parsed,
// compared with commands built by hand, then written and parsed again; bad texts must give a
// reason and a line. ReadHex is handed to each parse as the judge of hex text.
class TestCommandFile : public QObject {
    Q_OBJECT

private slots:
    void goodFiles_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<CommandSet>("expected");
        CommandSet example;
        // The flag after the steps tells how the file put them: false for a plain "text" or "hex"
        // key, true for a "steps" list. The last member is the command's own pacing, empty when
        // the file gives none.
        example.commands = {
            {QStringLiteral("版本"), {Text("AT+GMR\r\n")}, false, {}},
            {QStringLiteral("复位"), {Hex("55 AA 01 00")}, false, {}},
            {QStringLiteral("启动"), {Text("AT\r"), WaitFor("OK", 1000), WaitMs(100), Text("ATI\r")}, true, {}},
        };
        QTest::newRow("the manual's example")
            << QByteArray(R"({"commands": [
                {"name": "版本", "text": "AT+GMR\r\n"},
                {"name": "复位", "hex": "55 AA 01 00"},
                {"name": "启动", "steps": [{"text": "AT\r"}, {"wait_for": "OK", "timeout_ms": 1000},
                                           {"wait_ms": 100}, {"text": "ATI\r"}]}
              ]})")
            << example;
        QTest::newRow("no commands") << QByteArray(R"({"commands": []})") << CommandSet{};
        CommandSet paced;
        // The first number is the delay after a character, the second the delay after a line, here
        // the file's defaults.
        paced.pacing = {2, 50};
        // A command that names only one delay gets 0 for the other, not the file's default:
        // char_delay_ms 10 gives {10, 0}, although the file says 50 for lines. A command without
        // delays keeps an empty pacing. The single step keeps its flag true because it came from a
        // list.
        paced.commands = {{QStringLiteral("慢"), {Text("AT\r")}, false, Pacing{10, 0}},
                          {QStringLiteral("一步"), {Hex("0D")}, true, {}}};
        QTest::newRow("pacing, one step as steps")
            << QByteArray(R"({"pacing": {"char_delay_ms": 2, "line_delay_ms": 50}, "commands": [
                {"name": "慢", "text": "AT\r", "char_delay_ms": 10},
                {"name": "一步", "steps": [{"hex": "0D"}]}]})")
            << paced;
        CommandSet waits;
        // A wait_for without timeout_ms gets 1000 ms, and a wait_ms of 0 is valid. The doubled
        // backslash in the JSON is one backslash in the pattern.
        waits.commands = {{QStringLiteral("w"), {WaitFor("^\\d+ OK$", 1000), WaitMs(0)}, true, {}}};
        QTest::newRow("default time-out, no wait")
            << QByteArray(R"({"commands": [{"name": "w", "steps": [{"wait_for": "^\\d+ OK$"}, {"wait_ms": 0}]}]})")
            << waits;
    }
    void goodFiles()
    {
        QFETCH(QByteArray, json);
        QFETCH(CommandSet, expected);
        const ParsedFile parsed = ParseCommandFile(json, ReadHex);
        // The message may be evaluated even when the check passes, so the error is only
        // dereferenced if there is one.
        QVERIFY2(!parsed.error, parsed.error ? qPrintable(parsed.error->reason) : "");
        QVERIFY(parsed.set == expected);
        // Written and read again: the same commands.
        const ParsedFile again = ParseCommandFile(WriteCommandFile(parsed.set), ReadHex);
        QVERIFY(!again.error);
        QVERIFY(again.set == expected);
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Lines count from 1, so each \n in a row's text before the fault adds one.
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason"); // a part of it
        QTest::newRow("empty") << QByteArray() << 1 << QStringLiteral("对象");
        QTest::newRow("missing comma") << QByteArray("{\"commands\": [\n{\"name\": \"a\" \"text\": \"b\"}]}") << 2
                                       << QStringLiteral("逗号");
        QTest::newRow("unterminated") << QByteArray("{\"commands\": [\n\n{\"name\": \"a\", \"text\": \"b\"}") << 3
                                      << QStringLiteral("]");
        QTest::newRow("a list") << QByteArray("[]") << 1 << QStringLiteral("对象");
        // A missing key has no place of its own, so the line is that of the object lacking it: 1
        // here, and 3 for the second command in "no name". A key with a bad value is reported
        // where it stands.
        QTest::newRow("no commands") << QByteArray("{\n\"pacing\": {}\n}") << 1 << QStringLiteral("\"commands\"");
        QTest::newRow("commands not a list") << QByteArray("{\n\"commands\": {}\n}") << 2 << QStringLiteral("\"commands\"");
        QTest::newRow("unknown top key") << QByteArray("{\"commands\": [],\n\"comands\": []}") << 2
                                         << QStringLiteral("未知的键 \"comands\"");
        QTest::newRow("command not an object") << QByteArray("{\"commands\": [\n\"AT\"]}") << 2 << QStringLiteral("命令");
        QTest::newRow("no name") << QByteArray("{\"commands\": [\n{\"name\": \"a\", \"text\": \"b\"},\n{\"text\": \"b\"}]}")
                                 << 3 << QStringLiteral("\"name\"");
        QTest::newRow("empty name") << QByteArray("{\"commands\": [{\n\"name\": \"\", \"text\": \"b\"}]}") << 2
                                    << QStringLiteral("\"name\"");
        QTest::newRow("nothing to send") << QByteArray("{\"commands\": [\n{\"name\": \"a\"}]}") << 2
                                         << QStringLiteral("\"steps\"");
        QTest::newRow("text and hex") << QByteArray("{\"commands\": [\n{\"name\": \"a\", \"text\": \"b\", \"hex\": \"01\"}]}")
                                      << 2 << QStringLiteral("其中之一");
        QTest::newRow("bad hex") << QByteArray("{\"commands\": [{\"name\": \"a\",\n\"hex\": \"55 A\"}]}") << 2
                                 << QStringLiteral("十六进制");
        QTest::newRow("text a number") << QByteArray("{\"commands\": [{\"name\": \"a\",\n\"text\": 5}]}") << 2
                                       << QStringLiteral("\"text\"");
        QTest::newRow("misspelt key") << QByteArray("{\"commands\": [{\"name\": \"a\", \"text\": \"b\",\n\"char_delay\": 5}]}")
                                      << 2 << QStringLiteral("未知的键 \"char_delay\"");
        // 1001 is the first value above the range; the next row tests below it, in the file's
        // default pacing.
        QTest::newRow("pacing too long") << QByteArray("{\"commands\": [{\"name\": \"a\", \"text\": \"b\",\n\"line_delay_ms\": 1001}]}")
                                         << 2 << QStringLiteral("0 到 1000");
        QTest::newRow("default pacing negative") << QByteArray("{\"pacing\": {\n\"char_delay_ms\": -1}, \"commands\": []}")
                                                 << 2 << QStringLiteral("0 到 1000");
        QTest::newRow("empty steps") << QByteArray("{\"commands\": [{\"name\": \"a\",\n\"steps\": []}]}") << 2
                                     << QStringLiteral("\"steps\"");
        const QByteArray start("{\"commands\": [{\"name\": \"a\", \"steps\": [\n{\"text\": \"x\"},\n");
        QTest::newRow("step of two kinds") << start + "{\"text\": \"x\", \"wait_ms\": 5}]}]}" << 3
                                           << QStringLiteral("其中之一");
        QTest::newRow("wait not whole") << start + "{\"wait_ms\": 1.5}]}]}" << 3 << QStringLiteral("整数");
        QTest::newRow("wait a text") << start + "{\"wait_ms\": \"10\"}]}]}" << 3 << QStringLiteral("整数");
        QTest::newRow("bad expression") << start + "{\"wait_for\": \"(OK\"}]}]}" << 3 << QStringLiteral("正则表达式");
        QTest::newRow("zero time-out") << start + "{\"wait_for\": \"OK\",\n\"timeout_ms\": 0}]}]}" << 4
                                       << QStringLiteral("1 到 600000");
        // The value 10 would be in range; the key itself is refused in a step that sends.
        QTest::newRow("time-out of a send") << start + "{\"text\": \"x\",\n\"timeout_ms\": 10}]}]}" << 4
                                            << QStringLiteral("\"timeout_ms\"");
        QTest::newRow("step not an object") << start + "5]}]}" << 3 << QStringLiteral("步骤");
    }
    void badFiles()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, line);
        QFETCH(QString, reason);
        const ParsedFile parsed = ParseCommandFile(json, ReadHex);
        QVERIFY(parsed.error);
        QVERIFY2(parsed.error->reason.contains(reason), qPrintable(parsed.error->reason));
        QCOMPARE(parsed.error->line, line);
        // An error leaves no commands at all, not even the good ones before it, such as the first
        // command in "no name".
        QVERIFY(parsed.set.commands.empty());
    }

    // One command as the panel's editor shows it, and back; its lines count
    // within its own text.
    void oneCommand()
    {
        // The quote in the pattern must be escaped in the written JSON to come back unchanged, and
        // both delays are set so that losing either shows.
        const Command command{QStringLiteral("启动"), {Text("AT\r"), WaitFor("O\"K", 500)}, true, Pacing{1, 2}};
        const ParsedFile parsed = ParseCommand(WriteCommand(command), ReadHex);
        QVERIFY(!parsed.error);
        QCOMPARE(parsed.set.commands.size(), std::size_t(1));
        QVERIFY(parsed.set.commands.front() == command);
        const ParsedFile bad = ParseCommand("{\"name\": \"a\",\n\"text\": 1}", ReadHex);
        QVERIFY(bad.error);
        QCOMPARE(bad.error->line, 2);
    }

    // Under $XDG_CONFIG_HOME/vorlan; a missing file is no error; saving
    // replaces the file whole.
    void loadAndSave()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        // Set before CommandsPath is called, so that the path lies in the temporary folder and not
        // in the user's own settings.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        const QString path = CommandsPath();
        QCOMPARE(path, config.path() + QStringLiteral("/vorlan/commands.json"));
        const ParsedFile missing = LoadCommandFile(path, ReadHex);
        QVERIFY(!missing.error && missing.set.commands.empty());
        CommandSet set;
        set.commands = {{QStringLiteral("版本"), {Text("AT+GMR\r\n")}, false, {}}};
        // The result is false when saving succeeded. Only the temporary folder was made here, so
        // saving also has to create the vorlan folder in it.
        QVERIFY(!SaveCommandFile(path, set));
        const ParsedFile loaded = LoadCommandFile(path, ReadHex);
        QVERIFY(!loaded.error);
        QVERIFY(loaded.set == set);
    }
};

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestCommandFile)
#include "tst_commandfile.moc"
