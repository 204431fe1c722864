// Any rate from 50 to 4000000 baud on the command line: applied to the
// device, shown in the list (added at its end when the list lacks it) and in
// the status line; a device whose clock cannot make it fails as it does for
// a rate of the list.
#include "FakeModem.h"
#include "PortWindow.h"
#include "WindowModemPort.h"

#include "app/CommandLine.h"
#include "platform/Termios2.h"

#include <QTest>

#include <optional>

class TestAnyRate : public QObject {
    Q_OBJECT

    std::unique_ptr<PortWindow> w;
    WindowModemPort modem;

    // The window started with "-b RATE", COM1's clock making no rate above
    // `top` (0: any).
    [[nodiscard]] bool StartAt(const QString &rate, unsigned top = 0)
    {
        const app::CommandLine command = app::ParseCommandLine({QStringLiteral("Vorlan"), QStringLiteral("-b"), rate});
        if (!command.start)
            return false;
        w->startOptions = command.options;
        modem.GiveLines(*w, [top](FakeModem &lines) { lines.SetTopRate(top); });
        return w->Start() && modem.IsValid();
    }

    // The rate the device runs at, as its driver reports it.
    uint DeviceRate()
    {
        std::uint32_t baud = 0;
        return platform::GetExactBaud(w->device(1).master(), &baud) == 0 ? uint(baud) : 0;
    }

    // The boxes, with the picture each came up over, and the port's state.
    QStringList Outcome(const QString &rate) const
    {
        QStringList seen;
        for (const PortWindow::Box &box : w->boxes)
            seen << box.picture + QStringLiteral(": ") + box.text;
        seen << w->Status() << w->Picture() << w->Ctl<QPushButton>(IDC_OPEN_CLOSE)->text();
        return seen.replaceInStrings(rate, QStringLiteral("RATE"));
    }

private slots:
    void init() { w = std::make_unique<PortWindow>(); }
    void cleanup()
    {
        w.reset();
        modem.reset();
    }

    // Where the list shows the rate: listed rates at their place, others
    // added after the last.
    void anyRate_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("position");
        QTest::newRow("250000, added") << "250000" << 25;
        QTest::newRow("50, added") << "50" << 25;
        QTest::newRow("9601, added") << "9601" << 25;
        QTest::newRow("4000000, listed") << "4000000" << 24;
        QTest::newRow("43000, listed, no Bxxx") << "43000" << 8;
    }
    void anyRate()
    {
        QFETCH(QString, rate);
        QFETCH(int, position);
        QVERIFY(StartAt(rate));
        auto *list = w->Ctl<QComboBox>(IDC_BAUD);
        QTRY_COMPARE(w->Status(), QStringLiteral("COM1状态：打开，%1,N,8,1").arg(rate));
        QCOMPARE(w->BoxTexts(), QStringList());
        QCOMPARE(list->currentIndex(), position);
        QCOMPARE(list->currentText(), rate);
        const int count = qMax(25, position + 1);
        QCOMPARE(list->count(), count);
        QCOMPARE(DeviceRate(), rate.toUInt());

        // Another rate of the list, and back: the added one stays in the
        // list and is chosen like the others.
        QVERIFY(w->Choose(IDC_BAUD, 11));
        QTRY_COMPARE(DeviceRate(), 115200u);
        QVERIFY(w->Choose(IDC_BAUD, position));
        QTRY_COMPARE(w->Status(), QStringLiteral("COM1状态： 打开，%1,N,8,1").arg(rate));
        QCOMPARE(DeviceRate(), rate.toUInt());
        QCOMPARE(list->count(), count);
        QCOMPARE(list->currentText(), rate);
        QCOMPARE(w->BoxTexts(), QStringList());
    }

    // At start: 250000 on a device that tops out at 115200 gives what
    // 230400 of the list gives.
    void refusedAtStart()
    {
        QVERIFY(StartAt(QStringLiteral("230400"), 115200));
        QTRY_VERIFY(!w->boxes.empty());
        const QStringList listed = Outcome(QStringLiteral("230400"));
        cleanup();
        init();
        QVERIFY(StartAt(QStringLiteral("250000"), 115200));
        QTRY_COMPARE(Outcome(QStringLiteral("250000")), listed);
        QCOMPARE(w->Ctl<QComboBox>(IDC_BAUD)->currentText(), QStringLiteral("250000"));
    }

    // Chosen in the list: the added rate fails as a listed one does.
    void refusedInList()
    {
        QVERIFY(StartAt(QStringLiteral("250000")));
        QTRY_COMPARE(w->Status(), QStringLiteral("COM1状态：打开，250000,N,8,1"));
        const auto failureOf = [this](int position, const QString &rate) {
            QStringList outcome;
            if (!modem->SetTopRate(0) || !w->Choose(IDC_BAUD, 11)
                || !QTest::qWaitFor([this] { return DeviceRate() == 115200u; }))
                return outcome;
            w->boxes.clear();
            if (!modem->SetTopRate(115200) || !w->Choose(IDC_BAUD, position)
                || !QTest::qWaitFor([this] { return !w->boxes.empty(); }))
                return outcome;
            return Outcome(rate);
        };
        const QStringList listed = failureOf(12, QStringLiteral("230400"));
        // At least the box that says the setting failed.
        QVERIFY(listed.size() > 3);
        QCOMPARE(failureOf(25, QStringLiteral("250000")), listed);
    }
};

FAKE_MODEM_TEST_MAIN(TestAnyRate, QApplication)
#include "tst_anyrate.moc"
