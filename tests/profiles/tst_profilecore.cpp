// The profile file's text: read with line numbers as QSettings writes it,
// one group updated with every other line kept, a group saved in place.
#include "profiles/IniText.h"
#include "profiles/Profile.h"
#include "profiles/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace profiles;

// Lets a vector of changes travel in a QVariant, which addColumn(), the rows of update_data() and
// QFETCH rely on. The macro has to stand at global scope, hence the full name.
Q_DECLARE_METATYPE(std::vector<profiles::IniChange>)

namespace {

// The groups, keys and problems of a text as lines: "[group] key=value @line"
// and "!line what".
QStringList Describe(const IniDocument &document)
{
    QStringList lines;
    for (const IniSection &section : document.sections) {
        // The three strings go in with one arg() call, so a "%2" inside a name is not taken for a
        // place to fill. A group without entries leaves no line here.
        for (const IniEntry &entry : section.entries)
            lines << QStringLiteral("[%1] %2=%3 @%4").arg(section.name, entry.key, entry.value).arg(entry.line);
    }
    for (const IniProblem &problem : document.problems)
        lines << QStringLiteral("!%1 %2").arg(problem.line).arg(problem.what);
    return lines;
}

// Opened without the Text flag, so "\r\n" reaches the comparison as it is on disk. A file that
// can't be opened gives a marker text, which then shows up in the failed comparison.
QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Replaces what the file held. The folder must exist, and a short write counts as a failure; the
// file is closed on return, so the next reader finds all the bytes.
bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Slots that touch the disk make their own temporary folder, so none needs another to have run
// before it. Those with a _data partner run once for each of its rows.
class TestProfileCore : public QObject {
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("groups and comments")
            << QByteArray("; kept by hand\n[default]\nbaud=115200\n# another comment\n\n[lab]\r\nport = /dev/ttyUSB0  \r\n")
            << QStringList{"[default] baud=115200 @3", "[lab] port=/dev/ttyUSB0 @7"};
        // The three bytes before the '[' must be skipped, or the first line would not begin as a
        // group header.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[default]\nbaud=1\n")
                                         << QStringList{"[default] baud=1 @2"};
        // Inside quotes a comma is plain text. \x41 is hexadecimal for 'A' and \102 is octal for
        // 66, 'B'. Without quotes the value ends before the blank and the ';'.
        QTest::newRow("quoted, escapes, comment after the value")
            << QByteArray("[a]\nlog=\"my log, 1.txt\" ; why\np=\"x\\\"y\\\\z\"\nq=\\x41\\102\nr = a b ;c\n")
            << QStringList{"[a] log=my log, 1.txt @2", "[a] p=x\"y\\z @3", "[a] q=AB @4", "[a] r=a b @5"};
        // A doubled '@' stands for one. [%General] is a group really called General, while
        // [General] holds the keys that belong to no group, so root comes out under an empty name.
        QTest::newRow("QSettings' @ and names")
            << QByteArray("[my%20board]\nv=@@x\nw=@String(y)\n[%General]\nk=1\n[General]\nroot=2\n")
            << QStringList{"[my board] v=@x @2", "[my board] w=y @3", "[General] k=1 @5", "[] root=2 @7"};
        QTest::newRow("bad lines")
            << QByteArray("[default\nbaud\n=1\n[]\n[x] y\nv=\"open\nw=a,b\nz=@Variant(abc)\nok=1\n")
            << QStringList{"[] ok=1 @9",
                           "!1 a group header without its closing ']'",
                           "!2 neither [group], key=value nor a comment",
                           "!3 a value without a key",
                           "!4 a group header without a name",
                           "!5 text after the group header",
                           "!6 a quoted value without its closing quote",
                           "!7 a list of values for 'w' where one is wanted (quote a value with a comma)",
                           "!8 a typed value for 'z' where text is wanted"};
    }
    void read()
    {
        QFETCH(QByteArray, text);
        QTEST(Describe(ReadIni(text)), "read");
    }

    // What QSettings writes reads back as it was written, and what an update
    // writes QSettings reads back as it was set.
    void sameAsQSettings()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("q.conf"));
        // Values that need quotes or escapes, next to plain ones. The last is split in two because
        // "\x011" would be a single escape of value 0x11, not the control character 1 followed by
        // the digit '1'.
        const QStringList values{"/dev/ttyUSB0", "rfc2217://lab-host:2217", "a, b; c = d", " spaced ", "@at",
                                 "quote \" and \\", "串口日志.txt", "tab\there", "x\x01" "1"};
        {
            // The inner block ends the life of this object, and its destructor writes the pending
            // changes to disk before Read() opens the file.
            QSettings settings(path, QSettings::IniFormat);
            settings.beginGroup(QStringLiteral("my board"));
            for (int i = 0; i < values.size(); ++i)
                settings.setValue(QStringLiteral("k%1").arg(i), values[i]);
            settings.endGroup();
            // QSettings keeps this named group apart from its own [General] section of ungrouped
            // keys, so the reader has to return the plain name "General".
            settings.setValue(QStringLiteral("General/g"), QStringLiteral("1"));
        }
        const IniDocument document = ReadIni(Read(path));
        QVERIFY(document.problems.empty());
        QCOMPARE(document.GroupNames(), (QStringList{"General", "my board"}));
        const std::vector<IniEntry> entries = document.Entries(QStringLiteral("my board"));
        // The size is checked first, as the loop below indexes the vector without a bounds check;
        // a failed QCOMPARE leaves the function. The loop goes by position, so the order k0 to k8
        // is held too.
        QCOMPARE(entries.size(), std::size_t(values.size()));
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(entries[std::size_t(i)].value, values[i]);

        std::vector<IniChange> changes;
        for (int i = 0; i < values.size(); ++i)
            changes.emplace_back(QStringLiteral("n%1").arg(i), values[i]);
        // The old text is read while the arguments are worked out, so it is complete before
        // Write() empties the same file. The group name has a blank and a slash, and QSettings
        // must still find it.
        QVERIFY(Write(path, UpdateIniGroup(Read(path), QStringLiteral("new group/y"), changes)));
        QSettings settings(path, QSettings::IniFormat);
        for (int i = 0; i < values.size(); ++i) {
            QCOMPARE(settings.value(QStringLiteral("new group/y/n%1").arg(i)).toString(), values[i]);
            // The group that was there before must come through the update unharmed.
            QCOMPARE(settings.value(QStringLiteral("my board/k%1").arg(i)).toString(), values[i]);
        }
    }

    void update_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("group");
        QTest::addColumn<std::vector<IniChange>>("changes");
        QTest::addColumn<QByteArray>("after");
        // A change is a key with an optional value: set() gives the new text, drop() gives none,
        // which takes the key out.
        const auto set = [](const char *key, const char *value) {
            return IniChange{QLatin1String(key), QString::fromUtf8(value)};
        };
        const auto drop = [](const char *key) { return IniChange{QLatin1String(key), std::nullopt}; };
        QTest::newRow("empty file") << QByteArray() << "default"
                                    << std::vector<IniChange>{set("baud", "9600"), set("log", "a b.txt")}
                                    << QByteArray("[default]\nbaud=9600\nlog=a b.txt\n");
        // Only the value itself is exchanged. The indent, the blanks around '=' and the three
        // before the comment stay, though the value grows from four characters to six.
        QTest::newRow("value replaced in place, its comment kept")
            << QByteArray("; mine\n[default]\n  baud = 9600   ; my board\nparity=N\n") << "default"
            << std::vector<IniChange>{set("baud", "115200")}
            << QByteArray("; mine\n[default]\n  baud = 115200   ; my board\nparity=N\n");
        // flow goes right after mine=x and not at the end of the group's lines, since the blank
        // line and "; the lab" belong to the group that follows.
        QTest::newRow("new key after the group's last key, before the next group's comment")
            << QByteArray("[default]\nbaud=9600\nmine=x\n\n; the lab\n[lab]\nbaud=1200\n") << "default"
            << std::vector<IniChange>{set("baud", "57600"), set("flow", "rtscts")}
            << QByteArray("[default]\nbaud=57600\nmine=x\nflow=rtscts\n\n; the lab\n[lab]\nbaud=1200\n");
        // The last line has no line end, so it gets one before the blank line and the new header;
        // otherwise the header would become part of the comment.
        QTest::newRow("new group at the end, other groups untouched")
            << QByteArray("[default]\nbaud=9600\n; end") << "my board"
            << std::vector<IniChange>{set("port", "/dev/ttyACM0"), set("on-top", "true")}
            << QByteArray("[default]\nbaud=9600\n; end\n\n[my%20board]\nport=/dev/ttyACM0\non-top=true\n");
        // Both log lines of [default] go, but the one in [x] stays: a change holds for the named
        // group alone.
        QTest::newRow("key taken out, its copies too")
            << QByteArray("[default]\nlog=a\nbaud=1\nlog=b\n[x]\nlog=c\n") << "default"
            << std::vector<IniChange>{drop("log"), set("baud", "2")}
            << QByteArray("[default]\nbaud=2\n[x]\nlog=c\n");
        // baud=1 becomes 4 and the later baud=3 is removed, so one copy is left. The new key
        // follows the last key of the last [a] section.
        QTest::newRow("group in two sections: its first copy set, the later one gone")
            << QByteArray("[a]\nbaud=1\n[b]\nk=v\n[a]\nbaud=3\nparity=N\n") << "a"
            << std::vector<IniChange>{set("baud", "4"), set("flow", "none")}
            << QByteArray("[a]\nbaud=4\n[b]\nk=v\n[a]\nparity=N\nflow=none\n");
        // Added lines take the file's CRLF. The quotes are needed because a bare comma would read
        // back as a list and a leading blank would be trimmed.
        QTest::newRow("CRLF lines, quoted value")
            << QByteArray("[default]\r\nport=x\r\n") << "default"
            << std::vector<IniChange>{set("port", "a,b"), set("log", " x")}
            << QByteArray("[default]\r\nport=\"a,b\"\r\nlog=\" x\"\r\n");
        // The header's line must be ended first, or the key would be glued to the ']'.
        QTest::newRow("header without a line end")
            << QByteArray("[default]") << "default" << std::vector<IniChange>{set("baud", "1")}
            << QByteArray("[default]\nbaud=1\n");
        QTest::newRow("byte-order mark kept")
            << QByteArray("\xEF\xBB\xBF[default]\nbaud=1\n") << "default"
            << std::vector<IniChange>{set("baud", "2")} << QByteArray("\xEF\xBB\xBF[default]\nbaud=2\n");
        // Reading reports such a line as a problem, but an update passes it through untouched.
        QTest::newRow("a bad line of the group stays")
            << QByteArray("[default]\nbogus\nbaud=1\n") << "default" << std::vector<IniChange>{set("baud", "2")}
            << QByteArray("[default]\nbogus\nbaud=2\n");
    }
    void update()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, group);
        QFETCH(std::vector<IniChange>, changes);
        QTEST(UpdateIniGroup(before, group, changes), "after");
    }

    // The file is replaced whole or not at all; a link keeps pointing at it.
    void save()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Neither config nor config/vorlan exists yet, so the save has to make the folders. It
        // returns 0 on success and an errno value on failure.
        const QString path = dir.filePath(QStringLiteral("config/vorlan/vorlan.conf"));
        QCOMPARE(SaveProfileGroup(path, kDefaultGroup, {{QStringLiteral("baud"), QStringLiteral("9600")}}), 0);
        QCOMPARE(Read(path), QByteArray("[default]\nbaud=9600\n"));
        // Hidden files are listed too, so a temporary file left beside the saved one would be
        // seen.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("config/vorlan"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"vorlan.conf"});

        const QString real = dir.filePath(QStringLiteral("dotfiles.conf"));
        QVERIFY(Write(real, "; mine\n"));
        const QString linked = dir.filePath(QStringLiteral("linked.conf"));
        QVERIFY(QFile::link(real, linked));
        // Saved through the link: the text has to land in the real file, and the link must not be
        // replaced by a plain file.
        QCOMPARE(SaveProfileGroup(linked, QStringLiteral("lab"), {{QStringLiteral("baud"), QStringLiteral("1")}}), 0);
        QVERIFY(QFileInfo(linked).isSymLink());
        QCOMPARE(Read(real), QByteArray("; mine\n\n[lab]\nbaud=1\n"));

        // A file kept private stays private.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(SaveProfileGroup(path, kDefaultGroup, {{QStringLiteral("baud"), QStringLiteral("115200")}}), 0);
        // Qt on Unix reports the current user's rights beside the owner's, so four flags come back
        // where two were set.
        QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

        // A folder where the file should be: nothing is written.
        const QString blocked = dir.filePath(QStringLiteral("blocked.conf"));
        QVERIFY(QDir().mkpath(blocked));
        // The name belongs to a directory made just above, so the error number comes back instead
        // of 0.
        QCOMPARE(SaveProfileGroup(blocked, kDefaultGroup, {{QStringLiteral("baud"), QStringLiteral("1")}}), EISDIR);
        // A file where its folder should be.
        QVERIFY(Write(dir.filePath(QStringLiteral("file")), "x"));
        // The failure is reported even though there is no change to write.
        QCOMPARE(SaveProfileGroup(dir.filePath(QStringLiteral("file/vorlan.conf")), kDefaultGroup, {}), ENOTDIR);
    }

    void profilePath()
    {
        // An absolute folder is taken as it is. A relative one is ignored, and the path falls back
        // to .config in the home folder.
        qputenv("XDG_CONFIG_HOME", "/somewhere");
        QCOMPARE(ProfilePath(), QStringLiteral("/somewhere/vorlan/vorlan.conf"));
        qputenv("XDG_CONFIG_HOME", "relative");
        QCOMPARE(ProfilePath(), QDir::homePath() + QStringLiteral("/.config/vorlan/vorlan.conf"));
        // The environment belongs to the whole process, so the test value is not left behind for
        // what runs later.
        qunsetenv("XDG_CONFIG_HOME");
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc file below is included because a
// Q_OBJECT class defined in a .cpp file needs its generated code there.
QTEST_GUILESS_MAIN(TestProfileCore)
#include "tst_profilecore.moc"
