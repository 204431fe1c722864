// The command line's choices in the window: the device for COM1 and the line
// settings shown in the lists and the status line and applied to the device;
// the line end ticked in the send area's menu and used on the wire; time
// stamps and a recording from the start.
#include "PortWindow.h"

#include "app/CommandLine.h"
#include "platform/Termios2.h"

#include <QFile>
#include <algorithm>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestStartOptions : public QObject {
    Q_OBJECT

    std::unique_ptr<PortWindow> w;

    // The window started with these arguments after the program's name.
    [[nodiscard]] bool StartWith(const QStringList &arguments)
    {
        const app::CommandLine command = app::ParseCommandLine(QStringList{QStringLiteral("Vorlan")} + arguments);
        if (!command.start)
            return false;
        w->startOptions = command.options;
        return w->Start();
    }

private slots:
    void init() { w = std::make_unique<PortWindow>(); }
    void cleanup() { w.reset(); }

    // DEVICE stands for a pseudo-terminal of the test's own, which
    // VORLAN_COM1 does not name: the option wins over the variable.
    void lineSettings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("lists"); // baud, parity, data and stop bits as shown
        QTest::addColumn<uint>("baud");
        QTest::addColumn<bool>("twoStopBits");

        QTest::newRow("none") << QStringList{} << QStringLiteral("COM1状态：打开，9600,N,8,1")
                              << QStringList{"9600", "NONE", "8", "1"} << 9600u << false;
        QTest::newRow("--port, --baud 921600")
            << QStringList{"--port", "DEVICE", "--baud", "921600"} << QStringLiteral("COM1状态：打开，921600,N,8,1")
            << QStringList{"921600", "NONE", "8", "1"} << 921600u << false;
        QTest::newRow("-p, -b 4000000, 7E2")
            << QStringList{"-p", "DEVICE", "-b4000000", "--parity", "e", "--data-bits", "7", "--stop-bits=2"}
            << QStringLiteral("COM1状态：打开，4000000,E,7,2") << QStringList{"4000000", "EVEN", "7", "2"}
            << 4000000u << true;
        QTest::newRow("odd, 6 data bits, Qt's options")
            << QStringList{"-style", "fusion", "--parity=O", "-reverse", "--data-bits", "6"}
            << QStringLiteral("COM1状态：打开，9600,O,6,1") << QStringList{"9600", "ODD", "6", "1"} << 9600u << false;
    }
    void lineSettings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, lists);
        PtyDevice own(5);
        QVERIFY(own.IsValid());
        const bool ownDevice = arguments.contains(QStringLiteral("DEVICE"));
        arguments.replaceInStrings(QStringLiteral("DEVICE"), own.slavePath());
        QVERIFY(StartWith(arguments));

        QTEST(w->Status(), "status");
        QCOMPARE(w->Picture(), QStringLiteral("open"));
        QCOMPARE(w->BoxTexts(), QStringList());
        QCOMPARE(w->Ctl<QComboBox>(IDC_PORT)->currentText(), QStringLiteral("COM1"));
        const QStringList shown{w->Ctl<QComboBox>(IDC_BAUD)->currentText(), w->Ctl<QComboBox>(IDC_PARITY)->currentText(),
                                w->Ctl<QComboBox>(IDC_DATA_BITS)->currentText(),
                                w->Ctl<QComboBox>(IDC_STOP_BITS)->currentText()};
        QCOMPARE(shown, lists);

        PtyDevice &device = ownDevice ? own : w->device(1);
        QVERIFY(!PortIsFree(device.slavePath()));
        QCOMPARE(PortIsFree(w->device(1).slavePath()), ownDevice);
        std::uint32_t baud = 0;
        QCOMPARE(platform::GetExactBaud(device.master(), &baud), 0);
        QTEST(uint(baud), "baud");
        termios tio{};
        QVERIFY(device.SlaveTermios(&tio));
        QTEST(bool(tio.c_cflag & CSTOPB), "twoStopBits");

        // The device stays COM1's after a change in a list.
        QVERIFY(w->Choose(IDC_BAUD, 11));
        QVERIFY2(w->Status().startsWith(QStringLiteral("COM1状态： 打开，115200,")), qPrintable(w->Status()));
        QCOMPARE(platform::GetExactBaud(device.master(), &baud), 0);
        QCOMPARE(baud, 115200u);
    }

    // --line-end: ticked in the send area's menu, used for Enter on the wire.
    void lineEnd_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("ticked");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("crlf") << "crlf" << "CR LF" << QByteArray("A\r\nB");
        QTest::newRow("lf") << "lf" << "LF" << QByteArray("A\nB");
        QTest::newRow("cr") << "CR" << "CR" << QByteArray("A\rB");
    }
    void lineEnd()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, bytes);
        QVERIFY(StartWith({QStringLiteral("--line-end"), value}));
        QMenu *menu = w->ContextMenu(IDC_SEND_AREA);
        QVERIFY(menu);
        QStringList ticked;
        for (QAction *item : PortWindow::MenuItem(menu, QStringLiteral("换行符"))->menu()->actions()) {
            if (item->isChecked())
                ticked << item->text();
        }
        menu->close();
        QTEST(ticked.join(u','), "ticked");

        w->ClickCheckBox(IDC_HEX_SEND);
        w->Type(IDC_SEND_AREA, QStringLiteral("A\nB"));
        w->Click(IDC_MANUAL_SEND);
        QCOMPARE(w->Received(1, bytes.size()), bytes);
    }
    // --timestamps --log FILE: the first bytes are stamped and recorded, the
    // file appended to, its name in the receive group's title.
    void stampsAndLog()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("night.log"));
        QFile before(path);
        QVERIFY(before.open(QIODevice::WriteOnly) && before.write("old\n") == 4);
        before.close();
        QVERIFY(StartWith({QStringLiteral("--timestamps"), QStringLiteral("--log"), path}));
        QVERIFY(w->dlg().Timestamps());
        QCOMPARE(w->dlg().RecordingPath(), path);
        const auto groups = w->dlg().findChildren<QGroupBox *>();
        QVERIFY(std::any_of(groups.begin(), groups.end(), [](QGroupBox *group) {
            return group->title() == QStringLiteral("接收到的数据（记录到 night.log）");
        }));

        QVERIFY(w->device(1).Write("hi\n"));
        const auto recorded = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_COMPARE(recorded(), QByteArray("old\nhi\n"));
        const QString area = w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA)->toPlainText();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] ")).match(area).hasMatch(),
                 qPrintable(area));
        QCOMPARE(w->BoxTexts(), QStringList());
    }
};

QTEST_MAIN(TestStartOptions)
#include "tst_startoptions.moc"
