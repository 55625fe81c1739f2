/*
 * Checks against real timers that a Debouncer fires once, its full delay after the last call, and
 * can be used again afterwards. The tests run the event loop while they wait, since no timer fires
 * without it. Lower bounds on time are exact, while upper limits are generous so that a slow
 * machine does not fail them.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <vector>

#include "app/debouncer.h"

using ravelstone::Debouncer;

class DebouncerTest final : public QObject {
    Q_OBJECT
private slots:
    void delayAndOwner();
    void oneCallGivesOneTriggerAfterTheDelay();
    void burstGivesOneTriggerAfterTheLastCall();
    void callsAfterATriggerStartAFreshCountdown();
};

void DebouncerTest::delayAndOwner() {
    QObject owner;
    auto* charts = new Debouncer(150, &owner);
    QCOMPARE(charts->delay(), 150);
    QCOMPARE(charts->parent(), &owner);
    // Built without arguments, to pin the default delay.
    const Debouncer plain;
    QCOMPARE(plain.delay(), 200);
}

void DebouncerTest::oneCallGivesOneTriggerAfterTheDelay() {
    Debouncer debouncer(200);
    QSignalSpy spy(&debouncer, &Debouncer::trigger);
    QElapsedTimer clock;
    clock.start();
    debouncer.call();
    QVERIFY(spy.wait(10000));
    const qint64 fired_at = clock.elapsed();
    QVERIFY2(fired_at >= 200, qPrintable(QStringLiteral("fired after %1 ms").arg(fired_at)));
    // Twice the delay, so that a second, unwanted trigger would have time to arrive before the
    // count.
    QTest::qWait(400);
    QCOMPARE(spy.count(), 1);
}

void DebouncerTest::burstGivesOneTriggerAfterTheLastCall() {
    Debouncer debouncer(200);
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> calls;
    std::vector<qint64> triggers;
    connect(&debouncer, &Debouncer::trigger, this, [&] { triggers.push_back(clock.elapsed()); });

    QTimer pacer;
    pacer.setTimerType(Qt::PreciseTimer);
    pacer.setInterval(50);
    connect(&pacer, &QTimer::timeout, this, [&] {
        debouncer.call();
        calls.push_back(clock.elapsed());
        // Counts the direct call below as well, so the pacer makes four calls and stops itself at
        // the fifth.
        if (calls.size() == 5) {
            pacer.stop();
        }
    });
    debouncer.call();
    calls.push_back(clock.elapsed());
    pacer.start();
    // Four more calls, 50 ms apart.
    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), std::size_t{5}, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!triggers.empty(), 10000);
    QTest::qWait(400);

    // A gap of 200 ms or more lets the countdown run out between two calls, and then several
    // triggers are right. Such a run proves nothing about a burst, so it is skipped rather than
    // failed.
    for (std::size_t i = 1; i < calls.size(); ++i) {
        if (calls[i] - calls[i - 1] >= 200) {
            QSKIP("the event loop was too late to keep the calls within one burst");
        }
    }
    QCOMPARE(triggers.size(), std::size_t{1});
    QVERIFY(triggers.front() > calls.back());
    // Counting from the first call instead would put the trigger about 200 ms after the start,
    // near the fifth call, and fail here.
    QVERIFY2(triggers.front() - calls.back() >= 200,
             qPrintable(QStringLiteral("fired %1 ms after the fifth call")
                            .arg(triggers.front() - calls.back())));
}

void DebouncerTest::callsAfterATriggerStartAFreshCountdown() {
    Debouncer debouncer(50);
    QSignalSpy spy(&debouncer, &Debouncer::trigger);
    debouncer.call();
    QVERIFY(spy.wait(10000));
    debouncer.call();
    QVERIFY(spy.wait(10000));
    // Three times the delay, to catch a third trigger.
    QTest::qWait(150);
    QCOMPARE(spy.count(), 2);
}

QTEST_MAIN(DebouncerTest)
#include "test_debouncer.moc"
