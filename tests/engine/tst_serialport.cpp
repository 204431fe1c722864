// Opening and configuring the port, and handing data to the monitor thread,
// checked from the device side of a pseudo-terminal.
#include "BoxRecorder.h"
#include "EngineAccess.h"
#include "HolderProcess.h"
#include "MonitoredPort.h"
#include "PtyDevice.h"
#include "RecordingOwner.h"
#include "serial/SerialPort.h"
#include "serial/WriteSource.h"

#include "platform/DeviceHolders.h"
#include "platform/Termios2.h"
#include "platform/TtyDevice.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <climits>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <thread>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <grp.h>

class tst_SerialPort : public QObject {
    Q_OBJECT

private slots:
    void defaultOpen();
    void lineSettings_data();
    void lineSettings();
    void openFails_data();
    void openFails();
    void configurationStepFails_data();
    void configurationStepFails();
    void initialisePurgesStaleInput();
    void holders();
    void sendsArrive_data();
    void sendsArrive();
    void fileGoesOutAsLongAsWhenOpened_data();
    void fileGoesOutAsLongAsWhenOpened();
    void onlyLatestSendIsWritten();
    void heldSendGoesOutAtItsTime_data();
    void heldSendGoesOutAtItsTime();
    void heldSendIsReplaced_data();
    void heldSendIsReplaced();
    void initialiseWhileMonitoring();
    void stopMonitorReturnsAtOnce();
    void destroyNeverInitialised();
    void misuseFailsQuietly_data();
    void misuseFailsQuietly();
    void openFailureReasons_data();
    void openFailureReasons();
};

void tst_SerialPort::defaultOpen()
{
    PtyDevice device(1);
    QVERIFY(device.IsValid());
    BoxRecorder boxes;
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, EV_RXCHAR | EV_RXFLAG, 512));
    QVERIFY(port.IsOpen());
    QCOMPARE(port.GetSendBufferSize(), 512);
    QCOMPARE(port.GetEventMask(), EV_RXCHAR | EV_RXFLAG);
    QCOMPARE(port.GetPortDcb().EvtChar, 'q');
    QCOMPARE(port.GetPortDcb().fRtsControl, platform::RTS_CONTROL_ENABLE);
    QCOMPARE(boxes.count(), std::size_t(0));

    termios tio;
    QVERIFY(device.SlaveTermios(&tio));
    QCOMPARE(cfgetospeed(&tio), speed_t(B9600));
    QCOMPARE(cfgetispeed(&tio), speed_t(B9600));
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    // A fresh pseudo-terminal is cooked and echoes: the port must be raw.
    QCOMPARE(tio.c_lflag & (ECHO | ICANON | ISIG), tcflag_t(0));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(tio.c_iflag & (ICRNL | IXON), tcflag_t(0));
}

void tst_SerialPort::lineSettings_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("data");
    QTest::addColumn<int>("stop");
    QTest::newRow("300 N81") << 300 << 'N' << 8 << 1;
    QTest::newRow("43000 E72 (no Bxxx)") << 43000 << 'E' << 7 << 2;
    QTest::newRow("56000 O61 (no Bxxx)") << 56000 << 'O' << 6 << 1;
    QTest::newRow("115200 N82") << 115200 << 'N' << 8 << 2;
}

void tst_SerialPort::lineSettings()
{
    QFETCH(int, baud);
    QFETCH(char, parity);
    QFETCH(int, data);
    QFETCH(int, stop);
    PtyDevice device(1);
    BoxRecorder boxes;
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, baud, parity, data, stop, 3, 512));
    QCOMPARE(boxes.count(), std::size_t(0));

    std::uint32_t exact = 0;
    QCOMPARE(platform::GetExactBaud(device.master(), &exact), 0);
    QCOMPARE(exact, std::uint32_t(baud));
    termios tio;
    QVERIFY(device.SlaveTermios(&tio));
    QCOMPARE(bool(tio.c_cflag & CSTOPB), stop == 2);
    // A pseudo-terminal keeps CS8 without parity whatever it is told; the
    // settings the engine built are in its DCB (the termios they make is
    // checked without a device).
    const platform::Dcb dcb = port.GetPortDcb();
    QCOMPARE(dcb.BaudRate, std::uint32_t(baud));
    QCOMPARE(dcb.Parity, parity);
    QCOMPARE(dcb.ByteSize, data);
    QCOMPARE(dcb.StopBits, stop);
}

void tst_SerialPort::openFails_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("absent") << "absent";
    QTest::newRow("locked by another program") << "locked";
    QTest::newRow("open in another program, unlocked") << "open";
    QTest::newRow("not a tty") << "file";
}

// Nothing is shown by the engine, no port is held, and the new send buffer
// is in place all the same.
void tst_SerialPort::openFails()
{
    QFETCH(QString, how);
    PtyDevice device(1);
    int holder = -1;
    std::unique_ptr<HolderProcess> other;
    if (how == "absent") {
        qputenv("VORLAN_COM1", "/nonexistent/ttyVorlan");
    } else if (how == "file") {
        qputenv("VORLAN_COM1", "/dev/null");
    } else if (how == "open") {
        // Two readers would split the device's bytes between them.
        other = std::make_unique<HolderProcess>(device.slavePath());
        QVERIFY(other->IsHolding());
    } else {
        // flock holds off root too, unlike TIOCEXCL.
        holder = ::open(qPrintable(device.slavePath()), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }

    BoxRecorder boxes;
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512) == false);
    QVERIFY(!port.IsOpen());
    QVERIFY(!port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 1000));
    QCOMPARE(port.GetSendBufferSize(), 1000);
    QCOMPARE(boxes.count(), std::size_t(0));
    if (holder >= 0)
        ::close(holder);
}

void tst_SerialPort::configurationStepFails_data()
{
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("data");
    QTest::addColumn<int>("stop");
    QTest::newRow("parity X") << 'X' << 8 << 1;
    QTest::newRow("data bits 4") << 'N' << 4 << 1;
    QTest::newRow("stop bits 3") << 'N' << 8 << 3;
}

// A step the line cannot take shows exactly one box (once Initialise has
// returned), skips the rest of the chain and still succeeds; the line is raw
// all the same, so nothing the device sends is echoed back to it or
// translated.
void tst_SerialPort::configurationStepFails()
{
    QFETCH(char, parity);
    QFETCH(int, data);
    QFETCH(int, stop);
    PtyDevice device(1);
    BoxRecorder boxes;
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 9600, parity, data, stop, 3, 512));
    QVERIFY(port.IsOpen());
    QCOMPARE(boxes.count(), std::size_t(0));

    QTRY_COMPARE(boxes.count(), std::size_t(1));
    const auto shown = boxes.boxes();
    QCOMPARE(shown[0].request.text,
             QStringLiteral("WARNING:  BuildCommDCB() Failed with the following error: \nInvalid argument\nPort: 1\n"));
    QCOMPARE(shown[0].request.caption, QStringLiteral("Application Error"));
    QCOMPARE(shown[0].request.style, std::uint32_t(platform::MB_ICONERROR));

    termios tio;
    QVERIFY(device.SlaveTermios(&tio));
    QCOMPARE(tio.c_lflag & (ECHO | ICANON | ISIG), tcflag_t(0));
    QCOMPARE(tio.c_iflag & ICRNL, tcflag_t(0));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
    QVERIFY(device.Write("a\rb"));
    QCOMPARE(device.Drain(100), QByteArray()); // no echo
}

// Bytes waiting in the port's queue when Initialise opens it are discarded.
// Our own raw descriptor on the slave keeps them queued across the open.
void tst_SerialPort::initialisePurgesStaleInput()
{
    PtyDevice device(1);
    const int slave = device.OpenSlave();
    QVERIFY(slave >= 0);
    const auto closeSlave = qScopeGuard([&] { ::close(slave); });
    QVERIFY(device.Write("stale"));
    int waiting = 0;
    QTRY_VERIFY(::ioctl(slave, FIONREAD, &waiting) == 0 && waiting == 5);

    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
    QCOMPARE(::ioctl(slave, FIONREAD, &waiting), 0);
    QCOMPARE(waiting, 0);
}

// Who else has a device: a process with it open, or a live UUCP lock file
// in either of its forms; a stale lock file and this process do not count.
void tst_SerialPort::holders()
{
    PtyDevice device(1);
    const std::string path = device.slavePath().toStdString();
    QVERIFY(!platform::FindOtherHolder(path));
    const int own = device.OpenSlave();
    QVERIFY(!platform::FindOtherHolder(path)); // this process is no other program
    ::close(own);
    {
        HolderProcess other(device.slavePath());
        QVERIFY(other.IsHolding());
        const auto holder = platform::FindOtherHolder(path);
        QVERIFY(holder);
        QCOMPARE(holder->pid, other.pid());
        QCOMPARE(QString::fromStdString(holder->name), QStringLiteral("tst_serialport"));
    }
    {
        // A program that owns the master too is the device's other end (a
        // virtual serial pair), not a rival reader; another pty's master
        // does not make it one.
        HolderProcess pair(device.slavePath(), device.master());
        QVERIFY(pair.IsHolding());
        QVERIFY(!platform::FindOtherHolder(path));
        PtyDevice other(2);
        HolderProcess stranger(device.slavePath(), other.master());
        QVERIFY(stranger.IsHolding());
        const auto holder = platform::FindOtherHolder(path);
        QVERIFY(holder);
        QCOMPARE(holder->pid, stranger.pid());
    }

    QTemporaryDir lockDir;
    QVERIFY(lockDir.isValid());
    const std::filesystem::path dir = lockDir.path().toStdString();
    const std::filesystem::path lockFile = dir / ("LCK.." + std::filesystem::path(path).filename().string());
    QVERIFY(!platform::FindLockFileHolder(path, dir));
    HolderProcess live("/dev/null");
    std::ofstream(lockFile) << QByteArray::number(live.pid()).rightJustified(10, ' ').toStdString() << "\n";
    auto holder = platform::FindLockFileHolder(path, dir);
    QVERIFY(holder);
    QCOMPARE(holder->pid, live.pid());

    const int pid = live.pid();
    std::ofstream(lockFile, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(&pid), sizeof pid);
    QVERIFY(platform::FindLockFileHolder(path, dir));

    std::ofstream(lockFile, std::ios::trunc) << "4194303999\n"; // no such process
    QVERIFY(!platform::FindLockFileHolder(path, dir));
    std::ofstream(lockFile, std::ios::trunc) << QByteArray::number(::getpid()).rightJustified(10, ' ').toStdString() << "\n";
    QVERIFY(!platform::FindLockFileHolder(path, dir));
}

void tst_SerialPort::sendsArrive_data()
{
    QTest::addColumn<bool>("text");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("bufferSize");
    QTest::newRow("text abc") << true << QByteArray("abc") << 512;
    QTest::newRow("bytes with a zero inside") << false << QByteArray("\x01\x00\x02\x03\xff", 5) << 512;
    QTest::newRow("text longer than the buffer") << true << QByteArray(2000, 'x') << 512;
    QTest::newRow("buffer of one byte") << false << QByteArray("\x00\x00\x07", 3) << 1;
    QTest::newRow("empty text") << true << QByteArray() << 512;
}

// What is handed over arrives exactly, and the write is answered by exactly
// one WM_PORT_SENT.
void tst_SerialPort::sendsArrive()
{
    QFETCH(bool, text);
    QFETCH(QByteArray, data);
    QFETCH(int, bufferSize);
    BoxRecorder boxes;
    MonitoredPort<> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(115200, 3, bufferSize));
    if (text)
        port.SendText(data.constData());
    else
        port.SendBytes(data.constData(), std::size_t(data.size()));
    QTRY_COMPARE(owner.sent, 1);
    QCOMPARE(device.Read(data.size()), data);
    QCOMPARE(owner.count(WM_PORT_SENT), 1);
    for (const auto &m : owner.messages) {
        if (m.message == WM_PORT_SENT) {
            QCOMPARE(m.wParam, std::uintptr_t(0));
            QCOMPARE(m.lParam, std::intptr_t(1));
        }
    }
    QVERIFY(!owner.offThread);
    QCOMPARE(boxes.count(), std::size_t(0));
}

void tst_SerialPort::fileGoesOutAsLongAsWhenOpened_data()
{
    constexpr qint64 piece = qint64(CWriteSource::kPieceSize);
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("changedTo"); // after it was opened; -1: left alone
    QTest::addColumn<qint64>("expected");
    QTest::newRow("larger than a piece") << 3 * piece + 123 << qint64(-1) << 3 * piece + 123;
    QTest::newRow("a piece exactly") << piece << qint64(-1) << piece;
    QTest::newRow("grown meanwhile") << 2 * piece + 7 << 3 * piece << 2 * piece + 7;
    QTest::newRow("shrunk meanwhile") << 3 * piece << piece + 5 << piece + 5;
}

// A file is read piece by piece as the line takes it and goes out exactly,
// as far as its length when it was opened; one that has shrunk goes out as
// far as it goes, and its write says how far that was.
void tst_SerialPort::fileGoesOutAsLongAsWhenOpened()
{
    QFETCH(qint64, size);
    QFETCH(qint64, changedTo);
    QFETCH(qint64, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.bin"));
    QByteArray content(qMax(size, changedTo), 0);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 31 + i / 256);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(content.left(size)), size);
    out.flush();

    int error = 0;
    platform::FileKind kind = platform::FileKind::Other;
    std::unique_ptr<platform::FileSource> file = platform::FileSource::Open(QFile::encodeName(path).toStdString(), &error, &kind);
    QVERIFY(file);
    QCOMPARE(file->Length(), std::uint64_t(size));
    if (changedTo > size)
        QCOMPARE(out.write(content.mid(size)), changedTo - size);
    else if (changedTo >= 0)
        QVERIFY(out.resize(changedTo));
    out.close();

    BoxRecorder boxes;
    MonitoredPort<> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(115200, 3, int(size)));
    port.SendFile(std::move(file));
    QByteArray got;
    std::thread reader([&] { got = device.Read(expected, 20000); });
    QTRY_COMPARE_WITH_TIMEOUT(owner.sent, 1, 20000);
    reader.join();
    QVERIFY(got == content.left(expected));
    QCOMPARE(device.Drain(100), QByteArray());
    QCOMPARE(port.GetWriteLength(), std::uint64_t(expected));
    QCOMPARE(port.GetSendBufferSize(), int(size));
    // A write that went out shorter than handed over says how far it came.
    // (A slow run may have reported progress on the way too.)
    if (expected != size) {
        QVERIFY(owner.messages.size() >= 2);
        const auto &end = owner.messages[owner.messages.size() - 2];
        QCOMPARE(end.message, WM_PORT_PROGRESS);
        QCOMPARE(end.wParam, std::uintptr_t(expected));
        QCOMPARE(owner.messages.back().message, WM_PORT_SENT);
    }
    QCOMPARE(boxes.count(), std::size_t(0));
}

// The send buffer has one slot: a second send before the write replaces the first.
void tst_SerialPort::onlyLatestSendIsWritten()
{
    PtyDevice device(1);
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
    port.SendText("first");
    port.SendText("2nd");
    QVERIFY(port.StartMonitor());
    QTRY_COMPARE(owner.sent, 1);
    // A marker written afterwards must follow directly: nothing of "first" came.
    port.SendText("|end");
    QTRY_COMPARE(owner.sent, 2);
    QCOMPARE(device.Read(7), QByteArray("2nd|end"));
}

void tst_SerialPort::heldSendGoesOutAtItsTime_data()
{
    QTest::addColumn<int>("dueInMs");
    QTest::newRow("later") << 250;
    QTest::newRow("passed") << -1000;
}

// Bytes handed over with a time go out not before it, once, answered as any
// send; one whose time has passed goes out at once.
void tst_SerialPort::heldSendGoesOutAtItsTime()
{
    using Clock = std::chrono::steady_clock;
    QFETCH(int, dueInMs);
    MonitoredPort<> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(115200, EV_RXCHAR));
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(dueInMs);
    port.SendBytesAt("held", 4, due);
    const auto quietMs = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count() - 2;
    if (quietMs > 0)
        QCOMPARE(device.Drain(int(quietMs)), QByteArray());
    QCOMPARE(device.Read(4), QByteArray("held"));
    QVERIFY(Clock::now() >= due);
    QTRY_COMPARE(owner.sent, 1);
    QVERIFY(!port.TakeBackHeldSend()); // written: nothing to take back
    port.SendText("|end");
    QTRY_COMPARE(owner.sent, 2);
    QCOMPARE(device.Read(4), QByteArray("|end"));
    QCOMPARE(owner.count(WM_PORT_SENT), 2);
}

void tst_SerialPort::heldSendIsReplaced_data()
{
    QTest::addColumn<QByteArray>("instead"); // sent in its place; empty: taken back
    QTest::newRow("by a send") << QByteArray("now");
    QTest::newRow("taken back") << QByteArray();
}

// Held bytes not yet due give way to a send, or are taken back, and are never
// written nor answered; the thread goes on serving sends.
void tst_SerialPort::heldSendIsReplaced()
{
    QFETCH(QByteArray, instead);
    MonitoredPort<> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(115200, EV_RXCHAR));
    using Clock = std::chrono::steady_clock;
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(1000);
    port.SendBytesAt("held", 4, due);
    if (instead.isEmpty())
        QVERIFY(port.TakeBackHeldSend());
    else
        port.SendBytes(instead.constData(), std::size_t(instead.size()));
    QVERIFY(!port.TakeBackHeldSend());
    QTRY_COMPARE_WITH_TIMEOUT(owner.sent, instead.isEmpty() ? 0 : 1, 500);
    port.SendText("|end");
    QTRY_COMPARE_WITH_TIMEOUT(owner.sent, instead.isEmpty() ? 1 : 2, 500);
    const QByteArray expected = instead + "|end";
    // What took its place goes out at once, not at its time.
    QCOMPARE(device.Read(expected.size(), 500), expected);
    // Nor does it come once its time has passed.
    const auto pastDueMs = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count() + 50;
    QCOMPARE(device.Drain(int(std::max<long long>(pastDueMs, 50))), QByteArray());
}

// Initialise stops the running thread and starts none; until StartMonitor,
// received bytes stay in the port's queue.
void tst_SerialPort::initialiseWhileMonitoring()
{
    MonitoredPort<> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(9600, 3));
    QVERIFY(device.Write("a"));
    QTRY_COMPARE(owner.received, QByteArray("a"));

    QVERIFY(port.Initialise(&owner, 1, 19200, 'N', 8, 1, 3, 512));
    QVERIFY(port.IsOpen());
    QVERIFY(device.Write("b"));
    std::size_t waiting = 0;
    QTRY_VERIFY(EngineDevice(port)->InQueue(&waiting) == 0 && waiting == 1);
    QCOMPARE(owner.received, QByteArray("a"));

    // The new thread starts on a purged port.
    QVERIFY(port.StartMonitor());
    QVERIFY(device.Write("c"));
    QTRY_COMPARE(owner.received, QByteArray("ac"));
}

// StopMonitor does not wait: it returns while the thread is still blocked
// handing bytes to this very thread, which then ends it by serving.
void tst_SerialPort::stopMonitorReturnsAtOnce()
{
    MonitoredPort<DeafOwner> line;
    auto &[device, owner, port] = line;
    QVERIFY(line.Open(9600, 3));
    QVERIFY(device.Write("x"));
    QTRY_COMPARE(owner.wakes.load(), 1);
    port.StopMonitor();
    QVERIFY(port.IsOpen()); // the thread has not got to the stop yet
    port.ServeNotifications();
    QTRY_VERIFY_WITH_TIMEOUT(!port.IsOpen(), 2000);
    // The port is free for others.
    int error = 0;
    QVERIFY(platform::TtyDevice::Open(device.slavePath().toStdString(), &error) != nullptr);
}

void tst_SerialPort::destroyNeverInitialised()
{
    auto *port = new CSerialPort;
    QVERIFY(!port->IsOpen());
    QCOMPARE(port->GetSendBufferSize(), 0);
    port->StopMonitor();
    delete port;
}

void tst_SerialPort::misuseFailsQuietly_data()
{
    QTest::addColumn<QString>("misuse");
    QTest::newRow("send before any Initialise") << "send first";
    QTest::newRow("StartMonitor before any Initialise") << "start first";
    QTest::newRow("no owner") << "no owner";
    QTest::newRow("port 0 and port 6") << "port range";
    QTest::newRow("null text") << "null text";
    QTest::newRow("a count that is no size") << "no size";
    QTest::newRow("send after the device went away") << "send after unplug";
    QTest::newRow("StartMonitor after StopMonitor") << "restart";
}

// Calls the window never makes fail or do nothing, in every build; none
// crashes, and a restart after a stop really monitors.
void tst_SerialPort::misuseFailsQuietly()
{
    QFETCH(QString, misuse);
    PtyDevice device(1);
    BoxRecorder boxes;
    RecordingOwner owner;
    CSerialPort port;
    if (misuse == "send first") {
        port.SendText("x");
        port.SendBytes("x", 1);
        QVERIFY(!port.StartMonitor());
    } else if (misuse == "start first") {
        QVERIFY(!port.StartMonitor());
        port.StopMonitor();
    } else if (misuse == "no owner") {
        QVERIFY(!port.Initialise(nullptr, 1, 9600, 'N', 8, 1, 3, 512));
        QVERIFY(!port.IsOpen());
    } else if (misuse == "port range") {
        qputenv("VORLAN_COM0", qPrintable(device.slavePath()));
        qputenv("VORLAN_COM6", qPrintable(device.slavePath()));
        QVERIFY(!port.Initialise(&owner, 0, 9600, 'N', 8, 1, 3, 512));
        QVERIFY(!port.Initialise(&owner, 6, 9600, 'N', 8, 1, 3, 512));
        qunsetenv("VORLAN_COM0");
        qunsetenv("VORLAN_COM6");
    } else if (misuse == "null text") {
        QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
        QVERIFY(port.StartMonitor());
        port.SendText(nullptr);
        port.SendBytes(nullptr, 5);
        port.SendFile(nullptr);
        QCOMPARE(device.Drain(100), QByteArray());
        QCOMPARE(owner.sent, 0);
    } else if (misuse == "no size") {
        // Negative counts converted: refused, not thrown over.
        QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
        QVERIFY(port.StartMonitor());
        port.SendBytes("x", std::size_t(-1));
        port.SendBytes("x", static_cast<std::size_t>(INT_MIN));
        QCOMPARE(device.Drain(100), QByteArray());
        QCOMPARE(owner.sent, 0);
        port.SendText("ok");
        QCOMPARE(device.Read(2), QByteArray("ok"));
    } else if (misuse == "send after unplug") {
        QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
        QVERIFY(port.StartMonitor());
        device.CloseMaster();
        QTRY_VERIFY(!port.IsOpen());
        port.SendText("x");
        QTRY_COMPARE(boxes.count(), std::size_t(1)); // the unplug, once
    } else if (misuse == "restart") {
        QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
        port.StopMonitor();
        QVERIFY(port.StartMonitor());
        QVERIFY(device.Write("alive"));
        QTRY_COMPARE(owner.received, QByteArray("alive"));
        // Once the thread has closed the port, there is nothing to monitor.
        port.StopMonitor();
        QTRY_VERIFY(!port.IsOpen());
        QVERIFY(!port.StartMonitor());
    }
}

void tst_SerialPort::openFailureReasons_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("problem");
    QTest::newRow("absent") << "absent" << int(platform::OpenProblem::NoDevice);
    QTest::newRow("no permission") << "permission" << int(platform::OpenProblem::NoPermission);
    QTest::newRow("open in another program") << "held" << int(platform::OpenProblem::InUse);
    QTest::newRow("a plain file") << "file" << int(platform::OpenProblem::NotSerial);
    QTest::newRow("a folder") << "folder" << int(platform::OpenProblem::NotSerial);
}

// Why COMn would not open, as the engine gives it: the problem, the device,
// and who has it or which group may open it. The permission case is a real
// refusal: a child that drops to an unprivileged user tries the open.
void tst_SerialPort::openFailureReasons()
{
    QFETCH(QString, how);
    QFETCH(int, problem);
    PtyDevice device(1);
    QTemporaryDir dir;
    std::unique_ptr<HolderProcess> other;
    RecordingOwner owner;
    CSerialPort port;
    int error = 0;
    if (how == "permission") {
        // The engine cannot be made to run as another user: ask the platform
        // layer about the refusal an unprivileged open really meets.
        const QByteArray path = device.slavePath().toLocal8Bit();
        int pipeFds[2];
        QVERIFY(::pipe(pipeFds) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            int result = 0;
            if (::setgid(65534) < 0 || ::setuid(65534) < 0)
                result = -1;
            else if (::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK) < 0)
                result = errno;
            (void)!::write(pipeFds[1], &result, sizeof result);
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        QCOMPARE(::read(pipeFds[0], &error, sizeof error), ssize_t(sizeof error));
        ::close(pipeFds[0]);
        ::waitpid(child, nullptr, 0);
        if (error <= 0)
            QSKIP("cannot act as an unprivileged user here");
        const auto failure = platform::DescribeOpenFailure(path.toStdString(), error);
        QCOMPARE(int(failure.problem), problem);
        struct stat st {};
        QCOMPARE(::stat(path.constData(), &st), 0);
        const group *owner = ::getgrgid(st.st_gid);
        QVERIFY(owner);
        QCOMPARE(failure.group, std::string(owner->gr_name));
        return;
    }
    if (how == "absent")
        qputenv("VORLAN_COM1", "/nonexistent/ttyVorlan");
    else if (how == "file")
        qputenv("VORLAN_COM1", "/dev/null");
    else if (how == "folder")
        qputenv("VORLAN_COM1", qPrintable(dir.path()));
    else
        other = std::make_unique<HolderProcess>(device.slavePath());

    QVERIFY(!port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
    const platform::OpenFailure failure = port.GetOpenFailure();
    QCOMPARE(int(failure.problem), problem);
    QCOMPARE(QString::fromStdString(failure.path), QString::fromLocal8Bit(qgetenv("VORLAN_COM1")));
    if (other) {
        QVERIFY(failure.holder);
        QCOMPARE(failure.holder->pid, other->pid());
        QCOMPARE(QString::fromStdString(failure.holder->name), QStringLiteral("tst_serialport"));
    }
    // A port that opens leaves no failure behind.
    other.reset();
    PtyDevice good(1);
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
    QCOMPARE(int(port.GetOpenFailure().problem), int(platform::OpenProblem::None));
}

QTEST_GUILESS_MAIN(tst_SerialPort)
#include "tst_serialport.moc"
