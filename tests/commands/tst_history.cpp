// The history of typed sends: newest first, no repeat of the newest, a
// limit, kept between runs, a damaged file set aside.
#include "commands/History.h"
#include "commands/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using commands::History;
using commands::HistoryCursor;
using commands::HistoryEntry;

// Fills a History with typed sends and compares what it holds with lists written in a short tagged
// notation. Entries() turns that notation into HistoryEntry values, both to feed the history and
// to state the expected result. init() points XDG_STATE_HOME at one temporary directory shared by
// the whole run and clears its folder, so files do not pass from one test to the next. The file
// tests then go through HistoryPath(), Save() and Load(), and the last test walks a HistoryCursor
// over a filled history.
Q_DECLARE_METATYPE(QList<HistoryEntry>)

namespace {

// "T:x" a text entry, "H:x" a hex one.
QList<HistoryEntry> Entries(const QStringList &items)
{
    QList<HistoryEntry> entries;
    // mid(2) drops the letter and the colon: "H:01" gives the text "01" with the hex flag set,
    // "T:" gives an empty text.
    for (const QString &item : items)
        entries.append({item.mid(2), item.startsWith(u'H')});
    return entries;
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
    QTemporaryDir m_state;

private slots:
    void init()
    {
        QVERIFY(m_state.isValid());
        qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
        // m_state outlives each test, and damagedFile() counts on finding exactly one set-aside
        // file per row.
        QDir(m_state.path() + QStringLiteral("/vorlan")).removeRecursively();
    }

    void orderAndRepeats_data()
    {
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("kept"); // newest first
        QTest::newRow("newest first") << QStringList{"T:a", "T:b", "T:c"} << QStringList{"T:c", "T:b", "T:a"};
        // The second b equals the newest entry and adds nothing; in the next row a may come again,
        // because b stands between.
        QTest::newRow("repeat of newest") << QStringList{"T:a", "T:b", "T:b"} << QStringList{"T:b", "T:a"};
        QTest::newRow("repeat of older") << QStringList{"T:a", "T:b", "T:a"} << QStringList{"T:a", "T:b", "T:a"};
        // Equality takes in the hex flag, so 41 as text and 41 as hex are two entries.
        QTest::newRow("same text as hex") << QStringList{"T:41", "H:41"} << QStringList{"H:41", "T:41"};
        QTest::newRow("empty") << QStringList{"T:a", "T:"} << QStringList{"T:a"};
    }
    void orderAndRepeats()
    {
        QFETCH(QStringList, sent);
        QFETCH(QStringList, kept);
        History history;
        for (const HistoryEntry &entry : Entries(sent))
            history.Add(entry);
        QCOMPARE(history.Entries(), Entries(kept));
    }

    void limit()
    {
        History history;
        // Twenty more than the limit go in, numbered from 0, so 0 to 19 fall out at the old end
        // and 20 becomes the oldest.
        for (int i = 0; i < History::kMaxEntries + 20; ++i)
            history.Add({QString::number(i), false});
        QCOMPARE(history.Entries().size(), History::kMaxEntries);
        QCOMPARE(history.Entries().front().text, QString::number(History::kMaxEntries + 19));
        QCOMPARE(history.Entries().back().text, QStringLiteral("20"));
    }

    // Kept under $XDG_STATE_HOME/vorlan, read back as it was.
    void restart()
    {
        QCOMPARE(commands::HistoryPath(), m_state.path() + QStringLiteral("/vorlan/history.json"));
        History before;
        for (const HistoryEntry &entry : Entries({"T:AT\r\n第二行", "H:55 AA", "T:\"引号\" \\"}))
            before.Add(entry);
        QVERIFY(!(before.Save(commands::HistoryPath())));
        History after;
        QString note;
        after.Load(commands::HistoryPath(), &note);
        QCOMPARE(note, QString());
        QCOMPARE(after.Entries(), before.Entries());
        // Saving leaves no temporary file beside the history, and loading sets nothing aside.
        QCOMPARE(QDir(m_state.path() + QStringLiteral("/vorlan")).entryList(QDir::Files), QStringList{"history.json"});
    }

    void missingFile()
    {
        History history;
        QString note;
        history.Load(commands::HistoryPath(), &note);
        QVERIFY(history.Entries().isEmpty());
        QCOMPARE(note, QString());
    }

    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut short") << QByteArray("{\"history\": [{\"text\": \"a\", \"hex\": fa");
        // The length is given because the first byte is zero, where a plain literal would end.
        QTest::newRow("not JSON") << QByteArray("\x00\x01garbage", 9);
        QTest::newRow("no list") << QByteArray("{\"history\": 3}");
        QTest::newRow("wrong entry") << QByteArray("{\"history\": [{\"text\": 5}]}");
    }
    // Set aside with its content, noted, and a new history begun.
    void damagedFile()
    {
        QFETCH(QByteArray, content);
        const QString path = commands::HistoryPath();
        // init() removed the folder, so it must be made before the file can be written.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        History history;
        QString note;
        history.Load(path, &note);
        QVERIFY(history.Entries().isEmpty());
        QVERIFY2(note.contains(QStringLiteral("已损坏")), qPrintable(note));
        const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"history.json.damaged-*"});
        QCOMPARE(aside.size(), 1);
        QFile kept(QFileInfo(path).absolutePath() + u'/' + aside.front());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        // Moved, not copied: the old path is free for the Save() below.
        QVERIFY(!QFile::exists(path));
        history.Add({QStringLiteral("new"), false});
        QVERIFY(!(history.Save(path)));
        History again;
        again.Load(path, &note);
        QCOMPARE(again.Entries(), Entries({"T:new"}));
    }

    // Ctrl+Up goes to older entries, Ctrl+Down back, and past the newest
    // to what was being typed.
    void cursor()
    {
        History history;
        for (const HistoryEntry &entry : Entries({"T:a", "H:01", "T:c"}))
            history.Add(entry);
        HistoryCursor cursor;
        const HistoryEntry draft{QStringLiteral("draft"), false};
        QVERIFY(!(cursor.Newer(history)));
        // The first step back keeps the draft; the empty entries passed by the later calls do not
        // replace it.
        QVERIFY(cursor.Older(history, draft) == Entries({"T:c"}).front());
        QVERIFY(cursor.Older(history, {}) == Entries({"H:01"}).front());
        QVERIFY(cursor.Older(history, {}) == Entries({"T:a"}).front());
        // Past the oldest the answer is empty and the cursor stays on a, so the next Newer() gives
        // 01.
        QVERIFY(!(cursor.Older(history, {})));
        QVERIFY(cursor.Newer(history) == Entries({"H:01"}).front());
        QVERIFY(cursor.Newer(history) == Entries({"T:c"}).front());
        QVERIFY(cursor.Newer(history) == draft);
        QVERIFY(!(cursor.Newer(history)));
        cursor.Older(history, draft);
        // Without the reset the next Older() would go on to 01 instead of starting at c.
        cursor.Reset();
        QVERIFY(cursor.Older(history, draft) == Entries({"T:c"}).front());
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
