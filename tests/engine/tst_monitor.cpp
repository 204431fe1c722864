// The monitor thread: what reaches the owner and in which order, the waits
// it serves, a device that goes away, and re-initialising under load.
#include "BoxRecorder.h"
#include "EngineAccess.h"
#include "MonitoredPort.h"
#include "PtyDevice.h"
#include "RecordingOwner.h"
#include "serial/SerialPort.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <chrono>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/ioctl.h>

class tst_Monitor : public QObject {
    Q_OBJECT

private slots:
    void received_data();
    void received();
    void linesEventsFollowMask();
    void stopWinsOverSend();
    void commEventWinsOverSend();
    void unreadInputPurgedBeforeWrite();
    void earlierSendNotDiscarded_data();
    void earlierSendNotDiscarded();
    void nothingReceivedIsLostToSends();
    void readsOnWhileOwnerBusy();
    void readTimesAreWhenRead();
    void deviceGoesAway();
    void boxNeverHoldsReopen();
    void waitServesOrDropsHandoff_data();
    void waitServesOrDropsHandoff();
    void suspendAndResume();
    void longErrorTextIsWhole();
    void readErrorShownOnce();
    void ownersNoteBeneath();
    void reinitialiseUnderLoad();
    void reinitialiseFromInside_data();
    void reinitialiseFromInside();
    void stopEndsStuckWrite_data();
    void stopEndsStuckWrite();
    void readsWhileWriting();
    void floodStarvesNeitherStopNorSend_data();
    void floodStarvesNeitherStopNorSend();
};

void tst_Monitor::received_data()
{
    QTest::addColumn<unsigned>("comPort");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("0x00 and 0xFF, unsigned") << 1u << QByteArray("\x00\xff\x80", 3);
    QTest::newRow("event character q") << 1u << QByteArray("aqb");
    QTest::newRow("port 5") << 5u << QByteArray("xyz");
}

// One WM_PORT_RECEIVED per byte, in arrival order, with its byte as 0..255
// and the port number; every wake-up ends with WM_PORT_FLAG_CHAR (mask 3).
void tst_Monitor::received()
{
    QFETCH(unsigned, comPort);
    QFETCH(QByteArray, bytes);
    MonitoredPort<> line(comPort);
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(9600, EV_RXCHAR | EV_RXFLAG));
    QVERIFY(device.Write(bytes));
    QTRY_COMPARE(owner.received, bytes);
    QTRY_COMPARE(owner.messages.back().message, WM_PORT_FLAG_CHAR);

    int byteIndex = 0;
    bool flagDue = false;
    for (const auto &m : owner.messages) {
        QCOMPARE(m.lParam, std::intptr_t(comPort));
        if (m.message == WM_PORT_RECEIVED) {
            QCOMPARE(m.wParam, std::uintptr_t(std::uint8_t(bytes[byteIndex++])));
            flagDue = true;
        } else {
            QCOMPARE(m.message, WM_PORT_FLAG_CHAR);
            QCOMPARE(m.wParam, std::uintptr_t(0));
            QVERIFY2(flagDue, "a flag-character message without bytes before it");
            flagDue = false;
        }
    }
    QVERIFY(!owner.offThread);
}

// The line messages follow the configured mask, in their fixed order, after
// the bytes of each wake-up; mask 3 never sends the other four.
void tst_Monitor::linesEventsFollowMask()
{
    MonitoredPort<> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(9600, EV_RXCHAR | EV_RING | EV_CTS | EV_ERR | EV_BREAK));
    QVERIFY(device.Write("z"));
    QTRY_COMPARE(owner.messages.size(), std::size_t(5));
    const std::uint32_t expected[] = {WM_PORT_RECEIVED, WM_PORT_CTS, WM_PORT_BREAK, WM_PORT_LINE_ERROR, WM_PORT_RING};
    for (std::size_t i = 0; i < owner.messages.size(); ++i)
        QCOMPARE(owner.messages[i].message, expected[i]);
}

// Stop and send both set when the thread next looks: the thread ends, and
// nothing is written.
void tst_Monitor::stopWinsOverSend()
{
    MonitoredPort<DeafOwner> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(9600, 3));
    QVERIFY(device.Write("x"));
    QTRY_COMPARE(owner.wakes.load(), 1); // held in a hand-off
    port.SendText("never");
    port.StopMonitor();
    port.ServeNotifications();
    QTRY_VERIFY(!port.IsOpen());
    QCOMPARE(owner.sent, 0);
    QCOMPARE(device.Drain(100), QByteArray());
}

// Bytes and a send waiting at the same wake-up: the bytes and the line
// event of their comm event come first, then the write and its answer.
void tst_Monitor::commEventWinsOverSend()
{
    MonitoredPort<> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(9600, EV_RXCHAR | EV_RXFLAG));
    QVERIFY(port.SuspendMonitor());
    QVERIFY(device.Write("abc"));
    std::size_t waiting = 0;
    QTRY_VERIFY(EngineDevice(port)->InQueue(&waiting) == 0 && waiting == 3);
    port.SendText("x");
    QVERIFY(port.ResumeMonitor());
    QTRY_COMPARE(owner.sent, 1);
    QCOMPARE(device.Read(1), QByteArray("x"));

    std::vector<std::uint32_t> order;
    for (const auto &m : owner.messages)
        order.push_back(m.message);
    const std::vector<std::uint32_t> expected{WM_PORT_RECEIVED, WM_PORT_RECEIVED, WM_PORT_RECEIVED, WM_PORT_FLAG_CHAR,
                                              WM_PORT_SENT};
    QCOMPARE(order, expected);
}

// Without EV_RXCHAR in the mask nobody reads the port: bytes waiting unread
// when a write begins are discarded by it.
void tst_Monitor::unreadInputPurgedBeforeWrite()
{
    MonitoredPort<> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(9600, EV_RXFLAG));
    QVERIFY(device.Write("junk"));
    std::size_t waiting = 0;
    QTRY_VERIFY(EngineDevice(port)->InQueue(&waiting) == 0 && waiting == 4);
    port.SendText("ok");
    QTRY_COMPARE(owner.sent, 1);
    QCOMPARE(device.Read(2), QByteArray("ok"));
    QCOMPARE(EngineDevice(port)->InQueue(&waiting), 0);
    QCOMPARE(waiting, std::size_t(0));
    QCOMPARE(owner.received, QByteArray());
}

void tst_Monitor::earlierSendNotDiscarded_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::newRow("input read") << quint32(EV_RXCHAR);
    QTest::newRow("input not read") << quint32(EV_RXFLAG);
}

// A write is done once the driver holds its bytes, not once they are on the
// line: the next send must not throw away what is still going out (the device
// here reads nothing until the end, so the first send waits in the driver).
void tst_Monitor::earlierSendNotDiscarded()
{
    QFETCH(quint32, mask);
    MonitoredPort<> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(9600, mask));
    const QByteArray first(8192, 'a');
    port.SendBytes(first.constData(), std::size_t(first.size()));
    QTRY_COMPARE(owner.sent, 1);
    port.SendText("b");
    QTRY_COMPARE(owner.sent, 2);
    QCOMPARE(device.Read(first.size() + 1), first + 'b');
}

namespace {
QByteArray StreamBytes(qint64 from, qint64 count);
}

// While the owner is still busy with received bytes, the thread reads on:
// what the device sends meanwhile does not pile up in the driver, whose queue
// a fast line overflows, and reaches the owner next, in order. A pseudo-
// terminal holds about 20 KiB; the thread takes up to 64 KiB more.
void tst_Monitor::readsOnWhileOwnerBusy()
{
    MonitoredPort<DeafOwner> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(115200, EV_RXCHAR));
    QVERIFY(device.Write("first"));
    QTRY_COMPARE(owner.wakes.load(), 1); // its hand-off waits for the owner
    const QByteArray more = StreamBytes(0, 48 * 1024);
    QVERIFY(device.Write(more));
    QCOMPARE(owner.handoffs, 0);
    QTRY_VERIFY((port.ServeNotifications(), owner.received.size() == 5 + more.size()));
    QCOMPARE(owner.received, "first" + more);
    QCOMPARE(owner.chunkEnds.front(), qsizetype(5));
}


// Every received byte goes over with the time it was read, not the time the
// owner gets round to it: bytes read ahead behind a busy owner keep theirs.
void tst_Monitor::readTimesAreWhenRead()
{
    const auto now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    MonitoredPort<DeafOwner> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(115200, EV_RXCHAR));
    const qint64 beforeFirst = now();
    QVERIFY(device.Write("first"));
    QTRY_COMPARE(owner.wakes.load(), 1);
    const qint64 afterFirst = now();
    QVERIFY(device.Write("second"));
    // The owner stays busy well past both reads.
    QTest::qWait(300);
    const qint64 busyUntil = now();
    QTRY_VERIFY((port.ServeNotifications(), owner.received.size() == 11));
    QCOMPARE(owner.received, QByteArray("firstsecond"));
    QVERIFY(!owner.readTimes.empty());
    std::size_t end = 0;
    qint64 msecs = beforeFirst;
    for (const ReadTime &time : owner.readTimes) {
        QVERIFY(time.end > end);
        QVERIFY(time.msecs >= msecs);
        end = time.end;
        msecs = time.msecs;
        if (time.end <= 5)
            QVERIFY(time.msecs <= afterFirst);
    }
    QCOMPARE(end, std::size_t(11));
    QVERIFY2(msecs < busyUntil - 150, "read when handed over, not when read");
}

// The device streams at full speed while the owner sends again and again: a
// terminal loses nothing it was sent, every byte arrives once and in order.
void tst_Monitor::nothingReceivedIsLostToSends()
{
    constexpr qint64 kTotal = 512 * 1024;
    MonitoredPort<> line;
    auto &[device, owner, port] = line;
    owner.keepMessages = false;
    QVERIFY(line.Open(115200, 3));
    // The stream begins once the port is monitored (opening purges) and
    // keeps pace with the sends, so that they fall all through it.
    std::atomic<bool> stop{false};
    std::atomic<int> sends{0};
    std::thread writer([&] {
        qint64 offset = 0;
        char sink[4096];
        while (!stop.load()) {
            // What the program sends is read and dropped, so its writes never wait.
            while (::read(device.master(), sink, sizeof sink) > 0) {
            }
            if (offset < kTotal && offset / 4096 <= sends.load()) {
                const QByteArray chunk = StreamBytes(offset, std::min<qint64>(4096, kTotal - offset));
                const ssize_t n = ::write(device.master(), chunk.constData(), size_t(chunk.size()));
                if (n > 0)
                    offset += n;
            }
            pollfd pfd{device.master(), POLLIN, 0};
            ::poll(&pfd, 1, 1);
        }
    });
    const auto joiner = qScopeGuard([&] {
        stop = true;
        writer.join();
    });

    QDeadlineTimer deadline(60000);
    while (owner.received.size() < kTotal && !deadline.hasExpired()) {
        if (owner.sent == sends.load()) {
            port.SendText("s");
            ++sends;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCOMPARE(owner.received.size(), kTotal);
    QVERIFY(owner.received == StreamBytes(0, kTotal));
    // The writer waits for a send before each 4 KiB block, its last one
    // included: at least one send for each block but the first.
    QVERIFY(sends.load() >= kTotal / 4096 - 1);
}

// A device that goes away closes the port, which the owner is told (once),
// and is then reported once, from the owner's thread, with the owner's note
// beneath; the thread still serves stop, and the port opens again once a
// device is back.
void tst_Monitor::deviceGoesAway()
{
    struct NotingOwner : RecordingOwner {
        QString DeviceGoneNote(int) const override { return QStringLiteral("note"); }
    };
    BoxRecorder boxes;
    NotingOwner owner;
    CSerialPort port;
    int closedAtBox = -1;
    boxes.WhileNextBoxShown([&] { closedAtBox = owner.count(WM_PORT_CLOSED); });
    {
        PtyDevice device(1);
        QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
        QVERIFY(port.StartMonitor());
        QVERIFY(device.Write("before"));
        QTRY_COMPARE(owner.received, QByteArray("before"));
        device.CloseMaster();
        QTRY_VERIFY(!port.IsOpen());
    }
    QTRY_COMPARE(boxes.count(), std::size_t(1));
    const auto box = boxes.boxes().front();
    QCOMPARE(box.request.text,
             QStringLiteral("WARNING:  WaitCommEvent() Failed with the following error: \nInput/output error\nPort: 1\n"));
    QCOMPARE(box.request.caption, QStringLiteral("Application Error"));
    QCOMPARE(box.request.informativeText, QStringLiteral("note"));
    QVERIFY(box.onGuiThread);
    QCOMPARE(closedAtBox, 1);
    QCOMPARE(owner.count(WM_PORT_CLOSED), 1);
    QCOMPARE(owner.messages.back().message, WM_PORT_CLOSED);

    PtyDevice back(1);
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512)); // waits for the old thread
    QVERIFY(port.StartMonitor());
    QVERIFY(back.Write("after"));
    QTRY_COMPARE(owner.received, QByteArray("beforeafter"));
    QCOMPARE(boxes.count(), std::size_t(1));
    QCOMPARE(owner.count(WM_PORT_CLOSED), 1);
}

// The device is back before its loss has been shown, and the owner reopens
// it: Initialise, which serves the box's waiting hand-off as it waits for
// the old thread, is not held until the box is answered. The box comes once
// it has returned, and the port works.
void tst_Monitor::boxNeverHoldsReopen()
{
    BoxRecorder boxes;
    DeafOwner owner;
    CSerialPort port;
    bool reopening = false;
    bool shownWhileReopening = false;
    boxes.WhileNextBoxShown([&] { shownWhileReopening = reopening; });
    PtyDevice device(1);
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
    QVERIFY(port.StartMonitor());
    device.CloseMaster();
    QTRY_COMPARE(owner.wakes.load(), 1);
    port.ServeNotifications();
    QCOMPARE(owner.count(WM_PORT_CLOSED), 1);
    QTRY_COMPARE(owner.wakes.load(), 2); // the box's hand-off waits

    PtyDevice back(1);
    reopening = true;
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
    reopening = false;
    QVERIFY(port.StartMonitor());
    QTRY_COMPARE(boxes.count(), std::size_t(1));
    QVERIFY(!shownWhileReopening);
    QVERIFY(boxes.boxes().front().request.text.startsWith(QStringLiteral("WARNING:  WaitCommEvent() Failed")));
    QVERIFY(back.Write("after"));
    QTRY_VERIFY((port.ServeNotifications(), owner.received == QByteArray("after")));
}

void tst_Monitor::waitServesOrDropsHandoff_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("Initialise serves it") << false;
    QTest::newRow("destruction drops it") << true;
}

// The monitor thread is blocked handing bytes to the owner's thread, which
// then waits for the thread to end: no deadlock either way.
void tst_Monitor::waitServesOrDropsHandoff()
{
    QFETCH(bool, destroy);
    PtyDevice device(1);
    DeafOwner owner;
    auto port = std::make_unique<CSerialPort>();
    QVERIFY(port->Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
    QVERIFY(port->StartMonitor());
    QVERIFY(device.Write("held"));
    QTRY_COMPARE(owner.wakes.load(), 1);
    if (destroy) {
        port.reset();
        QCOMPARE(owner.handoffs, 0);
    } else {
        QVERIFY(port->Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
        QCOMPARE(owner.received, QByteArray("held"));
    }
}

// A suspended thread leaves the port alone until resumed; a stop still ends it.
void tst_Monitor::suspendAndResume()
{
    MonitoredPort<> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(9600, 3));
    QVERIFY(port.SuspendMonitor());
    QVERIFY(device.Write("wait"));
    std::size_t waiting = 0;
    QTRY_VERIFY(EngineDevice(port)->InQueue(&waiting) == 0 && waiting == 4);
    QVERIFY(port.ResumeMonitor());
    QTRY_COMPARE(owner.received, QByteArray("wait"));

    QVERIFY(port.SuspendMonitor());
    port.StopMonitor();
    QTRY_VERIFY(!port.IsOpen());
}

// The error box has no fixed-size buffer: a long text comes out whole.
void tst_Monitor::longErrorTextIsWhole()
{
    BoxRecorder boxes;
    RecordingOwner owner;
    CSerialPort port;
    qputenv("VORLAN_COM3", "/nonexistent/ttyVorlan");
    QVERIFY(!port.Initialise(&owner, 3, 9600, 'N', 8, 1, 3, 512)); // sets the port number
    qunsetenv("VORLAN_COM3");
    const QByteArray name = QByteArray(300, 'F') + "()";
    port.ShowCommError(name.constData(), EIO);
    QCOMPARE(boxes.count(), std::size_t(1));
    QCOMPARE(boxes.boxes().front().request.text,
             QStringLiteral("WARNING:  %1 Failed with the following error: \nInput/output error\nPort: 3\n").arg(QString::fromLatin1(name)));
}

// A read error that does not mean the device has gone (here: the port's
// descriptor is a folder, whose FIONREAD fails) is shown once, not per read.
void tst_Monitor::readErrorShownOnce()
{
    BoxRecorder boxes;
    MonitoredPort<> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(9600, 3));
    QVERIFY(port.SuspendMonitor());
    const int folder = ::open("/", O_RDONLY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    QVERIFY(::dup2(folder, EngineDevice(port)->fd()) >= 0);
    ::close(folder);
    QVERIFY(port.ResumeMonitor()); // a folder always polls readable
    QTRY_COMPARE(boxes.count(), std::size_t(1));
    QCOMPARE(boxes.boxes().front().request.text,
             QStringLiteral("WARNING:  ReadFile() Failed with the following error: \nInappropriate ioctl for device\nPort: 1\n"));
    // Every retry hands the line events over: twenty more, and still one box.
    const int passes = owner.count(WM_PORT_FLAG_CHAR);
    QTRY_VERIFY(owner.count(WM_PORT_FLAG_CHAR) >= passes + 20);
    QCOMPARE(boxes.count(), std::size_t(1));
}

// Without a note of the caller's, the engine's box takes the owner's for the
// call, asked on the owner's thread, from Initialise and from the monitor
// thread alike.
void tst_Monitor::ownersNoteBeneath()
{
    struct NotingOwner : RecordingOwner {
        mutable std::atomic<bool> askedElsewhere{false};
        QString CommErrorNote(const char *function, int error) const override
        {
            if (QThread::currentThread() != thread())
                askedElsewhere = true;
            return QStringLiteral("%1 %2").arg(QLatin1String(function)).arg(error);
        }
    };
    BoxRecorder boxes;
    MonitoredPort<NotingOwner> line;
    auto &[device, owner, port] = line;
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 4, 1, 3, 512)); // 4 data bits: the settings text fails
    QTRY_COMPARE(boxes.count(), std::size_t(1));
    QCOMPARE(boxes.boxes().front().request.informativeText, QStringLiteral("BuildCommDCB() %1").arg(EINVAL));
    QVERIFY(port.StartMonitor());
    QVERIFY(port.SuspendMonitor());
    const int folder = ::open("/", O_RDONLY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    QVERIFY(::dup2(folder, EngineDevice(port)->fd()) >= 0);
    ::close(folder);
    QVERIFY(port.ResumeMonitor()); // its reads fail from now on
    QTRY_COMPARE(boxes.count(), std::size_t(2));
    const auto box = boxes.boxes().back();
    QCOMPARE(box.request.text.section(u' ', 2, 2), QStringLiteral("ReadFile()"));
    QCOMPARE(box.request.informativeText, QStringLiteral("ReadFile() %1").arg(ENOTTY));
    QVERIFY(box.onGuiThread);
    QVERIFY(!owner.askedElsewhere);
}

namespace {

// A stream with no repeats: fixed-width decimal records.
QByteArray StreamBytes(qint64 from, qint64 count)
{
    QByteArray out;
    const qint64 firstRecord = from / 9;
    for (qint64 r = firstRecord; out.size() < (from - firstRecord * 9) + count; ++r)
        out += QByteArray::number(r).rightJustified(8, '0') + '\n';
    return out.mid(from - firstRecord * 9, count);
}

// Every hand-off carries one read: a contiguous piece of the stream. Pieces
// must lie in stream order without overlapping (purges may leave gaps).
// Pieces too short to hold a whole record cannot be placed and are skipped.
bool PiecesInOrder(const RecordingOwner &owner, int *placed, QString *why)
{
    qint64 previousEnd = 0;
    qsizetype begin = 0;
    for (const qsizetype end : owner.chunkEnds) {
        const QByteArray piece = owner.received.mid(begin, end - begin);
        const qsizetype newline = piece.indexOf('\n');
        if (newline >= 0 && newline + 9 < piece.size() && piece[newline + 9] == '\n') {
            bool ok = false;
            const qint64 record = piece.mid(newline + 1, 8).toLongLong(&ok);
            const qint64 start = record * 9 - (newline + 1);
            if (!ok || start < 0 || StreamBytes(start, piece.size()) != piece) {
                *why = QStringLiteral("the piece at %1 is not a piece of the stream").arg(begin);
                return false;
            }
            if (start < previousEnd) {
                *why = QStringLiteral("the piece at %1 goes back in the stream (%2 < %3)").arg(begin).arg(start).arg(previousEnd);
                return false;
            }
            previousEnd = start + piece.size();
            ++*placed;
        }
        begin = end;
    }
    return true;
}

} // namespace

// The device streams without pause while the owner re-initialises the engine
// hundreds of times and then destroys it: no deadlock, and what the owner got
// is in order with nothing duplicated (purges may drop whole runs).
void tst_Monitor::reinitialiseUnderLoad()
{
    PtyDevice device(1);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        qint64 offset = 0;
        while (!stop.load()) {
            const QByteArray chunk = StreamBytes(offset, 4096);
            const ssize_t n = ::write(device.master(), chunk.constData(), size_t(chunk.size()));
            if (n > 0) {
                offset += n;
            } else {
                // Full, or the port is between two opens: wait for room.
                pollfd pfd{device.master(), POLLOUT, 0};
                ::poll(&pfd, 1, 5);
            }
        }
    });
    // Joined however the test ends.
    const auto joiner = qScopeGuard([&] {
        stop = true;
        writer.join();
    });

    BoxRecorder boxes;
    RecordingOwner owner;
    owner.keepMessages = false;
    QDeadlineTimer deadline(120000);
    {
        CSerialPort port;
        for (int i = 0; i < 300 && !deadline.hasExpired(); ++i) {
            QVERIFY(port.Initialise(&owner, 1, 115200, 'N', 8, 1, 3, 512));
            QVERIFY(port.StartMonitor());
            // Let some bytes through, sometimes none: Initialise must cope
            // with a thread blocked in a hand-off to this very thread.
            const qsizetype before = owner.received.size();
            if (i % 3)
                QVERIFY(QTest::qWaitFor([&] { return owner.received.size() > before; }, 10000));
        }
    }
    QVERIFY2(!deadline.hasExpired(), "re-initialising took far too long");
    QCOMPARE(boxes.count(), std::size_t(0));
    QVERIFY(owner.received.size() > 0);
    QString why;
    int placed = 0;
    QVERIFY2(PiecesInOrder(owner, &placed, &why), qPrintable(why));
    QVERIFY(placed > 100);
}

// An owner that runs a piece of owner code inside its first notification.
class ReentrantOwner : public RecordingOwner {
public:
    std::function<void()> inside;
    void OnPortNotification(const PortNotification &notification) override
    {
        RecordingOwner::OnPortNotification(notification);
        if (auto action = std::exchange(inside, nullptr))
            action();
    }
};

void tst_Monitor::reinitialiseFromInside_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("inside the box of an unplug") << "unplug box";
    QTest::newRow("inside a notification") << "notification";
    QTest::newRow("inside the box of a failed setting") << "settings box";
}

// Owner code that runs further up the owner's stack (a timer in a box's
// event loop, a handler of a notification) re-initialises the engine: the
// old thread ends, the new one works, nothing hangs.
void tst_Monitor::reinitialiseFromInside()
{
    QFETCH(QString, where);
    auto first = std::make_unique<PtyDevice>(1);
    BoxRecorder boxes;
    ReentrantOwner owner;
    CSerialPort port;
    bool reinitialised = false;
    PtyDevice *second = nullptr;
    const auto reinitialise = [&] {
        reinitialised = port.Initialise(&owner, 1, 19200, 'N', 8, 1, 3, 512) && port.StartMonitor();
    };

    if (where == "settings box") {
        boxes.WhileNextBoxShown(reinitialise);
        QVERIFY(port.Initialise(&owner, 1, 9600, 'X', 8, 1, 3, 512));
        QVERIFY(port.StartMonitor());
        // The box comes once Initialise has returned, the thread running.
        QTRY_VERIFY(reinitialised);
        QCOMPARE(boxes.count(), std::size_t(1));
        second = first.get();
    } else {
        QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
        QVERIFY(port.StartMonitor());
        auto back = std::make_unique<PtyDevice>(1); // COM1 is this one from now on
        second = back.get();
        if (where == "unplug box") {
            boxes.WhileNextBoxShown(reinitialise);
            first->CloseMaster();
        } else {
            owner.inside = reinitialise;
            QVERIFY(first->Write("x"));
        }
        QTRY_VERIFY(reinitialised);
        first = std::move(back);
    }
    termios tio;
    QVERIFY(second->SlaveTermios(&tio));
    QCOMPARE(cfgetospeed(&tio), speed_t(B19200));
    const qsizetype before = owner.received.size();
    QVERIFY(second->Write("new"));
    QTRY_COMPARE(owner.received.mid(before), QByteArray("new"));
    // The unplug's closing was told before its box; nothing else closed.
    QCOMPARE(owner.count(WM_PORT_CLOSED), where == "unplug box" ? 1 : 0);
}

namespace {

// Waits until the device side holds written bytes: the write has begun.
bool WriteUnderWay(const PtyDevice &device)
{
    return QTest::qWaitFor([&] {
        int queued = 0;
        return ::ioctl(device.master(), FIONREAD, &queued) == 0 && queued > 0;
    }, 5000);
}

} // namespace

void tst_Monitor::stopEndsStuckWrite_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("StopMonitor") << "stop";
    QTest::newRow("Initialise") << "initialise";
    QTest::newRow("destruction") << "destroy";
}

// A write to a device that never reads is ended at once by a stop, a
// re-initialisation or the destructor, and is not answered as sent.
void tst_Monitor::stopEndsStuckWrite()
{
    QFETCH(QString, how);
    PtyDevice device(1);
    RecordingOwner owner;
    auto port = std::make_unique<CSerialPort>();
    QVERIFY(port->Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
    QVERIFY(port->StartMonitor());
    const QByteArray big(1 << 20, 'w');
    port->SendBytes(big.constData(), std::size_t(big.size()));
    QVERIFY(WriteUnderWay(device));

    if (how == "stop") {
        port->StopMonitor();
        QTRY_VERIFY_WITH_TIMEOUT(!port->IsOpen(), 2000);
    } else if (how == "initialise") {
        QVERIFY(port->Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
    } else {
        port.reset();
    }
    QCoreApplication::processEvents();
    QCOMPARE(owner.sent, 0);
}

// While a long write waits for the device, what the device sends reaches
// the owner at once; in the end every byte has gone both ways, in order, and
// the owner has heard how far the write had come.
void tst_Monitor::readsWhileWriting()
{
    MonitoredPort<> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(115200, 3));
    QByteArray big(1 << 20, 0);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    port.SendBytes(big.constData(), std::size_t(big.size()));
    QVERIFY(WriteUnderWay(device));

    QVERIFY(device.Write("reply"));
    QTRY_COMPARE(owner.received, QByteArray("reply"));
    QCOMPARE(owner.sent, 0); // still writing

    // The device talks and reads at once; this thread serves the hand-offs.
    const QByteArray more = StreamBytes(0, 64 * 1024);
    QByteArray out;
    std::thread talker([&] { device.Write(more, 30000); });
    std::thread listener([&] {
        // A line slower than the machine (16 KiB every 2 ms), so that the
        // write lasts several progress intervals however fast this runs.
        QDeadlineTimer deadline(30000);
        while (out.size() < big.size() && !deadline.hasExpired()) {
            out += device.Read(std::min<qsizetype>(16 * 1024, big.size() - out.size()), 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(owner.sent, 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(owner.received.size(), 5 + more.size(), 30000);
    talker.join();
    listener.join();
    QVERIFY(out == big);
    QVERIFY(owner.received == "reply" + more);

    // A write that takes its time reports how far it has come while it goes
    // on, and its whole length just before its WM_PORT_SENT.
    std::vector<std::uintptr_t> progress;
    std::uint32_t beforeSent = 0;
    for (const auto &m : owner.messages) {
        if (m.message == WM_PORT_SENT)
            break;
        if (m.message == WM_PORT_PROGRESS)
            progress.push_back(m.wParam);
        beforeSent = m.message;
    }
    QCOMPARE(beforeSent, WM_PORT_PROGRESS);
    QVERIFY(progress.size() >= 2);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QVERIFY(progress.front() > 0 && progress[progress.size() - 2] < std::uintptr_t(big.size()));
    QCOMPARE(progress.back(), std::uintptr_t(big.size()));
}

void tst_Monitor::floodStarvesNeitherStopNorSend_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("send") << false;
    QTest::newRow("stop") << true;
}

// Under input that never pauses, the thread looks at stop and send between
// two hand-offs: the owner serves a few and the send is out or the thread
// has ended, though input is still waiting.
void tst_Monitor::floodStarvesNeitherStopNorSend()
{
    QFETCH(bool, stop);
    MonitoredPort<DeafOwner> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(115200, 3));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const QByteArray chunk(4096, 'f');
        while (!done.load()) {
            if (::write(device.master(), chunk.constData(), size_t(chunk.size())) <= 0) {
                pollfd pfd{device.master(), POLLOUT, 0};
                ::poll(&pfd, 1, 5);
            }
        }
    });
    const auto joiner = qScopeGuard([&] {
        done = true;
        writer.join();
    });

    QTRY_COMPARE(owner.wakes.load(), 1);
    if (stop)
        port.StopMonitor();
    else
        port.SendText("marker");

    // Serves at most three hand-offs: the one under way, the input handed over
    // before the write, and one to spare.
    int served = 0;
    QByteArray out;
    const auto finished = [&] { return stop ? !port.IsOpen() : out == "marker"; };
    QDeadlineTimer deadline(10000);
    while (!finished() && !deadline.hasExpired()) {
        if (served < 3 && owner.wakes.load() > served) {
            port.ServeNotifications();
            ++served;
        }
        char buffer[16];
        const ssize_t n = ::read(device.master(), buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, n);
        else
            QTest::qWait(5);
    }
    QVERIFY2(finished(), qPrintable(QStringLiteral("served %1 hand-offs").arg(served)));
}

QTEST_GUILESS_MAIN(tst_Monitor)
#include "tst_monitor.moc"
