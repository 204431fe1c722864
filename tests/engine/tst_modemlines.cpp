// The modem lines of the engine: DTR and RTS driven, the input lines
// followed as they change, the break, the lines at open, flow control, and
// a device that has no modem lines. The pseudo-terminals get their lines
// from the preloaded fixture (FakeModem).
#include "BoxRecorder.h"
#include "FakeModem.h"
#include "ModemPort.h"
#include "MonitoredPort.h"
#include "PtyDevice.h"
#include "RecordingOwner.h"
#include "SerialPort.h"

#include "platform/ModemLines.h"

#include <QTest>

#include <sys/ioctl.h>
#include <termios.h>

namespace {

// The lines of the owner's last WM_PORT_MODEM_LINES; -1 before the first.
qint64 LastLines(const RecordingOwner &owner)
{
    for (auto it = owner.messages.rbegin(); it != owner.messages.rend(); ++it)
        if (it->message == WM_PORT_MODEM_LINES)
            return qint64(it->wParam);
    return -1;
}

} // namespace

class tst_ModemLines : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void inputLinesFollowed_data();
    void inputLinesFollowed();
    void outputLinesReachDevice();
    void breakLasts250ms();
    void stopIsPrompt_data();
    void stopIsPrompt();
    void linesLoweredAtOpen_data();
    void linesLoweredAtOpen();
    void flowControl_data();
    void flowControl();
    void flowControlRefused();
    void deviceWithoutModemLines();
};

void tst_ModemLines::initTestCase()
{
    QVERIFY2(fake_modem::Loaded(), "the modem-line fixture is not preloaded");
}

void tst_ModemLines::inputLinesFollowed_data()
{
    QTest::addColumn<int>("tiocm");
    QTest::addColumn<unsigned>("line");
    QTest::newRow("CTS") << TIOCM_CTS << unsigned(platform::kLineCts);
    QTest::newRow("DSR") << TIOCM_DSR << unsigned(platform::kLineDsr);
    QTest::newRow("DCD") << TIOCM_CD << unsigned(platform::kLineDcd);
    QTest::newRow("RI") << TIOCM_RI << unsigned(platform::kLineRi);
}

void tst_ModemLines::inputLinesFollowed()
{
    QFETCH(int, tiocm);
    QFETCH(unsigned, line);
    ModemPort<> line1;
    auto &[device, owner, port, modem] = line1;
    QVERIFY(modem.IsValid());
    QVERIFY(line1.Open(9600, EV_RXCHAR | EV_RXFLAG));

    // The lines as they are at the start, then each change.
    QTRY_COMPARE(LastLines(owner), qint64(platform::kLineDtr | platform::kLineRts));
    QTRY_COMPARE(modem.Waiters(), 1);
    QVERIFY(modem.SetInputs(tiocm));
    QTRY_COMPARE_WITH_TIMEOUT(LastLines(owner), qint64(platform::kLineDtr | platform::kLineRts | line), 1000);
    QTRY_COMPARE(modem.Waiters(), 1);
    QVERIFY(modem.SetInputs(0));
    QTRY_COMPARE_WITH_TIMEOUT(LastLines(owner), qint64(platform::kLineDtr | platform::kLineRts), 1000);
    unsigned lines = 0;
    QCOMPARE(port.GetModemLines(&lines), 0);
    QCOMPARE(lines, unsigned(platform::kLineDtr | platform::kLineRts));
    QVERIFY(!owner.offThread);
}

void tst_ModemLines::outputLinesReachDevice()
{
    ModemPort<> line1;
    auto &[device, owner, port, modem] = line1;
    QVERIFY(modem.IsValid());
    QVERIFY(line1.Open(9600, EV_RXCHAR | EV_RXFLAG));
    QVERIFY(modem.Dtr() && modem.Rts());

    QCOMPARE(port.SetModemLine(platform::kLineDtr, false), 0);
    QVERIFY(!modem.Dtr() && modem.Rts());
    QCOMPARE(port.SetModemLine(platform::kLineRts, false), 0);
    QVERIFY(!modem.Dtr() && !modem.Rts());
    unsigned lines = ~0u;
    QCOMPARE(port.GetModemLines(&lines), 0);
    QCOMPARE(lines, 0u);
    QCOMPARE(port.SetModemLine(platform::kLineDtr, true), 0);
    QVERIFY(modem.Dtr() && !modem.Rts());
    // Data still flows both ways.
    port.SendText("ok");
    QCOMPARE(device.Read(2), QByteArray("ok"));
    QVERIFY(device.Write("in"));
    QTRY_COMPARE(owner.received, QByteArray("in"));
}

void tst_ModemLines::breakLasts250ms()
{
    ModemPort<> line1;
    auto &[device, owner, port, modem] = line1;
    QVERIFY(modem.IsValid());
    QVERIFY(line1.Open(9600, EV_RXCHAR | EV_RXFLAG));
    QTRY_COMPARE(modem.Waiters(), 1);

    QCOMPARE(port.SendBreak(), 0);
    // The call returns once the break is on, not when it ends.
    bool on = false;
    QCOMPARE(modem.Breaks(nullptr, &on), 0);
    QVERIFY(on);
    double ms = 0;
    QTRY_COMPARE_WITH_TIMEOUT(modem.Breaks(&ms, &on), 1, 2000);
    QVERIFY(!on);
    QVERIFY2(ms >= platform::kBreakMs - 50 && ms <= platform::kBreakMs + 50, qPrintable(QString::number(ms)));
    // The lines are followed again after it.
    QTRY_COMPARE(modem.Waiters(), 1);
    QVERIFY(modem.SetInputs(TIOCM_CTS));
    QTRY_VERIFY_WITH_TIMEOUT(LastLines(owner) & platform::kLineCts, 1000);
}

void tst_ModemLines::stopIsPrompt_data()
{
    QTest::addColumn<bool>("inBreak");
    QTest::newRow("waiting for the lines") << false;
    QTest::newRow("during a break") << true;
}

void tst_ModemLines::stopIsPrompt()
{
    // The line thread waits in a call that no descriptor wakes: stopping,
    // re-initialising and closing must not wait for a line to change.
    QFETCH(bool, inBreak);
    ModemPort<> line1;
    auto &[device, owner, port, modem] = line1;
    QVERIFY(modem.IsValid());
    QVERIFY(line1.Open(9600, EV_RXCHAR | EV_RXFLAG));
    QTRY_COMPARE(modem.Waiters(), 1);
    if (inBreak) {
        QCOMPARE(port.SendBreak(), 0);
        QTRY_COMPARE(modem.Waiters(), 0);
    }

    port.StopMonitor();
    QTRY_VERIFY_WITH_TIMEOUT(PortIsFree(device.slavePath()), 5000);
    QCOMPARE(modem.Waiters(), 0);
    if (inBreak) {
        // Ended early, and not left on.
        double ms = 0;
        bool on = true;
        QCOMPARE(modem.Breaks(&ms, &on), 1);
        QVERIFY(!on);
        QVERIFY2(ms < platform::kBreakMs, qPrintable(QString::number(ms)));
    }

    // Re-initialising while the lines are followed returns, and follows them anew.
    QVERIFY(line1.Open(9600, EV_RXCHAR | EV_RXFLAG));
    QTRY_COMPARE(modem.Waiters(), 1);
    QVERIFY(port.Initialise(&owner, device.comNumber(), 19200, 'N', 8, 1, EV_RXCHAR, 512));
    QCOMPARE(modem.Waiters(), 0);
    QVERIFY(port.StartMonitor());
    QTRY_COMPARE(modem.Waiters(), 1);
}

void tst_ModemLines::linesLoweredAtOpen_data()
{
    QTest::addColumn<bool>("lowerDtr");
    QTest::addColumn<bool>("lowerRts");
    QTest::newRow("as ever") << false << false;
    QTest::newRow("DTR lowered") << true << false;
    QTest::newRow("RTS lowered") << false << true;
    QTest::newRow("both lowered") << true << true;
}

void tst_ModemLines::linesLoweredAtOpen()
{
    QFETCH(bool, lowerDtr);
    QFETCH(bool, lowerRts);
    ModemPort<> line1;
    auto &[device, owner, port, modem] = line1;
    QVERIFY(modem.IsValid());
    port.SetLowerAtOpen(lowerDtr, lowerRts);
    QVERIFY(line1.Open(9600, EV_RXCHAR | EV_RXFLAG));
    QCOMPARE(modem.Dtr(), !lowerDtr);
    QCOMPARE(modem.Rts(), !lowerRts);
    // At every open, and raised again where the user raised it.
    QCOMPARE(port.SetModemLine(platform::kLineDtr | platform::kLineRts, true), 0);
    QVERIFY(line1.Open(115200, EV_RXCHAR | EV_RXFLAG));
    QCOMPARE(modem.Dtr(), !lowerDtr);
    QCOMPARE(modem.Rts(), !lowerRts);
    QTRY_COMPARE(LastLines(owner),
                 qint64((lowerDtr ? 0u : unsigned(platform::kLineDtr)) | (lowerRts ? 0u : unsigned(platform::kLineRts))));
}

void tst_ModemLines::flowControl_data()
{
    QTest::addColumn<platform::FlowControl>("flow");
    QTest::newRow("RTS/CTS") << platform::FlowControl::RtsCts;
    QTest::newRow("XON/XOFF") << platform::FlowControl::XonXoff;
}

void tst_ModemLines::flowControl()
{
    QFETCH(platform::FlowControl, flow);
    ModemPort<> line1;
    auto &[device, owner, port, modem] = line1;
    QVERIFY(modem.IsValid());
    BoxRecorder boxes;

    // Chosen before the open: set at the open and every later one.
    QCOMPARE(port.SetFlowControl(flow), 0);
    QVERIFY(line1.Open(9600, EV_RXCHAR | EV_RXFLAG));
    QVERIFY(device.FlowIs(flow));
    QCOMPARE(port.GetPortDcb().Flow, flow);
    QVERIFY(line1.Open(57600, EV_RXCHAR | EV_RXFLAG));
    QVERIFY(device.FlowIs(flow));
    // Chosen on the open port: set at once, the line settings kept.
    QCOMPARE(port.SetFlowControl(platform::FlowControl::None), 0);
    QVERIFY(device.FlowIs(platform::FlowControl::None));
    QCOMPARE(port.SetFlowControl(flow), 0);
    QVERIFY(device.FlowIs(flow));
    QCOMPARE(port.GetPortDcb().BaudRate, 57600u);
    QCOMPARE(boxes.count(), 0u);
}

void tst_ModemLines::flowControlRefused()
{
    ModemPort<> line1;
    auto &[device, owner, port, modem] = line1;
    QVERIFY(modem.IsValid());
    BoxRecorder boxes;
    QVERIFY(modem.RefuseRtsCts(true));
    QVERIFY(line1.Open(9600, EV_RXCHAR | EV_RXFLAG));

    // A value, not a box; the flow control stays as it was.
    QCOMPARE(port.SetFlowControl(platform::FlowControl::RtsCts), EINVAL);
    QVERIFY(device.FlowIs(platform::FlowControl::None));
    QCOMPARE(boxes.count(), 0u);
    // Kept for later opens, where it fails as any refused setting does.
    QCOMPARE(port.GetFlowControl(), platform::FlowControl::RtsCts);
    QVERIFY(line1.Open(9600, EV_RXCHAR | EV_RXFLAG));
    QTRY_COMPARE(boxes.count(), 1u);
    QVERIFY(boxes.boxes()[0].request.text.startsWith(QStringLiteral("WARNING:  SetCommState() Failed")));
}

void tst_ModemLines::deviceWithoutModemLines()
{
    // A pseudo-terminal as it is: no modem lines at all.
    MonitoredPort<> line1;
    auto &[device, owner, port] = line1;
    BoxRecorder boxes;
    unsigned lines = 0;
    QCOMPARE(port.GetModemLines(&lines), EBADF); // no port yet
    QVERIFY(line1.Open(9600, EV_RXCHAR | EV_RXFLAG));

    QVERIFY(platform::NoModemLines(port.GetModemLines(&lines)));
    QVERIFY(platform::NoModemLines(port.SetModemLine(platform::kLineDtr, false)));
    QVERIFY(platform::NoModemLines(port.SendBreak()));
    // Flow control by characters needs no lines.
    QCOMPARE(port.SetFlowControl(platform::FlowControl::XonXoff), 0);
    QVERIFY(device.FlowIs(platform::FlowControl::XonXoff));
    port.SendText("ok");
    QCOMPARE(device.Read(2), QByteArray("ok"));
    QCOMPARE(owner.count(WM_PORT_MODEM_LINES), 0);
    QCOMPARE(boxes.count(), 0u);
}

FAKE_MODEM_TEST_MAIN(tst_ModemLines, QCoreApplication)
#include "tst_modemlines.moc"
