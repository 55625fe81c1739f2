/*
 * Passes when make_event_platform, given the path /nonexistent, still returns something that tests
 * true.
 */
#include <QtTest>

#include "platform/event_platform.h"

class SmokeTest final : public QObject {
    Q_OBJECT
private slots:
    void platformIsChosen() { QVERIFY(ravelstone::platform::make_event_platform("/nonexistent")); }
};

QTEST_GUILESS_MAIN(SmokeTest)
#include "test_smoke.moc"
