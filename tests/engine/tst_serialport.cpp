// Opening and configuring the port, and handing data to the monitor thread,
// checked from the device side of a pseudo-terminal.
#include "BoxRecorder.h"
#include "PtyDevice.h"
#include "RecordingOwner.h"
#include "SerialPort.h"

#include "platform/Termios2.h"

#include <QTest>

#include <fcntl.h>
#include <sys/file.h>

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
    void sendsArrive_data();
    void sendsArrive();
    void onlyLatestSendIsWritten();
    void initialiseWhileMonitoring();
    void stopMonitorReturnsAtOnce();
    void destroyNeverInitialised();
};

void tst_SerialPort::defaultOpen()
{
    PtyDevice device(1);
    QVERIFY(device.IsValid());
    BoxRecorder boxes;
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, EV_RXCHAR | EV_RXFLAG, 512));
    QVERIFY(port.m_hComm.load() != nullptr);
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
    QTest::newRow("held by another program") << "held";
    QTest::newRow("not a tty") << "file";
}

// Nothing is shown by the engine, no port is held, and the new send buffer
// is in place all the same.
void tst_SerialPort::openFails()
{
    QFETCH(QString, how);
    PtyDevice device(1);
    int holder = -1;
    if (how == "absent") {
        qputenv("VORLAN_COM1", "/nonexistent/ttyVorlan");
    } else if (how == "file") {
        qputenv("VORLAN_COM1", "/dev/null");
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
    QVERIFY(port.m_hComm.load() == nullptr);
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

// A step the line cannot take shows exactly one box, skips the rest of the
// chain (the line keeps its previous settings), purges and still succeeds.
void tst_SerialPort::configurationStepFails()
{
    QFETCH(char, parity);
    QFETCH(int, data);
    QFETCH(int, stop);
    PtyDevice device(1);
    // Input queued before the open is purged by it.
    QVERIFY(device.Write("stale"));
    BoxRecorder boxes;
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 9600, parity, data, stop, 3, 512));
    QVERIFY(port.m_hComm.load() != nullptr);

    const auto shown = boxes.boxes();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].request.text,
             QStringLiteral("WARNING:  BuildCommDCB() Failed with the following error: \nInvalid argument\nPort: 1\n"));
    QCOMPARE(shown[0].request.caption, QStringLiteral("Application Error"));
    QCOMPARE(shown[0].request.style, std::uint32_t(platform::MB_ICONERROR));

    termios tio;
    QVERIFY(device.SlaveTermios(&tio));
    QVERIFY(tio.c_lflag & ICANON); // SetCommState was not called: still cooked
    std::size_t waiting = 1;
    QCOMPARE(port.m_hComm.load()->InQueue(&waiting), 0);
    QCOMPARE(waiting, std::size_t(0));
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
    PtyDevice device(1);
    BoxRecorder boxes;
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 115200, 'N', 8, 1, 3, bufferSize));
    QVERIFY(port.StartMonitor());
    if (text)
        port.SendText(data.constData());
    else
        port.SendBytes(data.constData(), int(data.size()));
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

// Initialise stops the running thread and starts none; until StartMonitor,
// received bytes stay in the port's queue.
void tst_SerialPort::initialiseWhileMonitoring()
{
    PtyDevice device(1);
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
    QVERIFY(port.StartMonitor());
    QVERIFY(device.Write("a"));
    QTRY_COMPARE(owner.received, QByteArray("a"));

    QVERIFY(port.Initialise(&owner, 1, 19200, 'N', 8, 1, 3, 512));
    QVERIFY(port.m_hComm.load() != nullptr);
    QVERIFY(device.Write("b"));
    std::size_t waiting = 0;
    QTRY_VERIFY(port.m_hComm.load()->InQueue(&waiting) == 0 && waiting == 1);
    QCOMPARE(owner.received, QByteArray("a"));

    // The new thread starts on a purged port.
    QVERIFY(port.StartMonitor());
    QVERIFY(device.Write("c"));
    QTRY_COMPARE(owner.received, QByteArray("ac"));
}

void tst_SerialPort::stopMonitorReturnsAtOnce()
{
    PtyDevice device(1);
    RecordingOwner owner;
    CSerialPort port;
    QVERIFY(port.Initialise(&owner, 1, 9600, 'N', 8, 1, 3, 512));
    QVERIFY(port.StartMonitor());
    port.StopMonitor();
    QTRY_VERIFY(port.m_hComm.load() == nullptr);
    // No notification comes of a stop, and the port is free for others.
    QCOMPARE(owner.handoffs, 0);
    int error = 0;
    QVERIFY(platform::SerialDevice::Open(device.slavePath().toStdString(), &error) != nullptr);
}

void tst_SerialPort::destroyNeverInitialised()
{
    auto *port = new CSerialPort;
    QVERIFY(port->m_hComm.load() == nullptr);
    QCOMPARE(port->GetSendBufferSize(), 0);
    port->StopMonitor();
    delete port;
}

QTEST_GUILESS_MAIN(tst_SerialPort)
#include "tst_serialport.moc"
