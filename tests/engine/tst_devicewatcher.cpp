// The watch for a device coming back: woken by the kernel where the device
// shows again, also in folders that do not exist yet when the watch begins.
#include "platform/DeviceWatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Checks that DeviceWatcher emits Changed when a watched path comes into being and stays silent
// after Stop(). The data rows choose where the new file shows: at the path itself, in folders made
// only after the watch began, or at the target of an existing link. One test body prepares the
// folders, begins the watch and makes the file, then stops the watch and makes the file again.
class tst_DeviceWatcher : public QObject {
    Q_OBJECT

private slots:
    void wakesWhereThePathAppears_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("entry in its folder") << "entry";
        QTest::newRow("folder made first (by-id with the first adapter)") << "folder";
        QTest::newRow("dangling link's target") << "target";
    }
    void wakesWhereThePathAppears()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString linkFolder = dir.filePath(QStringLiteral("links"));
        const QString nodeFolder = dir.filePath(QStringLiteral("dev"));
        QVERIFY(QDir().mkpath(linkFolder) && QDir().mkpath(nodeFolder));
        QString path = dir.filePath(QStringLiteral("links/ttyX"));
        QString appears = path;
        if (how == "folder") {
            path = dir.filePath(QStringLiteral("serial/by-id/usb-X"));
            appears = path;
        } else if (how == "target") {
            appears = dir.filePath(QStringLiteral("dev/ttyX"));
            // The link exists from the start, so the later change happens in dev/ and not in the
            // folder the watched path names.
            QVERIFY(QFile::link(appears, path));
        }

        platform::DeviceWatcher watcher;
        QSignalSpy changed(&watcher, &platform::DeviceWatcher::Changed);
        QCOMPARE(watcher.Watch({path.toStdString()}), 0);
        QVERIFY(watcher.IsWatching());
        if (how == "folder") {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QTRY_VERIFY(changed.count() >= 1); // serial/ made: by-id/ is watched from now on
        }
        // Making the folders has already raised the count in that row, so the file must add to it.
        const int before = int(changed.count());
        QFile node(appears);
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();
        QTRY_VERIFY(changed.count() > before);

        watcher.Stop();
        QVERIFY(!watcher.IsWatching());
        QVERIFY(QFile::remove(appears));
        const int stopped = int(changed.count());
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();
        // Lets pending notifications through, so that a late signal would still be counted.
        QCoreApplication::processEvents();
        QCOMPARE(int(changed.count()), stopped);
    }
};

QTEST_GUILESS_MAIN(tst_DeviceWatcher)
#include "tst_devicewatcher.moc"
