// The sequences' timer: it fires once, a new start replaces the wait, and a
// stop (even when the wait has run out but the loop has not yet seen it)
// keeps it from firing.
#include "platform/PreciseTimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <thread>

class TestPreciseTimer : public QObject {
    Q_OBJECT
private slots:
    void firesOnceAfterItsWait()
    {
        platform::PreciseTimer timer;
        QSignalSpy fired(&timer, &platform::PreciseTimer::timeout);
        QElapsedTimer clock;
        clock.start();
        timer.start(20);
        QVERIFY(timer.isActive());
        QTRY_COMPARE(fired.count(), 1);
        QVERIFY(clock.elapsed() >= 20);
        QVERIFY(!timer.isActive());
        // Nothing more comes: a one-shot timer.
        QTest::qWait(60);
        QCOMPARE(fired.count(), 1);
    }

    void restartReplacesTheWait()
    {
        platform::PreciseTimer timer;
        QSignalSpy fired(&timer, &platform::PreciseTimer::timeout);
        timer.start(1);
        // The first wait runs out before the loop looks; the restart
        // must clear that expiry.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QElapsedTimer clock;
        clock.start();
        timer.start(40);
        QTRY_COMPARE(fired.count(), 1);
        QVERIFY(clock.elapsed() >= 40);
    }

    void stopAfterTheWaitRanOutKeepsItQuiet()
    {
        platform::PreciseTimer timer;
        QSignalSpy fired(&timer, &platform::PreciseTimer::timeout);
        timer.start(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        timer.stop();
        QVERIFY(!timer.isActive());
        QTest::qWait(50);
        QCOMPARE(fired.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPreciseTimer)
#include "tst_precisetimer.moc"
