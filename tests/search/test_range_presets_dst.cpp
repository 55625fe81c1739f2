// The range presets across daylight-saving changes, on a clock in Europe/Berlin (the zone is
// fixed before the toolkit starts).
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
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

}  // namespace

class RangePresetsDstTest final : public QObject {
    Q_OBJECT
private slots:
    void zoneIsBerlin();
    void dayPresetsKeepTheClockTime_data();
    void dayPresetsKeepTheClockTime();
    void lastHourIsAnElapsedHour_data();
    void lastHourIsAnElapsedHour();
    void windowAppliesThePresetLocally();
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

void RangePresetsDstTest::lastHourIsAnElapsedHour_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QTime>("from_clock");
    QTest::newRow("after spring forward") << berlin(2024, 3, 31, 3, 30) << QTime(1, 30, 15, 500);
    QTest::newRow("ordinary") << berlin(2024, 7, 15, 12, 0) << QTime(11, 0, 15, 500);
}

void RangePresetsDstTest::lastHourIsAnElapsedHour() {
    QFETCH(QDateTime, now);
    QFETCH(QTime, from_clock);
    const auto from = preset_start(QStringLiteral("Last 1h"), now);
    QCOMPARE(from->secsTo(now), qint64(3600));
    QCOMPARE(from->time(), from_clock);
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

int main(int argc, char** argv) {
    ravelstone::test_support::use_time_zone("Europe/Berlin");
    QApplication app(argc, argv);
    RangePresetsDstTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_range_presets_dst.moc"
