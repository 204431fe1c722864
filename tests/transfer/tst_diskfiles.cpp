// The transfer's files on disk: what names received files get in their
// folder, that nothing is overwritten or left half-written, and a whole
// transfer from a file into a folder.
#include "FileBytes.h"
#include "Wire.h"

#include "platform/SystemError.h"
#include "transfer/BlockReceiver.h"
#include "transfer/BlockSender.h"
#include "transfer/DiskFiles.h"
#include "transfer/ZmodemReceiver.h"
#include "transfer/ZmodemSender.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

using namespace transfer;

namespace {

// Checks what DiskSink leaves in real temporary folders, first with the sink called directly and
// then at the end of a transfer. The direct tests call Open, then Write and Finish or Abandon, and
// look at the folder afterwards. The transfer tests read a file through a DiskSource, give it to a
// sender and the sink to a receiver, and let a Wire carry bytes between the two before comparing
// statuses and files. Every test makes its own folders, so no files pass from one row to the next.
QByteArray Pattern(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    // The i / 300 term keeps 256-byte stretches from being alike: byte 0 is 0, but byte 512 is
    // (3584 + 1) & 0xFF = 1. A lost or repeated block therefore shows in a comparison. The
    // sequence comes round again after 300 * 256 = 76800 bytes.
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 300) & 0xFF);
    return data;
}

QStringList Entries(const QString &folder)
{
    // Hidden files count too, or a leftover under a dot name would pass for an empty folder.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class tst_DiskFiles : public QObject {
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void folderMadeWhenMissing();
    void abandonedFileIsRemoved();
    void unwritableFolder();
    void transfer_data();
    void transfer();
    void cancelLeavesNothing_data();
    void cancelLeavesNothing();
};

void tst_DiskFiles::names_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QStringList>("there"); // files in the folder before
    QTest::addColumn<QString>("saved");

    // A bare literal is stored as a QString, which suits the last column; the first column needs
    // its QByteArray spelled out, as QTest insists on matching types.
    QTest::newRow("plain") << QByteArray("fw.bin") << QStringList{} << "fw.bin";
    QTest::newRow("sender's folders dropped") << QByteArray("a/b/c.txt") << QStringList{} << "c.txt";
    QTest::newRow("no way up") << QByteArray("../../escape") << QStringList{} << "escape";
    QTest::newRow("no absolute path") << QByteArray("/etc/passwd") << QStringList{} << "passwd";
    // Backslashes separate folders here as slashes do, so only the part after the last one is
    // kept.
    QTest::newRow("windows path") << QByteArray("C:\\tmp\\y.bin") << QStringList{} << "y.bin";
    QTest::newRow("dot dot alone") << QByteArray("..") << QStringList{} << "received";
    // Nothing follows the last slash, so the fallback name is used, as for "..".
    QTest::newRow("folder only") << QByteArray("dir/") << QStringList{} << "received";
    QTest::newRow("taken") << QByteArray("f") << QStringList{"f"} << "f.1";
    QTest::newRow("taken twice") << QByteArray("f") << QStringList{"f", "f.1"} << "f.2";
    // The clash is looked for after stripping: "../f" becomes "f", which is there, so the file
    // gets "f.1".
    QTest::newRow("taken by a stripped name") << QByteArray("../f") << QStringList{"f"} << "f.1";
}

void tst_DiskFiles::names()
{
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, there);
    QFETCH(QString, saved);
    QTemporaryDir parent;
    // The sink's folder sits one level down, so that a file written beside it would show up in the
    // parent's listing at the end.
    const QString folder = parent.filePath(QStringLiteral("in"));
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : there)
        QVERIFY(WriteFile(folder + '/' + name, "old " + name.toUtf8()));

    DiskSink sink(folder);
    QCOMPARE(sink.Open({sent, 3, 0}), 0);
    // The length 3 leaves out the literal's terminating zero.
    QCOMPARE(sink.Write(std::span<const char>("new", 3)), 0);
    QCOMPARE(sink.Finish(), 0);

    QCOMPARE(sink.saved().size(), std::size_t(1));
    QCOMPARE(sink.saved().front().path, folder + '/' + saved);
    QCOMPARE(sink.saved().front().size, qint64(3));
    QCOMPARE(ReadFile(folder + '/' + saved), QByteArray("new"));
    for (const QString &name : there)
        QCOMPARE(ReadFile(folder + '/' + name), "old " + name.toUtf8());
    // Nothing outside the folder.
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"in"});
}

void tst_DiskFiles::folderMadeWhenMissing()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("a/b/c"));
    DiskSink sink(folder);
    QCOMPARE(sink.Open({"x", -1, 0}), 0);
    // Finish comes straight after Open: a file that got no data must still appear.
    QCOMPARE(sink.Finish(), 0);
    QVERIFY(QFile::exists(folder + QStringLiteral("/x")));
}

void tst_DiskFiles::abandonedFileIsRemoved()
{
    QTemporaryDir folder;
    DiskSink sink(folder.path());
    QCOMPARE(sink.Open({"part", -1, 0}), 0);
    // More than one piece for the disk, so that some has reached it.
    const QByteArray data = Pattern(600 * 1024);
    QCOMPARE(sink.Write(std::span<const char>(data.constData(), std::size_t(data.size()))), 0);
    // The file must be seen before Abandon, otherwise the empty listing below would also pass if
    // nothing had ever been created.
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("part"))));
    sink.Abandon();
    QCOMPARE(Entries(folder.path()), QStringList{});
}

void tst_DiskFiles::unwritableFolder()
{
    // A file where the folder should be: the system's reason comes back,
    // and a receiver fails with it before it asks for anything.
    QTemporaryDir parent;
    // A regular file in the path gives ENOTDIR even to root, whom permission bits would not stop.
    QVERIFY(WriteFile(parent.filePath(QStringLiteral("file")), "x"));
    DiskSink sink(parent.filePath(QStringLiteral("file/in")));
    QCOMPARE(sink.Open({"x", -1, 0}), ENOTDIR);

    BlockReceiver receiver(Protocol::Xmodem, &sink, {"x", -1, 0});
    // No sender or Wire is needed, as the failure is already there when Start returns.
    receiver.Start(0);
    QCOMPARE(receiver.status(), Machine::Status::Failed);
    QCOMPARE(receiver.failure().kind, FailureKind::WriteFailed);
    QCOMPARE(receiver.failure().error, ENOTDIR);
    QVERIFY(FailureText(receiver.failure(), platform::SystemText(ENOTDIR)).endsWith(platform::SystemText(ENOTDIR)));
}

void tst_DiskFiles::transfer_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<int>("size");
    // 70001 is 68 * 1024 + 369, so the last block is partly filled and the exact comparison fails
    // if any padding is kept.
    QTest::newRow("ymodem") << Protocol::Ymodem << 70001;
    QTest::newRow("zmodem") << Protocol::Zmodem << 700001;
    QTest::newRow("zmodem empty") << Protocol::Zmodem << 0;
}

void tst_DiskFiles::transfer()
{
    QFETCH(Protocol, protocol);
    QFETCH(int, size);
    QTemporaryDir from;
    QTemporaryDir to;
    const QByteArray data = Pattern(size);
    const QString path = from.filePath(QStringLiteral("data.bin"));
    QVERIFY(WriteFile(path, data));
    // The name is already taken in the target, so the received file has to become "data.bin.1" and
    // this one must keep its content.
    QVERIFY(WriteFile(to.filePath(QStringLiteral("data.bin")), "taken"));

    int error = -1;
    platform::FileKind kind{};
    std::unique_ptr<DiskSource> source = DiskSource::Open(path, &error, &kind);
    QVERIFY(source);
    QCOMPARE(source->Info().name, QByteArray("data.bin"));
    QCOMPARE(source->Info().size, qint64(size));
    QVERIFY(source->Info().mtime > 0);

    DiskSink sink(to.path());
    // The machines hold plain pointers to the source and the sink, so they are declared after them
    // and destroyed before them.
    std::unique_ptr<Machine> sender, receiver;
    if (protocol == Protocol::Zmodem) {
        sender = std::make_unique<ZmodemSender>(std::vector<Source *>{source.get()});
        receiver = std::make_unique<ZmodemReceiver>(&sink);
    } else {
        sender = std::make_unique<BlockSender>(protocol, std::vector<Source *>{source.get()});
        receiver = std::make_unique<BlockReceiver>(protocol, &sink);
    }
    Wire wire(sender.get(), receiver.get());
    // True from Run does not mean success: the cancel test gets it with both machines failed.
    // Hence the status checks.
    QVERIFY(wire.Run());
    QCOMPARE(sender->status(), Machine::Status::Done);
    QCOMPARE(receiver->status(), Machine::Status::Done);
    QCOMPARE(ReadFile(to.filePath(QStringLiteral("data.bin.1"))), data);
    QCOMPARE(ReadFile(to.filePath(QStringLiteral("data.bin"))), QByteArray("taken"));
}

void tst_DiskFiles::cancelLeavesNothing_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<bool>("receiverCancels");
    QTest::newRow("ymodem, receiver cancels") << Protocol::Ymodem << true;
    QTest::newRow("ymodem, sender cancels") << Protocol::Ymodem << false;
    QTest::newRow("zmodem, receiver cancels") << Protocol::Zmodem << true;
    QTest::newRow("zmodem, sender cancels") << Protocol::Zmodem << false;
}

void tst_DiskFiles::cancelLeavesNothing()
{
    QFETCH(Protocol, protocol);
    QFETCH(bool, receiverCancels);
    QTemporaryDir from;
    QTemporaryDir to;
    const QString path = from.filePath(QStringLiteral("big"));
    // 2 MiB is twice the 1 MiB at which the cancel comes, so the transfer is cut about half-way.
    QVERIFY(WriteFile(path, Pattern(2 << 20)));
    int error = 0;
    platform::FileKind kind{};
    std::unique_ptr<DiskSource> source = DiskSource::Open(path, &error, &kind);
    QVERIFY(source);
    DiskSink sink(to.path());
    std::unique_ptr<Machine> sender, receiver;
    if (protocol == Protocol::Zmodem) {
        sender = std::make_unique<ZmodemSender>(std::vector<Source *>{source.get()});
        receiver = std::make_unique<ZmodemReceiver>(&sink);
    } else {
        sender = std::make_unique<BlockSender>(protocol, std::vector<Source *>{source.get()});
        receiver = std::make_unique<BlockReceiver>(protocol, &sink);
    }
    Machine *canceller = receiverCancels ? receiver.get() : sender.get();
    qint64 carried = 0;
    Wire wire(sender.get(), receiver.get(), [&](const QByteArray &piece, bool fromSender) {
        // The && keeps the receiver's replies out of the count. The total never falls, so Cancel
        // is called again for each later piece from the sender, and a machine has to bear that.
        if (fromSender && (carried += piece.size()) > (1 << 20))
            canceller->Cancel();
        return piece;
    });
    QVERIFY(wire.Run());
    QCOMPARE(receiver->status(), Machine::Status::Failed);
    QCOMPARE(sender->status(), Machine::Status::Failed);
    // The test never calls Abandon itself; the partial file has to go as part of the receiver's
    // own failure, whichever side cancelled.
    QCOMPARE(Entries(to.path()), QStringList{});
}

QTEST_GUILESS_MAIN(tst_DiskFiles)
#include "tst_diskfiles.moc"
