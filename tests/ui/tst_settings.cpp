// The port settings of the terminal window, driven headless against
// pseudo-terminals: closing and reopening, the five lists, the status line,
// the port picture, the messages and what the user's intent to keep the port
// closed means for later changes.
#include "PortWindow.h"

#include "ControlIds.h"
#include "platform/PortSettings.h"
#include "platform/SystemError.h"
#include "platform/Termios2.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QThread>

#include <atomic>
#include <thread>

#include <cerrno>
#include <termios.h>

namespace {

const QString kOpenButton = QStringLiteral("打开串口");
const QString kCloseButton = QStringLiteral("关闭串口");

// "Application Error" box of the engine for a configuration step that fails.
QString CommError(const char *function, int error, int port)
{
    return QStringLiteral("WARNING:  %1 Failed with the following error: \n%2\nPort: %3\n")
        .arg(QString::fromLatin1(function), platform::SystemText(error), QString::number(port));
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<PortWindow> w;

    // Steps: "close" and "reopen" click button 1005; "LIST=N" chooses item N
    // of the list (port, baud, parity, data or stop); "absentN" and "busyN"
    // make COMn absent or held by another program.
    [[nodiscard]] bool Run(const QStringList &steps)
    {
        for (const QString &step : steps) {
            if (step == "close" || step == "reopen") {
                w->Click(IDC_OPEN_CLOSE);
            } else if (step.startsWith("absent")) {
                qputenv(("VORLAN_COM" + step.mid(6)).toLatin1().constData(), kAbsentPort);
            } else if (step.startsWith("busy")) {
                // Taken as soon as the program has let go of it.
                const QByteArray path = w->device(step.mid(4).toInt()).slavePath().toLocal8Bit();
                m_busyFd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                if (m_busyFd < 0 || !QTest::qWaitFor([this] { return ::flock(m_busyFd, LOCK_EX | LOCK_NB) == 0; }))
                    return false;
            } else {
                static const QHash<QString, ControlId> lists{{"port", IDC_PORT},
                                                             {"baud", IDC_BAUD},
                                                             {"parity", IDC_PARITY},
                                                             {"data", IDC_DATA_BITS},
                                                             {"stop", IDC_STOP_BITS}};
                const QStringList parts = step.split('=');
                if (!lists.contains(parts.at(0)) || !w->Choose(lists.value(parts.at(0)), parts.at(1).toInt()))
                    return false;
            }
        }
        return true;
    }
    int m_busyFd = -1;

    // Sends "41 42" with the hexadecimal box ticked, as the window starts.
    void TypeHexText() { w->Type(IDC_SEND_AREA, QStringLiteral("41 42")); }

private slots:
    void init() { w = std::make_unique<PortWindow>(); }
    void cleanup()
    {
        w.reset();
        if (m_busyFd >= 0)
            ::close(m_busyFd);
        m_busyFd = -1;
    }

    // Each choice is applied at once and shown with its handler's own text;
    // the line settings reach the device (baud rate and stop bits read back
    // from it; parity and data bits, which a pseudo-terminal does not keep,
    // from the termios the engine computes for them).
    void lineSettings_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("com");
        QTest::addColumn<uint>("baud");
        QTest::addColumn<uint>("parityFlags");
        QTest::addColumn<uint>("dataFlags");
        QTest::addColumn<bool>("twoStopBits");

        const auto row = [](const char *name, const QStringList &steps, const char *status, bool open,
                            bool portClosed, int com, uint baud, uint parity, uint data, bool twoStop) {
            QTest::newRow(name) << steps << QString::fromUtf8(status) << QString(open ? "open" : "closed")
                                << (portClosed ? kOpenButton : kCloseButton) << com << baud << parity << data
                                << twoStop;
        };
        const uint N = 0, O = PARENB | PARODD, E = PARENB;
        row("19200", {"baud=6"}, "COM1状态： 打开，19200,N,8,1", true, false, 1, 19200, N, CS8, false);
        row("19200 then ODD", {"baud=6", "parity=1"}, "COM1状态：打开，19200,O,8,1", true, false, 1, 19200, O, CS8, false);
        row("EVEN", {"parity=2"}, "COM1状态：打开，9600,E,8,1", true, false, 1, 9600, E, CS8, false);
        row("NONE again", {"parity=1", "parity=0"}, "COM1状态：打开，9600,N,8,1", true, false, 1, 9600, N, CS8, false);
        row("7 data bits", {"data=1"}, "状态：COM1 打开，9600,N,7,1", true, false, 1, 9600, N, CS7, false);
        row("6 data bits", {"data=2"}, "状态：COM1 打开，9600,N,6,1", true, false, 1, 9600, N, CS6, false);
        row("2 stop bits", {"stop=1"}, "状态：COM1 打开，9600,N,8,2", true, false, 1, 9600, N, CS8, true);
        row("300", {"baud=0"}, "COM1状态： 打开，300,N,8,1", true, false, 1, 300, N, CS8, false);
        row("43000", {"baud=8"}, "COM1状态： 打开，43000,N,8,1", true, false, 1, 43000, N, CS8, false);
        row("56000", {"baud=9"}, "COM1状态： 打开，56000,N,8,1", true, false, 1, 56000, N, CS8, false);
        row("115200", {"baud=11"}, "COM1状态： 打开，115200,N,8,1", true, false, 1, 115200, N, CS8, false);
        // The fast rates after 115200, each applied like any other choice.
        const uint fastRates[] = {230400,  460800,  500000,  576000,  921600,  1000000, 1152000,
                                  1500000, 2000000, 2500000, 3000000, 3500000, 4000000};
        int position = 12;
        for (const uint rate : fastRates) {
            const QByteArray name = QByteArray::number(rate);
            const QByteArray status = "COM1状态： 打开，" + name + ",N,8,1";
            row(name.constData(), {QStringLiteral("baud=%1").arg(position++)}, status.constData(), true, false, 1, rate,
                N, CS8, false);
        }
        row("COM2", {"port=1"}, "COM2状态： 打开，9600,N,8,1", true, false, 2, 9600, N, CS8, false);
        row("COM2 with 7E2", {"data=1", "parity=2", "stop=1", "port=1"}, "COM2状态： 打开，9600,E,7,2", true, false, 2,
            9600, E, CS7, true);
        row("closed: 4800", {"close", "baud=4"}, "COM1状态：关闭，4800,N,8,1", false, true, 1, 4800, N, CS8, false);
        row("closed: 4800 then COM2", {"close", "baud=4", "port=1"}, "COM2状态： 关闭，4800,N,8,1", false, true, 2,
            4800, N, CS8, false);
        row("closed: ODD", {"close", "parity=1"}, "COM1状态：关闭，9600,O,8,1", false, true, 1, 9600, O, CS8, false);
        row("closed: 7 data bits", {"close", "data=1"}, "COM1状态：关闭，9600,N,7,1", false, true, 1, 9600, N, CS7, false);
        row("closed: 2 stop bits", {"close", "stop=1"}, "COM1状态：关闭，9600,N,8,2", false, true, 1, 9600, N, CS8, true);
        row("reopened with 38400", {"close", "baud=7", "reopen"}, "COM1状态：打开，38400,N,8,1", true, false, 1, 38400,
            N, CS8, false);
        row("reopened on COM2 with 2 stop bits", {"close", "port=1", "stop=1", "reopen"}, "COM2状态：打开，9600,N,8,2",
            true, false, 2, 9600, N, CS8, true);
    }
    void lineSettings()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, com);
        QVERIFY(w->Start());
        QVERIFY(Run(steps));

        QTEST(w->Status(), "status");
        QTEST(w->Picture(), "picture");
        QTEST(w->Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), "button");
        // No message at all: a pseudo-terminal keeping CS8 without parity is
        // no failure of the port.
        QCOMPARE(w->boxes.size(), std::size_t(0));

        // Held by the program with these settings, whether monitored or not.
        QVERIFY(!PortIsFree(w->device(com).slavePath()));
        termios tio{};
        QVERIFY(w->device(com).SlaveTermios(&tio));
        QTEST(bool(tio.c_cflag & CSTOPB), "twoStopBits");
        std::uint32_t baud = 0;
        QCOMPARE(platform::GetExactBaud(w->device(com).master(), &baud), 0);
        QTEST(uint(baud), "baud");

        const platform::Dcb dcb = w->dlg().GetPort().GetPortDcb();
        termios computed{};
        QVERIFY(platform::SetParity(&computed, dcb.Parity));
        QVERIFY(platform::SetDataBits(&computed, dcb.ByteSize));
        QTEST(uint(computed.c_cflag & (PARENB | PARODD)), "parityFlags");
        QTEST(uint(computed.c_cflag & CSIZE), "dataFlags");
    }

    // A rate of seven digits shows whole in the list's field, in a smaller
    // font; the other rates, and the open list, in the window's font.
    void fastRateShownWhole()
    {
        QVERIFY(w->Start());
        auto *combo = w->Ctl<QComboBox>(IDC_BAUD);
        const auto room = [combo] {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
        };
        for (const int position : {24, 19, 16, 5}) {
            QVERIFY(w->Choose(IDC_BAUD, position));
            const QString text = combo->currentText();
            QVERIFY2(combo->fontMetrics().horizontalAdvance(text) <= room(), qPrintable(text));
            QCOMPARE(combo->font() == w->dlg().font(), text.size() < 7);
            QCOMPARE(combo->view()->font(), w->dlg().font());
        }
    }

    // Failures: the handler's message; before it comes, the closed picture,
    // the status line saying that the port could not be opened, and button
    // 1005 offering to open it, for no port is open whatever was before. The
    // choice stays stored.
    void failures_data()
    {
        QTest::addColumn<bool>("presentAtStart");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("boxes"); // "picture when shown: text"
        QTest::addColumn<QString>("status");

        const QString failed1 = QStringLiteral("COM1状态：打开失败");
        const QString failed2 = QStringLiteral("COM2状态：打开失败");
        QTest::newRow("start, port absent") << false << QStringList() << QStringList{"closed: 没有发现此串口"}
                                            << failed1;
        QTest::newRow("port absent") << true << QStringList{"absent2", "port=1"}
                                     << QStringList{"closed: 没有发现此串口或被占用"} << failed2;
        QTest::newRow("port in use") << true << QStringList{"busy2", "port=1"}
                                     << QStringList{"closed: 没有发现此串口或被占用"} << failed2;
        QTest::newRow("baud, port gone") << true << QStringList{"absent1", "baud=6"}
                                         << QStringList{"closed: 没有成功，请重试"} << failed1;
        QTest::newRow("parity, port gone") << true << QStringList{"absent1", "parity=1"}
                                           << QStringList{"closed: 没有成功，请重试"} << failed1;
        QTest::newRow("data bits, port gone") << true << QStringList{"absent1", "data=1"}
                                              << QStringList{"closed: 没有成功，请重试"} << failed1;
        QTest::newRow("stop bits, port gone") << true << QStringList{"absent1", "stop=1"}
                                              << QStringList{"closed: 没有成功，请重试"} << failed1;
        QTest::newRow("closed: baud, port gone") << true << QStringList{"close", "absent1", "baud=6"}
                                                 << QStringList{"closed: 没有成功，请重试"} << failed1;
        QTest::newRow("reopening, port gone") << true << QStringList{"close", "absent1", "reopen"}
                                              << QStringList{"closed: 没有此串口或被占用"} << failed1;
        QTest::newRow("reopening, port in use") << true << QStringList{"close", "busy1", "reopen"}
                                                << QStringList{"closed: 没有此串口或被占用"} << failed1;
    }
    void failures()
    {
        QFETCH(bool, presentAtStart);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, boxes);
        QVERIFY(w->Start(presentAtStart));
        QVERIFY(Run(steps));
        QStringList shown;
        for (const auto &box : w->boxes)
            shown << box.picture + ": " + box.text;
        QCOMPARE(shown, boxes);
        QTEST(w->Status(), "status");
        QCOMPARE(w->Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), kOpenButton);
        QCOMPARE(w->Picture(), QStringLiteral("closed"));
        QVERIFY(!w->dlg().GetPort().IsOpen());
    }

    void openAfterFailure_data()
    {
        QTest::addColumn<bool>("presentAtStart");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("status");
        QTest::newRow("failed start") << false << QStringList() << QStringLiteral("COM1状态：打开，9600,N,8,1");
        QTest::newRow("failed switch") << true << QStringList{"absent2", "port=1"}
                                       << QStringLiteral("COM2状态：打开，9600,N,8,1");
        QTest::newRow("failed change, closed by the user") << true << QStringList{"close", "absent1", "baud=6"}
                                                           << QStringLiteral("COM1状态：打开，19200,N,8,1");
    }

    // After a failure button 1005 offers to open, and one click opens the
    // port once it is there again.
    void openAfterFailure()
    {
        QFETCH(bool, presentAtStart);
        QFETCH(QStringList, steps);
        QVERIFY(w->Start(presentAtStart));
        QVERIFY(Run(steps));
        QCOMPARE(w->Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), kOpenButton);
        const int com = w->Status().startsWith(QStringLiteral("COM2")) ? 2 : 1;
        PtyDevice back(com);
        QVERIFY(back.IsValid());
        w->Click(IDC_OPEN_CLOSE);
        QTEST(w->Status(), "status");
        QCOMPARE(w->Picture(), QStringLiteral("open"));
        QCOMPARE(w->Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), kCloseButton);
        QCOMPARE(w->boxes.size(), std::size_t(1));
        QVERIFY(!PortIsFree(back.slavePath()));
        w.reset(); // before its device goes
    }

    // The settings chosen while the port could not be opened are kept and
    // used by the next opening.
    void choiceKeptAfterFailure()
    {
        QVERIFY(w->Start());
        QVERIFY(Run({"absent1", "baud=6", "parity=2"}));
        QCOMPARE(w->BoxTexts(), QStringList({"没有成功，请重试", "没有成功，请重试"}));
        QCOMPARE(w->Ctl<QComboBox>(IDC_BAUD)->currentText(), QStringLiteral("19200"));
        qputenv("VORLAN_COM1", w->device(1).slavePath().toLocal8Bit());
        QVERIFY(Run({"stop=1"}));
        QCOMPARE(w->Status(), QStringLiteral("状态：COM1 打开，19200,E,8,2"));
        QCOMPARE(w->Picture(), QStringLiteral("open"));
    }

    // The empty items of the data-bits list give 3 and 4 bits, which the
    // line cannot take: the engine says so, with what to choose instead in
    // Chinese beneath, keeps the old settings, and the window still shows
    // its success text.
    void emptyDataBitsItems_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("bits");
        QTest::newRow("fourth item") << 3 << 3;
        QTest::newRow("fifth item") << 4 << 4;
    }
    void emptyDataBitsItems()
    {
        QFETCH(int, index);
        QFETCH(int, bits);
        QVERIFY(w->Start());
        QVERIFY(w->Choose(IDC_DATA_BITS, index));
        QTRY_COMPARE(w->boxes.size(), std::size_t(1));
        QCOMPARE(w->boxes.front().caption, QStringLiteral("Application Error"));
        QCOMPARE(w->boxes.front().text, CommError("BuildCommDCB()", EINVAL, 1));
        QCOMPARE(w->boxes.front().informativeText, QStringLiteral("数据位 %1 不被支持，请选择 8、7 或 6").arg(bits));
        QCOMPARE(w->Status(), QStringLiteral("状态：COM1 打开，9600,N,%1,1").arg(bits));
        QCOMPARE(w->Picture(), QStringLiteral("open"));
        QCOMPARE(w->dlg().GetPort().GetPortDcb().ByteSize, 8);
    }

    // Button 1005 closes and reopens; closing is refused while periodic
    // sending is ticked, whether or not its timer runs.
    void openClose_data()
    {
        QTest::addColumn<QString>("sendText");
        QTest::addColumn<bool>("autoSend");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("portHeld");

        const QString open = QStringLiteral("COM1状态：打开，9600,N,8,1");
        QTest::newRow("close") << QString() << false << 1 << QStringList() << QStringLiteral("串口状态：关闭")
                               << "closed" << kOpenButton << false;
        QTest::newRow("close and reopen") << QString() << false << 2 << QStringList() << open << "open"
                                          << kCloseButton << true;
        QTest::newRow("refused: auto-send running")
            << QStringLiteral("41") << true << 1 << QStringList{"请先关掉自动发送"} << open << "open" << kCloseButton
            << true;
        QTest::newRow("refused: auto-send on without timer")
            << QString() << true << 1 << QStringList{"请在待发送数据区输入要发送的字符！", "请先关掉自动发送"} << open
            << "open" << kCloseButton << true;
    }
    void openClose()
    {
        QFETCH(QString, sendText);
        QFETCH(bool, autoSend);
        QFETCH(int, clicks);
        QFETCH(bool, portHeld);
        QVERIFY(w->Start());
        if (autoSend) {
            w->TypePeriod("60000"); // no tick during the test
            w->Type(IDC_SEND_AREA, sendText);
            w->ClickCheckBox(IDC_AUTO_SEND);
            QVERIFY(w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
        }
        for (int i = 0; i < clicks; ++i)
            w->Click(IDC_OPEN_CLOSE);
        QTEST(w->BoxTexts(), "boxes");
        QTEST(w->Status(), "status");
        QTEST(w->Picture(), "picture");
        QTEST(w->Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), "button");
        const QString path = w->device(1).slavePath();
        if (portHeld)
            QVERIFY(!PortIsFree(path));
        else
            QTRY_VERIFY(PortIsFree(path));
    }

    // The user's intent and the last opening together: picture, button, and
    // what a send does (written, held back on a port opened but not
    // monitored, or refused without a port).
    void intentStates_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("send"); // "written", "held", "no port"

        QTest::newRow("open, opened") << QStringList() << "open" << kCloseButton << "written";
        QTest::newRow("open, list change failed") << QStringList{"absent2", "port=1"} << "closed" << kOpenButton
                                                  << "no port";
        QTest::newRow("open, reopening failed") << QStringList{"close", "absent1", "reopen"} << "closed"
                                                << kOpenButton << "no port";
        QTest::newRow("closed") << QStringList{"close"} << "closed" << kOpenButton << "no port";
        QTest::newRow("closed, list change opened") << QStringList{"close", "baud=4"} << "closed" << kOpenButton
                                                    << "held";
        QTest::newRow("closed, list change failed") << QStringList{"close", "absent1", "baud=4"} << "closed"
                                                    << kOpenButton << "no port";
        QTest::newRow("closed, list change, reopened") << QStringList{"close", "baud=4", "reopen"} << "open"
                                                       << kCloseButton << "written";
        QTest::newRow("list change failed, then succeeded") << QStringList{"absent2", "port=1", "port=0"} << "open"
                                                            << kCloseButton << "written";
    }
    void intentStates()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, send);
        QVERIFY(w->Start());
        QVERIFY(Run(steps));
        QTEST(w->Picture(), "picture");
        QTEST(w->Ctl<QPushButton>(IDC_OPEN_CLOSE)->text(), "button");
        const std::size_t boxesBefore = w->boxes.size();
        PtyDevice &device = w->device(1);
        // A closing port is let go by the monitor thread a moment later.
        if (send == "no port")
            QTRY_VERIFY(PortIsFree(device.slavePath()));

        TypeHexText();
        w->Click(IDC_MANUAL_SEND);
        if (send == "written") {
            QCOMPARE(w->Received(1, 2), QByteArray("\x41\x42"));
            QCOMPARE(w->boxes.size(), boxesBefore);
        } else if (send == "held") {
            QVERIFY(!PortIsFree(device.slavePath()));
            QCOMPARE(w->boxes.size(), boxesBefore);
            QCOMPARE(w->Drain(1, 300), QByteArray());
        } else {
            QCOMPARE(w->BoxTexts().mid(int(boxesBefore)), QStringList{"串口没有打开，请打开串口"});
            QCOMPARE(w->SendCount(), QStringLiteral("发送计数：0"));
        }
    }

    // The device keeps sending numbered lines while the user changes the
    // baud rate again and again: nothing hangs, and no line shows twice.
    void bytesDuringListChanges()
    {
        QVERIFY(w->Start());
        w->ClickCheckBox(IDC_HEX_DISPLAY); // text display
        w->ClickCheckBox(IDC_AUTO_CLEAR); // no auto-clear
        QVERIFY(!w->Ctl<QCheckBox>(IDC_HEX_DISPLAY)->isChecked() && !w->Ctl<QCheckBox>(IDC_AUTO_CLEAR)->isChecked());
        std::atomic<bool> stop{false};
        std::thread device([&, master = w->device(1).master()] {
            // Talks until told to stop (at most about five seconds).
            for (int line = 0; line < 10000 && !stop.load(); ++line) {
                const QByteArray text = QByteArray::number(line).rightJustified(4, '0') + '\n';
                (void)!::write(master, text.constData(), size_t(text.size()));
                QThread::usleep(500);
            }
        });
        const auto joiner = qScopeGuard([&] {
            stop = true;
            device.join();
        });
        for (int i = 0; i < 10; ++i)
            QVERIFY(w->Choose(IDC_BAUD, i % 2 ? 6 : 5));
        QTRY_VERIFY(w->Status().startsWith(QStringLiteral("COM1状态： 打开")));
        // Lines go on arriving after the last change, however long the
        // changes took; the device stops once one has been shown whole.
        const auto lineShown = [&] {
            const QByteArray text = w->dlg().ReceivedText();
            const qsizetype last = text.lastIndexOf('\n');
            return last >= 4 && (last == 4 || text.at(last - 5) == '\n');
        };
        QTRY_VERIFY_WITH_TIMEOUT(lineShown(), 10000);
        stop = true;
        QCoreApplication::processEvents();
        const QList<QByteArray> lines = w->dlg().ReceivedText().split('\n');
        QSet<QByteArray> seen;
        for (const QByteArray &line : lines) {
            if (line.size() != 4)
                continue; // a line cut by a purge
            QVERIFY2(!seen.contains(line), line.constData());
            seen.insert(line);
        }
        QVERIFY(!seen.isEmpty());
        QCOMPARE(w->BoxTexts(), QStringList());
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
