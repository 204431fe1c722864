// Saving without a window: the file names, folders made level by level, the
// date line in a code page, files created new and never replaced.
#include "FileSizeLimit.h"
#include "SaveFile.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestSaveFile : public QObject {
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "Recv00.txt";
        QTest::newRow("7") << 7 << "Recv07.txt";
        QTest::newRow("99") << 99 << "Recv99.txt";
    }
    void names()
    {
        QFETCH(int, n);
        QFETCH(QString, name);
        QCOMPARE(save::RecvFileName(n), name);
    }

    void dateLine_data()
    {
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QByteArray>("bytes");
        const QDateTime when(QDate(2009, 3, 7), QTime(14, 5, 9));
        // 年 C4 EA, 月 D4 C2, 日 C8 D5, 时 CA B1, 分 B7 D6, 秒 C3 EB.
        const QByteArray gbk = QByteArray::fromHex("32303039C4EA3033D4C23037C8D53134CAB13035B7D63039C3EB0D0A");
        QTest::newRow("GBK") << QByteArray("GBK") << when << gbk;
        QTest::newRow("GB18030") << QByteArray("GB18030") << when << gbk;
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << when
                               << QStringLiteral("2009年03月07日14时05分09秒\r\n").toUtf8();
        QTest::newRow("unknown code page") << QByteArray("no-such-code-page") << when
                                           << QStringLiteral("2009年03月07日14时05分09秒\r\n").toUtf8();
        QTest::newRow("midnight, 24-hour clock")
            << QByteArray("GBK") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))
            << QByteArray::fromHex("32303234C4EA3132D4C23331C8D53233CAB13539B7D63539C3EB0D0A");
    }
    void dateLine()
    {
        QFETCH(QByteArray, codePage);
        QFETCH(QDateTime, when);
        QFETCH(QByteArray, bytes);
        QCOMPARE(save::DateLine(when, codePage).toHex(' '), bytes.toHex(' '));
    }

    void foldersLevelByLevel()
    {
        QTemporaryDir tmp;
        const QString nested = tmp.path() + QStringLiteral("/A/B/数据");
        QVERIFY(save::CreateFolders(nested));
        QVERIFY(QFileInfo(nested).isDir());
        // Existing folders and a trailing separator are fine.
        QVERIFY(save::CreateFolders(nested + QLatin1Char('/')));
        QVERIFY(save::CreateFolders(QStringLiteral("/")));
        // A file in the way cannot become a folder.
        QVERIFY(WriteFile(tmp.path() + QStringLiteral("/file"), "x"));
        QVERIFY(!save::CreateFolders(tmp.path() + QStringLiteral("/file/sub")));
    }

    // Recv00 first, then Recv01; a deleted name is taken again; the head comes
    // before the data, nothing else is added.
    void namesInTurn()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        save::Result r = save::WriteRecvFile(dir, "head\r\n", QByteArray("a\0b", 3));
        QCOMPARE(r.status, save::Status::Saved);
        QCOMPARE(r.fileName, QStringLiteral("Recv00.txt"));
        QCOMPARE(ReadAll(dir + "/Recv00.txt"), QByteArray("head\r\na\0b", 9));
        r = save::WriteRecvFile(dir, "h2", "");
        QCOMPARE(r.fileName, QStringLiteral("Recv01.txt"));
        QCOMPARE(ReadAll(dir + "/Recv01.txt"), QByteArray("h2"));
        r = save::WriteRecvFile(dir, "h3", "");
        QCOMPARE(r.fileName, QStringLiteral("Recv02.txt"));
        QVERIFY(QFile::remove(dir + "/Recv01.txt"));
        r = save::WriteRecvFile(dir, "h4", "x");
        QCOMPARE(r.fileName, QStringLiteral("Recv01.txt"));
        QCOMPARE(ReadAll(dir + "/Recv01.txt"), QByteArray("h4x"));
        QCOMPARE(ReadAll(dir + "/Recv00.txt"), QByteArray("head\r\na\0b", 9));
    }

    // Whatever holds a name (a file, a folder, a dangling link) is passed over.
    void takenNamesPassedOver()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        QVERIFY(QDir(dir).mkdir("Recv00.txt"));
        QVERIFY(QFile::link(dir + "/nowhere", dir + "/Recv01.txt"));
        QVERIFY(WriteFile(dir + "/Recv02.txt", "old"));
        const save::Result r = save::WriteRecvFile(dir, "h", "d");
        QCOMPARE(r.status, save::Status::Saved);
        QCOMPARE(r.fileName, QStringLiteral("Recv03.txt"));
        QCOMPARE(ReadAll(dir + "/Recv02.txt"), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(dir + "/nowhere"));
    }

    void allNamesTaken()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        for (int n = 0; n < save::kMaxFiles; ++n)
            QVERIFY(WriteFile(dir + "/" + save::RecvFileName(n), QByteArray::number(n)));
        const save::Result r = save::WriteRecvFile(dir, "head", "data");
        QCOMPARE(r.status, save::Status::AllNamesTaken);
        for (int n = 0; n < save::kMaxFiles; ++n)
            QCOMPARE(ReadAll(dir + "/" + save::RecvFileName(n)), QByteArray::number(n));
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), save::kMaxFiles);
    }

    void createFails()
    {
        QTemporaryDir tmp;
        const save::Result r = save::WriteRecvFile(tmp.path() + QStringLiteral("/missing"), "h", "d");
        QCOMPARE(r.status, save::Status::CreateFailed);
        QVERIFY(!r.error.isEmpty());
    }

    // A write that fails part-way, in the head or in the data (here at a
    // file size limit, EFBIG, as a full disk fails with ENOSPC): the
    // system's reason, and no cut-off file left.
    void writeFails_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("in the head") << 4;
        QTest::newRow("in the data") << 10;
    }
    void writeFails()
    {
        QFETCH(int, limit);
        QTemporaryDir tmp;
        save::Result r;
        {
            FileSizeLimit small(limit);
            QVERIFY(small.IsSet());
            r = save::WriteRecvFile(tmp.path(), "0123456789", "more");
        }
        QCOMPARE(r.status, save::Status::WriteFailed);
        QCOMPARE(r.fileName, QStringLiteral("Recv00.txt"));
        QCOMPARE(r.error, platform::ChineseSystemText(EFBIG));
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList());
        // The name is free again for the next save.
        r = save::WriteRecvFile(tmp.path(), "0123456789", "more");
        QCOMPARE(r.status, save::Status::Saved);
        QCOMPARE(r.fileName, QStringLiteral("Recv00.txt"));
        QCOMPARE(ReadAll(tmp.path() + "/Recv00.txt"), QByteArray("0123456789more"));
    }
};

QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_savefile.moc"
