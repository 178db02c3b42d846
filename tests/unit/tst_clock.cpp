/*
 * Exercises the Timer interface on two clocks: ManualClock, whose time moves only inside advance()
 * and which fires each due timer in due order during that call, and QtClock, which runs on the
 * real event loop. Each test creates timers from a clock, connects to Timer::fired, starts them,
 * then advances or waits and checks what fired and when.
 */
#include "platform/qtclock.h"
#include "platform/sim/manualclock.h"

#include <QSignalSpy>

#include <QTest>

using namespace std::chrono_literals;

class TestClock : public QObject
{
    Q_OBJECT
private slots:
    void timersFireInDueOrder();
    void repeatingTimerAndStop();
    void handlerMayDeleteItsTimer();
    void longTimersCountThroughSuspend();
};

void TestClock::timersFireInDueOrder()
{
    ManualClock clock;
    const QDateTime start = clock.now();
    QStringList log;
    auto a = clock.createTimer();
    auto b = clock.createTimer();
    connect(a.get(), &Timer::fired, this, [&] { log << QStringLiteral("a@%1").arg(start.msecsTo(clock.now())); });
    connect(b.get(), &Timer::fired, this, [&] { log << QStringLiteral("b@%1").arg(start.msecsTo(clock.now())); });
    a->start(1200ms, false);
    // b is started after a but is due sooner, so it must fire first.
    b->start(500ms, false);
    // One second reaches b's 500 ms but not a's 1200 ms; each log entry records the clock's time
    // at firing.
    clock.advance(1s);
    QCOMPARE(log, QStringList{"b@500"});
    // A two-hour advance passes a's due time once, and as a one-shot it fires exactly once, at
    // 1200 ms, not at the end of the advance.
    clock.advance(2h);
    QCOMPARE(log, (QStringList{"b@500", "a@1200"}));
    QCOMPARE(start.msecsTo(clock.now()), qint64(1000 + 2 * 3600 * 1000));
    QVERIFY(!a->isActive());
}

void TestClock::repeatingTimerAndStop()
{
    ManualClock clock;
    int fired = 0;
    auto t = clock.createTimer();
    connect(t.get(), &Timer::fired, this, [&] {
        if (++fired == 3)
            t->stop();
    });
    t->start(500ms, true, 200ms);
    // At 500 ms intervals, 1200 ms covers the firings at 500 and 1000, so two; the third comes in
    // the next advance, where the handler stops its own timer and no timer stays active.
    clock.advance(1200ms);
    QCOMPARE(fired, 2);
    clock.advance(10s);
    QCOMPARE(fired, 3);
    QCOMPARE(clock.activeTimers(), 0);
}

void TestClock::handlerMayDeleteItsTimer()
{
    ManualClock clock;
    std::unique_ptr<Timer> t = clock.createTimer();
    bool fired = false;
    connect(t.get(), &Timer::fired, this, [&] {
        fired = true;
        // The timer is destroyed while its own fired signal is being delivered; the clock must not
        // touch it afterwards.
        t.reset();
    });
    t->start(1s, true);
    clock.advance(5s);
    QVERIFY(fired);
    QVERIFY(!t);
}

// The kernel's boot-time clock carries long one-shot timers; the threshold
// is lowered here so that the path runs in a moment.
void TestClock::longTimersCountThroughSuspend()
{
    // 100 ms and 60 ms are both above the 50 ms threshold, so every start below takes the
    // long-timer path.
    QtClock clock(50ms);
    std::unique_ptr<Timer> t = clock.createTimer();
    QSignalSpy fired(t.get(), &Timer::fired);
    t->start(100ms, false, 1s);
    QVERIFY(t->isActive());
    QVERIFY(fired.wait(5000));
    QCOMPARE(fired.count(), 1);
    QVERIFY(!t->isActive());

    t->start(100ms, false);
    // Stopping before the due time must cancel it: no signal within 300 ms, three times its
    // interval.
    t->stop();
    QVERIFY(!t->isActive());
    QVERIFY(!fired.wait(300));

    t->start(60ms, false); // restarted after a stop
    QVERIFY(fired.wait(5000));
    QCOMPARE(fired.count(), 2);
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
