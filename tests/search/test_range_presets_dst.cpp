// The range presets across daylight-saving changes, on a clock in Europe/Berlin (the zone is
// fixed before the toolkit starts).
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QtTest>

#include <ctime>

#include "app/event_log_viewer.h"
#include "search/range_presets.h"
#include "support/time_zone.h"
#include "support/window_fixture.h"

using namespace ravelstone;

namespace {

QDateTime berlin(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, 15, 500), Qt::LocalTime);
}

// An instant given in UTC, as the local clock shows it: the way to name either pass of the hour
// that the clock shows twice.
QDateTime from_utc(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, 15, 500), Qt::UTC).toLocalTime();
}

// Clocks go back on 2024-10-27 from 03:00 summer time to 02:00 winter time: 02:30 is shown at
// 00:30 UTC and again at 01:30 UTC.
QDateTime first_pass() {
    return from_utc(2024, 10, 27, 0, 30);
}
QDateTime second_pass() {
    return from_utc(2024, 10, 27, 1, 30);
}

}  // namespace

class RangePresetsDstTest final : public QObject {
    Q_OBJECT
private slots:
    void zoneIsBerlin();
    void dayPresetsKeepTheClockTime_data();
    void dayPresetsKeepTheClockTime();
    void lastHourGoesBackOnTheClock_data();
    void lastHourGoesBackOnTheClock();
    void dayPresetsLandOnTheEarlierSide_data();
    void dayPresetsLandOnTheEarlierSide();
    void windowAppliesThePresetLocally();
    void windowRangeInTheRepeatedHour();
};

void RangePresetsDstTest::zoneIsBerlin() {
    // Winter: UTC+1; summer: UTC+2.
    QCOMPARE(berlin(2024, 1, 15, 12, 0).offsetFromUtc(), 3600);
    QCOMPARE(berlin(2024, 7, 15, 12, 0).offsetFromUtc(), 7200);
}

void RangePresetsDstTest::dayPresetsKeepTheClockTime_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("from_date");
    QTest::addColumn<qint64>("elapsed_hours");
    // Spring forward on 2024-03-31 at 02:00; fall back on 2024-10-27 at 03:00.
    QTest::newRow("24h across spring")
        << "Last 24h" << berlin(2024, 3, 31, 12, 0) << QDate(2024, 3, 30) << qint64(23);
    QTest::newRow("24h across autumn")
        << "Last 24h" << berlin(2024, 10, 27, 12, 0) << QDate(2024, 10, 26) << qint64(25);
    QTest::newRow("7d across spring")
        << "Last 7d" << berlin(2024, 4, 2, 9, 30) << QDate(2024, 3, 26) << qint64(7 * 24 - 1);
    QTest::newRow("30d across autumn")
        << "Last 30d" << berlin(2024, 11, 10, 18, 45) << QDate(2024, 10, 11) << qint64(30 * 24 + 1);
    QTest::newRow("24h without change")
        << "Last 24h" << berlin(2024, 7, 15, 12, 0) << QDate(2024, 7, 14) << qint64(24);
}

void RangePresetsDstTest::dayPresetsKeepTheClockTime() {
    QFETCH(QString, preset);
    QFETCH(QDateTime, now);
    QFETCH(QDate, from_date);
    QFETCH(qint64, elapsed_hours);
    const auto from = preset_start(preset, now);
    QVERIFY(from.has_value());
    QCOMPARE(from->date(), from_date);
    QCOMPARE(from->time(), now.time());
    QCOMPARE(from->secsTo(now), elapsed_hours * 3600);
}

void RangePresetsDstTest::lastHourGoesBackOnTheClock_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("from_clock");
    QTest::addColumn<qint64>("elapsed_seconds");  // -1: a reading the clock shows twice
    // 02:30 does not exist on 2024-03-31: the hour that has elapsed, back before the change.
    QTest::newRow("after spring forward")
        << berlin(2024, 3, 31, 3, 30) << berlin(2024, 3, 31, 1, 30) << qint64(3600);
    QTest::newRow("ordinary") << berlin(2024, 7, 15, 12, 0) << berlin(2024, 7, 15, 11, 0)
                              << qint64(3600);
    QTest::newRow("repeated hour, first pass")
        << first_pass() << berlin(2024, 10, 27, 1, 30) << qint64(3600);
    QTest::newRow("repeated hour, second pass")
        << second_pass() << berlin(2024, 10, 27, 1, 30) << qint64(7200);
    QTest::newRow("hour after the repeated one")
        << from_utc(2024, 10, 27, 2, 30) << berlin(2024, 10, 27, 2, 30) << qint64(-1);
}

void RangePresetsDstTest::lastHourGoesBackOnTheClock() {
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, from_clock);
    QFETCH(qint64, elapsed_seconds);
    const auto from = preset_start(QStringLiteral("Last 1h"), now);
    QVERIFY(from.has_value());
    QCOMPARE(from->date(), from_clock.date());
    QCOMPARE(from->time(), from_clock.time());
    if (elapsed_seconds >= 0) {
        QCOMPARE(from->secsTo(now), elapsed_seconds);
    }
}

void RangePresetsDstTest::dayPresetsLandOnTheEarlierSide_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("from_clock");
    QTest::addColumn<qint64>("elapsed_hours");
    // 02:30 does not exist on 2024-03-31: as for "Last 1h", the start goes back by the skipped
    // hour rather than forward, so the whole span has elapsed.
    QTest::newRow("24h into the skipped hour")
        << "Last 24h" << berlin(2024, 4, 1, 2, 30) << berlin(2024, 3, 31, 1, 30) << qint64(24);
    QTest::newRow("7d into the skipped hour")
        << "Last 7d" << berlin(2024, 4, 7, 2, 30) << berlin(2024, 3, 31, 1, 30) << qint64(7 * 24);
    QTest::newRow("30d into the skipped hour") << "Last 30d" << berlin(2024, 4, 30, 2, 30)
                                               << berlin(2024, 3, 31, 1, 30) << qint64(30 * 24);
    // 02:30 happens twice on 2024-10-27: the first pass, the earlier one.
    QTest::newRow("24h into the repeated hour")
        << "Last 24h" << berlin(2024, 10, 28, 2, 30) << berlin(2024, 10, 27, 2, 30) << qint64(25);
}

void RangePresetsDstTest::dayPresetsLandOnTheEarlierSide() {
    QFETCH(QString, preset);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, from_clock);
    QFETCH(qint64, elapsed_hours);
    const auto from = preset_start(preset, now);
    QVERIFY(from.has_value());
    QCOMPARE(from->date(), from_clock.date());
    QCOMPARE(from->time(), from_clock.time());
    QCOMPARE(from->secsTo(now), elapsed_hours * 3600);
}

void RangePresetsDstTest::windowAppliesThePresetLocally() {
    testing::ScriptedSource source;
    testing::WindowFactory factory;
    factory.source = source.function();
    testing::ManualClock clock(berlin(2024, 3, 31, 12, 0));
    factory.now = clock.function();
    auto window = factory.make();
    QVERIFY(testing::settle(*window, source, 2));

    window->cboRange->setCurrentIndex(1);  // "Last 24h"
    QCOMPARE(window->dtFrom->dateTime(), berlin(2024, 3, 30, 12, 0));
    QCOMPARE(window->dtFrom->text(), QStringLiteral("2024-03-30 12:00"));
    QCOMPARE(window->dtTo->text(), QStringLiteral("2024-03-31 12:00"));
    QVERIFY(testing::settle(*window, source, 3));
    // The search takes the clock readings as they are, without zone arithmetic.
    const SearchRequest request = source.requests().back();
    QCOMPARE(*request.frm, naive_datetime(QDate(2024, 3, 30), QTime(12, 0, 15, 500)));
    QCOMPARE(*request.to, naive_datetime(QDate(2024, 3, 31), QTime(12, 0, 15, 500)));
}

void RangePresetsDstTest::windowRangeInTheRepeatedHour() {
    // Started, reset and set to "Last 1h" during the second pass of 02:00-03:00: every time the
    // range starts at 01:30 and the search runs instead of refusing an empty range.
    testing::ScriptedSource source;
    testing::WindowFactory factory;
    factory.source = source.function();
    testing::ManualClock clock(second_pass());
    factory.now = clock.function();
    auto window = factory.make();
    const auto range_is_clock_hour = [&] {
        return window->dtFrom->text() == QStringLiteral("2024-10-27 01:30") &&
               window->dtTo->text() == QStringLiteral("2024-10-27 02:30");
    };
    QVERIFY(range_is_clock_hour());
    QVERIFY(testing::settle(*window, source, 2));
    const SearchRequest request = source.requests().back();
    QCOMPARE(*request.frm, naive_datetime(QDate(2024, 10, 27), QTime(1, 30, 15, 500)));
    QCOMPARE(*request.to, naive_datetime(QDate(2024, 10, 27), QTime(2, 30, 15, 500)));
    QVERIFY(window->status_label->text() != QStringLiteral("Invalid range."));

    window->cboRange->setCurrentIndex(1);
    window->reset_view();
    QVERIFY(range_is_clock_hour());
    QVERIFY(testing::settle(*window, source, 3));

    window->cboRange->setCurrentIndex(4);  // "Custom"
    window->dtFrom->setDateTime(berlin(2024, 10, 20, 0, 0));
    window->cboRange->setCurrentIndex(0);  // "Last 1h"
    QVERIFY(range_is_clock_hour());
    QVERIFY(testing::settle(*window, source, 4));
    QCOMPARE(*source.requests().back().frm,
             naive_datetime(QDate(2024, 10, 27), QTime(1, 30, 15, 500)));
}

int main(int argc, char** argv) {
    ravelstone::test_support::use_time_zone("Europe/Berlin");
    QApplication app(argc, argv);
    RangePresetsDstTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_range_presets_dst.moc"
