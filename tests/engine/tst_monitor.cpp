// The monitor thread: what reaches the owner and in which order, the waits
// it serves, a device that goes away, and re-initialising under load.
#include "BoxRecorder.h"
#include "PtyDevice.h"
#include "RecordingOwner.h"
#include "SerialPort.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <memory>
#include <atomic>
#include <thread>

class tst_Monitor : public QObject {
    Q_OBJECT

private slots:
    void received_data();
    void received();
    void linesEventsFollowMask();
    void stopWinsOverSend();
    void unreadInputPurgedBeforeWrite();
    void deviceGoesAway();
    void waitServesOrDropsHandoff_data();
    void waitServesOrDropsHandoff();
    void suspendAndResume();
    void longErrorTextIsWhole();
    void reinitialiseUnderLoad();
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
    PtyDevice device(comPort);
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, comPort, 9600, 'N', 8, 1, EV_RXCHAR | EV_RXFLAG, 512));
    QVERIFY(port.StartMonitor());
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
    PtyDevice device(1);
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, EV_RXCHAR | EV_RING | EV_CTS | EV_ERR | EV_BREAK, 512));
    QVERIFY(port.StartMonitor());
    QVERIFY(device.Write("z"));
    QTRY_COMPARE(owner.messages.size(), std::size_t(5));
    const std::uint32_t expected[] = {WM_PORT_RECEIVED, WM_PORT_CTS, WM_PORT_BREAK, WM_PORT_LINE_ERROR, WM_PORT_RING};
    for (std::size_t i = 0; i < owner.messages.size(); ++i)
        QCOMPARE(owner.messages[i].message, expected[i]);
}

// Stop and send set at the same wake-up: the thread ends, nothing is written.
void tst_Monitor::stopWinsOverSend()
{
    PtyDevice device(1);
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
    port.SendText("never");
    port.StopMonitor();
    QVERIFY(port.StartMonitor());
    QTRY_VERIFY(port.m_hComm.load() == nullptr);
    QCoreApplication::processEvents();
    QCOMPARE(owner.sent, 0);
    QCOMPARE(device.Drain(100), QByteArray());
}

// Bytes waiting unread when a write begins are discarded by it. Without
// EV_RXCHAR in the mask the thread leaves input alone, so it waits.
void tst_Monitor::unreadInputPurgedBeforeWrite()
{
    PtyDevice device(1);
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, EV_RXFLAG, 512));
    QVERIFY(port.StartMonitor());
    QVERIFY(device.Write("junk"));
    std::size_t waiting = 0;
    QTRY_VERIFY(port.m_hComm.load()->InQueue(&waiting) == 0 && waiting == 4);
    port.SendText("ok");
    QTRY_COMPARE(owner.sent, 1);
    QCOMPARE(device.Read(2), QByteArray("ok"));
    QCOMPARE(port.m_hComm.load()->InQueue(&waiting), 0);
    QCOMPARE(waiting, std::size_t(0));
    QCOMPARE(owner.received, QByteArray());
}

// A device that goes away is reported once, from the owner's thread, and
// closes the port; the thread still serves stop, and the port opens again
// once a device is back.
void tst_Monitor::deviceGoesAway()
{
    BoxRecorder boxes;
    RecordingOwner owner;
    CSerialPort port;
    {
        PtyDevice device(1);
        QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
        QVERIFY(port.StartMonitor());
        QVERIFY(device.Write("before"));
        QTRY_COMPARE(owner.received, QByteArray("before"));
        device.CloseMaster();
        QTRY_VERIFY(port.m_hComm.load() == nullptr);
    }
    QTRY_COMPARE(boxes.count(), std::size_t(1));
    const auto box = boxes.boxes().front();
    QCOMPARE(box.request.text,
             QStringLiteral("WARNING:  WaitCommEvent() Failed with the following error: \nInput/output error\nPort: 1\n"));
    QCOMPARE(box.request.caption, QStringLiteral("Application Error"));
    QVERIFY(box.onGuiThread);

    PtyDevice back(1);
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512)); // waits for the old thread
    QVERIFY(port.StartMonitor());
    QVERIFY(back.Write("after"));
    QTRY_COMPARE(owner.received, QByteArray("beforeafter"));
    QCOMPARE(boxes.count(), std::size_t(1));
}

// An owner whose event loop never serves the engine: a hand-off stays
// pending until whoever waits for the thread serves or drops it.
class DeafOwner : public RecordingOwner {
public:
    std::atomic<int> wakes{0};
    void WakeOwner(CSerialPort &) override { ++wakes; }
};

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
    PtyDevice device(1);
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
    QVERIFY(port.StartMonitor());
    QVERIFY(port.SuspendMonitor());
    QVERIFY(device.Write("wait"));
    std::size_t waiting = 0;
    QTRY_VERIFY(port.m_hComm.load()->InQueue(&waiting) == 0 && waiting == 4);
    QVERIFY(port.ResumeMonitor());
    QTRY_COMPARE(owner.received, QByteArray("wait"));

    QVERIFY(port.SuspendMonitor());
    port.StopMonitor();
    QTRY_VERIFY(port.m_hComm.load() == nullptr);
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

QTEST_GUILESS_MAIN(tst_Monitor)
#include "tst_monitor.moc"
