// Our machines against Debian's lrzsz (sx/sb/sz and rx/rb/rz) on the other
// end of a pseudo-terminal pair: every variant both ways, files compared
// byte for byte.
#include "FileBytes.h"
#include "MemoryFiles.h"
#include "PtyPeer.h"

#include "transfer/BlockReceiver.h"
#include "transfer/BlockSender.h"
#include "transfer/ZmodemReceiver.h"
#include "transfer/ZmodemSender.h"

#include <QDir>
#include "FileBytes.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <utime.h>

#include <memory>

using namespace transfer;
using Status = Machine::Status;

namespace {

QByteArray Pattern(qsizetype size) { return RandomBytes(size, 0x12345678); }

// The sizes every variant is tried with: empty, one byte, either side of the
// block sizes, and one large enough for the block numbers to wrap many times.
const int kSizes[] = {0, 1, 127, 128, 1023, 1024, 1025, 3 << 20};

// Time for a transfer: generous, as the machine may be busy with builds.
qint64 TimeFor(qint64 size) { return 60000 + size / 20; }

// XMODEM sends no length: a received file is the data padded with SUB to
// whole blocks (128 bytes, or 1024 for a 1K block).
bool IsPadded(const QByteArray &received, const QByteArray &data)
{
    if (!received.startsWith(data) || received.size() % 128 != 0 || received.size() - data.size() >= 1024)
        return false;
    return received.mid(data.size()) == QByteArray(received.size() - data.size(), byte::Sub);
}

bool HaveLrzsz() { return !QStandardPaths::findExecutable(QStringLiteral("sx")).isEmpty(); }

} // namespace

class tst_Lrzsz : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void blockSend_data();
    void blockSend();
    void blockReceive_data();
    void blockReceive();
    void cancel_data();
    void cancel();
    void lineFaults_data();
    void lineFaults();
};

void tst_Lrzsz::initTestCase()
{
    if (!HaveLrzsz())
        QSKIP("lrzsz is not installed (tools/install-deps installs it)");
}

// Each variant: our protocol, lrzsz's receiver and sender for it, and the
// check our receiver asks for. Built once per variant (LRZSZ_VARIANT), so that
// each stays well within a test's time.
struct Variant {
    const char *name;
    Protocol protocol;
    QStringList receiver; // gets our file as "out" (XMODEM) or by its name
    QStringList sender; // sends "file"
    bool crc;
    bool escapeControls = false; // ZMODEM: the receiver asks for ESCCTL
};

static const Variant kVariants[] = {
    // rx asks for the checksum unless told -c.
    {"xmodem-checksum", Protocol::Xmodem, {"rx", "-q", "-b", "out"}, {"sx", "-q", "file"}, false},
    {"xmodem-crc", Protocol::Xmodem, {"rx", "-q", "-b", "-c", "out"}, {"sx", "-q", "file"}, true},
    {"xmodem-1k", Protocol::Xmodem1k, {"rx", "-q", "-b", "-c", "out"}, {"sx", "-q", "-k", "file"}, true},
    {"ymodem", Protocol::Ymodem, {"rb", "-q", "-b"}, {"sb", "-q", "-k", "file"}, true},
    {"zmodem", Protocol::Zmodem, {"rz", "-q", "-b"}, {"sz", "-q", "-b", "file"}, true},
    // rz -e asks for every control byte escaped; sz -e escapes them anyway.
    {"zmodem-escctl", Protocol::Zmodem, {"rz", "-q", "-b", "-e"}, {"sz", "-q", "-b", "-e", "file"}, true, true},
};

std::unique_ptr<Machine> MakeSender(Protocol protocol, Source *file)
{
    if (protocol == Protocol::Zmodem)
        return std::make_unique<ZmodemSender>(std::vector<Source *>{file});
    return std::make_unique<BlockSender>(protocol, std::vector<Source *>{file});
}

std::unique_ptr<Machine> MakeReceiver(Protocol protocol, Sink *sink, bool crc, bool escapeControls)
{
    if (protocol == Protocol::Zmodem)
        return std::make_unique<ZmodemReceiver>(sink, escapeControls);
    return std::make_unique<BlockReceiver>(protocol, sink, FileInfo{"chosen", -1, 0},
                                           crc ? BlockReceiver::Check::CrcThenChecksum : BlockReceiver::Check::Checksum);
}

// The check the machine settled on, as the receiver asked for it.
bool UsesCrc(const Machine &machine)
{
    if (const auto *sender = dynamic_cast<const BlockSender *>(&machine))
        return sender->usesCrc();
    if (const auto *receiver = dynamic_cast<const BlockReceiver *>(&machine))
        return receiver->usesCrc();
    return static_cast<const ZmodemSender &>(machine).usesCrc32();
}

static void AddRows()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<QStringList>("receiver");
    QTest::addColumn<QStringList>("sender");
    QTest::addColumn<bool>("crc");
    QTest::addColumn<bool>("escapeControls");
    QTest::addColumn<int>("size");
    for (const Variant &v : kVariants) {
        if (qstrcmp(v.name, LRZSZ_VARIANT) != 0)
            continue;
        for (const int size : kSizes)
            QTest::addRow("%s %d", v.name, size) << v.protocol << v.receiver << v.sender << v.crc << v.escapeControls << size;
    }
}

void tst_Lrzsz::blockSend_data()
{
    AddRows();
}

void tst_Lrzsz::blockSend()
{
    QFETCH(Protocol, protocol);
    QFETCH(QStringList, receiver);
    QFETCH(bool, crc);
    QFETCH(bool, escapeControls);
    QFETCH(int, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray data = Pattern(size);
    const qint64 mtime = 1700000000;
    MemorySource file("sent.bin", data, mtime);
    const auto machine = MakeSender(protocol, &file);
    Machine &sender = *machine;
    PtyPeer peer(receiver, dir.path());
    QVERIFY(peer.IsValid());
    QVERIFY2(peer.Drive(sender, TimeFor(size)), qPrintable(FailureText(sender.failure())));
    QVERIFY2(sender.status() == Status::Done, qPrintable(FailureText(sender.failure())));
    QCOMPARE(peer.exitCode(), 0);
    QCOMPARE(UsesCrc(sender), crc);
    if (protocol == Protocol::Zmodem)
        QCOMPARE(static_cast<const ZmodemSender &>(sender).escapesControls(), escapeControls);
    if (protocol == Protocol::Ymodem || protocol == Protocol::Zmodem) {
        const QString path = dir.filePath(QStringLiteral("sent.bin"));
        QCOMPARE(ReadFile(path), data);
        QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch(), mtime);
    } else {
        const QByteArray received = ReadFile(dir.filePath(QStringLiteral("out")));
        QVERIFY2(IsPadded(received, data), qPrintable(QString::number(received.size())));
    }
}

void tst_Lrzsz::blockReceive_data()
{
    AddRows();
}

void tst_Lrzsz::blockReceive()
{
    QFETCH(Protocol, protocol);
    QFETCH(QStringList, sender);
    QFETCH(bool, crc);
    QFETCH(bool, escapeControls);
    QFETCH(int, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray data = Pattern(size);
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("file")), data));
    const qint64 mtime = 1600000000;
    utimbuf times{mtime, mtime};
    QCOMPARE(::utime(QFile::encodeName(dir.filePath(QStringLiteral("file"))).constData(), &times), 0);
    MemorySink sink;
    const auto machine = MakeReceiver(protocol, &sink, crc, escapeControls);
    Machine &receiver = *machine;
    PtyPeer peer(sender, dir.path());
    QVERIFY(peer.IsValid());
    QVERIFY2(peer.Drive(receiver, TimeFor(size)), qPrintable(FailureText(receiver.failure())));
    QVERIFY2(receiver.status() == Status::Done, qPrintable(FailureText(receiver.failure())));
    QCOMPARE(peer.exitCode(), 0);
    if (protocol != Protocol::Zmodem)
        QCOMPARE(UsesCrc(receiver), crc);
    QCOMPARE(sink.files.size(), 1);
    QVERIFY(sink.files[0].finished);
    if (protocol == Protocol::Ymodem || protocol == Protocol::Zmodem) {
        QCOMPARE(sink.files[0].info.name, QByteArray("file"));
        QCOMPARE(sink.files[0].info.size, size);
        QCOMPARE(sink.files[0].info.mtime, mtime);
        QCOMPARE(sink.files[0].data, data);
    } else {
        QVERIFY2(IsPadded(sink.files[0].data, data), qPrintable(QString::number(sink.files[0].data.size())));
    }
}

void tst_Lrzsz::cancel_data()
{
    QTest::addColumn<bool>("sending");
    QTest::addColumn<bool>("byUs");
    QTest::newRow("we send, we cancel") << true << true;
    QTest::newRow("we receive, we cancel") << false << true;
    QTest::newRow("we send, they cancel") << true << false;
    QTest::newRow("we receive, they cancel") << false << false;
}

// Half-way through a large file one side cancels: the other side ends with
// the reason, and no partial file is left. lrzsz cancels with CANs on SIGTERM
// and exits, but on a pseudo-terminal whatever it wrote last may be dropped
// from its output queue as it exits: then the line just goes quiet, our
// retries run out (the harness lets time pass at once when the child has
// gone), and that is the reason given.
void tst_Lrzsz::cancel()
{
    QFETCH(bool, sending);
    QFETCH(bool, byUs);
    const Variant *variant = nullptr;
    for (const Variant &v : kVariants) {
        if (qstrcmp(v.name, LRZSZ_VARIANT) == 0)
            variant = &v;
    }
    QVERIFY(variant);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray data = Pattern(3 << 20);
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("file")), data));
    MemorySource file("sent.bin", data);
    MemorySink sink;
    const auto made = sending ? MakeSender(variant->protocol, &file) : MakeReceiver(variant->protocol, &sink, variant->crc, variant->escapeControls);
    Machine &machine = *made;
    PtyPeer peer(sending ? variant->receiver : variant->sender, dir.path());
    QVERIFY(peer.IsValid());
    bool cancelled = false;
    const bool ended = peer.Drive(machine, 60000, [&](qint64) {
        if (cancelled || machine.progress().done < 20000)
            return;
        cancelled = true;
        if (byUs)
            machine.Cancel();
        else
            ::kill(peer.pid(), SIGTERM);
    });
    QVERIFY(ended);
    QVERIFY(cancelled);
    QCOMPARE(machine.status(), Status::Failed);
    const FailureKind kind = machine.failure().kind;
    if (byUs)
        QCOMPARE(kind, FailureKind::Cancelled);
    else
        QVERIFY2(kind == FailureKind::CancelledByPeer || kind == FailureKind::TooManyRetries,
                 qPrintable(FailureText(machine.failure())));
    QVERIFY(peer.exitCode() != 0);
    QCOMPARE(sink.files.size(), 0);
}

void tst_Lrzsz::lineFaults_data()
{
    QTest::addColumn<bool>("sending");
    QTest::addColumn<QString>("fault");
    QTest::newRow("we send, a byte to them corrupted") << true << "corrupt to them";
    QTest::newRow("we receive, a byte from them corrupted") << false << "corrupt from them";
    QTest::newRow("we send, their ACK lost") << true << "drop their ACK";
    QTest::newRow("we receive, our ACK lost") << false << "drop our ACK";
}

// A fault on the line once the transfer is under way: the file still
// arrives exact. (ZMODEM acknowledges no data: its ACK rows drop nothing.)
void tst_Lrzsz::lineFaults()
{
    QFETCH(bool, sending);
    QFETCH(QString, fault);
    const Variant *variant = nullptr;
    for (const Variant &v : kVariants) {
        if (qstrcmp(v.name, LRZSZ_VARIANT) == 0)
            variant = &v;
    }
    QVERIFY(variant);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray data = Pattern(20000);
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("file")), data));
    MemorySource file("sent.bin", data);
    MemorySink sink;
    const auto made = sending ? MakeSender(variant->protocol, &file)
                              : MakeReceiver(variant->protocol, &sink, variant->crc, variant->escapeControls);
    Machine &machine = *made;
    PtyPeer peer(sending ? variant->receiver : variant->sender, dir.path());
    QVERIFY(peer.IsValid());
    bool done = false;
    const bool ended = peer.Drive(machine, 120000, {}, [&](QByteArray *piece, bool toChild) {
        if (done || machine.progress().done < 5000)
            return;
        if (fault == (toChild ? "corrupt to them" : "corrupt from them") && piece->size() > 100) {
            (*piece)[piece->size() / 2] = char((*piece)[piece->size() / 2] ^ 0x08);
            done = true;
        } else if (fault == (toChild ? "drop our ACK" : "drop their ACK") && *piece == QByteArray(1, byte::Ack)) {
            piece->clear();
            done = true;
        }
    });
    QVERIFY(ended);
    QVERIFY2(machine.status() == Status::Done, qPrintable(FailureText(machine.failure())));
    QCOMPARE(peer.exitCode(), 0);
    if (variant->protocol != Protocol::Zmodem || fault.startsWith("corrupt"))
        QVERIFY(done);
    QByteArray received;
    if (sending)
        received = ReadFile(dir.filePath(variant->protocol == Protocol::Xmodem || variant->protocol == Protocol::Xmodem1k
                                             ? QStringLiteral("out")
                                             : QStringLiteral("sent.bin")));
    else
        received = sink.files.value(0).data;
    if (variant->protocol == Protocol::Xmodem || variant->protocol == Protocol::Xmodem1k)
        QVERIFY(IsPadded(received, data));
    else
        QCOMPARE(received, data);
}

QTEST_GUILESS_MAIN(tst_Lrzsz)
#include "tst_lrzsz.moc"
