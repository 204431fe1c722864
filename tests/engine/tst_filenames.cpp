// File and device names are bytes: taken in as text and given back to the
// system, every byte is the same; shown, every byte is seen.
#include "platform/FileNames.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestFileNames : public QObject {
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("/dev/ttyUSB0") << QStringLiteral("/dev/ttyUSB0");
        QTest::newRow("UTF-8") << QStringLiteral("记录 ü 😀.log").toUtf8() << QStringLiteral("记录 ü 😀.log");
        QTest::newRow("two 0xFF") << QByteArray("log-\xff\xff") << QStringLiteral("log-\\xFF\\xFF");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9") << QStringLiteral("caf\\xE9");
        QTest::newRow("lone continuation") << QByteArray("\x80x") << QStringLiteral("\\x80x");
        QTest::newRow("cut short") << QByteArray("a\xe4\xb8") << QStringLiteral("a\\xE4\\xB8");
        QTest::newRow("cut short, then ASCII") << QByteArray("\xe4\xb8/b") << QStringLiteral("\\xE4\\xB8/b");
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << QStringLiteral("\\xC0\\xAF");
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("\\xED\\xA0\\x80");
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("\\xF4\\x90\\x80\\x80");
        QTest::newRow("GBK") << QByteArray("\xd6\xd0\xce\xc4") << QStringLiteral("\\xD6\\xD0\\xCE\\xC4");
    }

    // Decoded and encoded again: the same bytes. Valid UTF-8 reads as Qt
    // reads it; the rest is shown byte by byte.
    void names()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString name = platform::DecodeName(bytes);
        QCOMPARE(platform::EncodeName(name), bytes);
        QCOMPARE(platform::DisplayName(name), shown);
        if (QString::fromUtf8(bytes).toUtf8() == bytes)
            QCOMPARE(name, QString::fromUtf8(bytes));
    }

    // Two names Qt would read alike stay two names.
    void distinctStayDistinct()
    {
        QVERIFY(QFile::decodeName("a\xff") == QFile::decodeName("a\xfe"));
        QVERIFY(platform::DecodeName("a\xff") != platform::DecodeName("a\xfe"));
    }

    // A path as Qt's file dialog gives it back, with U+FFFD for what it
    // could not read: the file's own name, when one entry fits.
    void systemPathOfDialogChoice()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray folder = QFile::encodeName(dir.path()) + "/sub\xe9";
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        const QByteArray file = folder + "/log-\xff\xff";
        // QTemporaryDir removes by Qt's names, which are not these.
        const auto remove = qScopeGuard([&] {
            ::unlink(file.constData());
            ::rmdir(folder.constData());
        });
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        QCOMPARE(platform::EncodeName(platform::SystemPath(QFile::decodeName(file))), file);
        // Nothing fits: that name as given.
        const QString missing = QFile::decodeName(folder + "/none\xfe");
        QCOMPARE(platform::SystemPath(missing), platform::DecodeName(folder) + QStringLiteral("/none\uFFFD"));
        QCOMPARE(platform::SystemPath(QStringLiteral("/plain/path")), QStringLiteral("/plain/path"));
    }
};

QTEST_MAIN(TestFileNames)
#include "tst_filenames.moc"
