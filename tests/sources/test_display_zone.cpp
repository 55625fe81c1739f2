// The clock the readers read times on when it is not the machine's: the zone names taken, and
// both readers, the newest-first merge and the range presets on a named zone with daylight-saving
// changes (Europe/Berlin) and on UTC while the machine itself runs in New York, whose changes
// fall on other days. The same rules hold on the chosen clock as on the local one
// (test_local_time).
#include <QtTest>

#include <QTemporaryDir>

#include <atomic>

#include "platform/offline/offline_store.h"
#include "search/range_presets.h"
#include "search/search_request.h"
#include "search/search_stream.h"
#include "sources/channel_reader.h"
#include "sources/classic_reader.h"
#include "sources/display_zone.h"
#include "sources/wall_clock.h"
#include "support/clock_change_store.h"
#include "support/fake_platform.h"
#include "support/time_zone.h"

using ravelstone::EventRow;
using ravelstone::EventRows;
using ravelstone::naive_datetime;
using ravelstone::sources::DisplayZone;
using ravelstone::test_support::classic_record;
using ravelstone::test_support::FakeClassicLog;
using ravelstone::test_support::FakePlatform;
namespace sources = ravelstone::sources;

Q_DECLARE_METATYPE(ravelstone::sources::DisplayZone)

namespace {

QDateTime wall(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return naive_datetime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

qint64 utc_seconds(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

DisplayZone zone(const char* name) {
    return DisplayZone::from_text(QString::fromLatin1(name)).value();
}

QStringList keys(const EventRows& rows) {
    QStringList out;
    for (const EventRow& row : rows) {
        out << row.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + row.Message;
    }
    return out;
}

}  // namespace

class DisplayZoneTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void zoneNames_data();
    void zoneNames();
    void offsetsAndReadings();
    void classicRowTimeAndInstant_data();
    void classicRowTimeAndInstant();
    void queryBoundsOnTheChosenClock_data();
    void queryBoundsOnTheChosenClock();
    void readersAgreeOnTheChosenClock_data();
    void readersAgreeOnTheChosenClock();
    void mergeOrdersByTheChosenClock();
    void presetsGoBackOnTheChosenClock_data();
    void presetsGoBackOnTheChosenClock();
    void readingBoundsOfARange_data();
    void readingBoundsOfARange();
};

void DisplayZoneTest::initTestCase() {
    const auto offset = [](int month) {
        return QDateTime(QDate(2024, month, 15), QTime(12, 0), Qt::LocalTime).offsetFromUtc();
    };
    if (offset(1) != -5 * 3600 || offset(7) != -4 * 3600) {
#ifdef _WIN32
        QSKIP("The C runtime here does not know the zone America/New_York");
#else
        QFAIL("The zone America/New_York is not available (tzdata missing?)");
#endif
    }
    QVERIFY2(DisplayZone::from_text(QStringLiteral("Europe/Berlin")),
             "the zone Europe/Berlin is not available");
}

void DisplayZoneTest::zoneNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read_as");  // empty: refused
    QTest::newRow("local") << "local"
                           << "local";
    QTest::newRow("local, any case, blanks") << " Local "
                                             << "local";
    QTest::newRow("UTC") << "UTC"
                         << "UTC";
    QTest::newRow("utc") << "utc"
                         << "UTC";
    QTest::newRow("zone name") << "Europe/Berlin"
                               << "Europe/Berlin";
    QTest::newRow("zone name with blanks") << "\tAmerica/New_York "
                                           << "America/New_York";
    QTest::newRow("fixed offset") << "UTC+05:30"
                                  << "UTC+05:30";
    QTest::newRow("unknown zone") << "Mars/Olympus_Mons"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks") << "   "
                            << "";
    // Zone names are looked up as files: nothing that could name another file is tried.
    QTest::newRow("climbs out") << "../../../../etc/passwd"
                                << "";
    QTest::newRow("climbs out below a zone") << "Europe/../../../etc/passwd"
                                             << "";
    QTest::newRow("absolute path") << "/usr/share/zoneinfo/Europe/Berlin"
                                   << "";
    QTest::newRow("dot component") << "Europe/./Berlin"
                                   << "";
    QTest::newRow("empty component") << "Europe//Berlin"
                                     << "";
    QTest::newRow("trailing slash") << "Europe/"
                                    << "";
    QTest::newRow("rule text") << "CET-1CEST,M3.5.0,M10.5.0/3"
                               << "";
    QTest::newRow("control character") << QStringLiteral("Europe/Ber\u0001lin") << "";
    QTest::newRow("very long") << QString(4096, u'A') << "";
}

void DisplayZoneTest::zoneNames() {
    QFETCH(QString, text);
    QFETCH(QString, read_as);
    const std::optional<DisplayZone> read = DisplayZone::from_text(text);
    QCOMPARE(read.has_value(), !read_as.isEmpty());
    if (read) {
        QCOMPARE(read->text(), read_as);
        QCOMPARE(read->is_local(), read_as == u"local");
        // What text() writes reads back as the same zone.
        QVERIFY(DisplayZone::from_text(read->text()) == *read);
    }
}

void DisplayZoneTest::offsetsAndReadings() {
    const qint64 winter = utc_seconds(2024, 1, 15, 12, 0);
    const qint64 summer = utc_seconds(2024, 7, 15, 12, 0);
    QCOMPARE(DisplayZone().offset_at(winter), -5 * 3600);
    QCOMPARE(DisplayZone().offset_at(summer), -4 * 3600);
    QCOMPARE(DisplayZone::utc().offset_at(summer), 0);
    QCOMPARE(zone("Europe/Berlin").offset_at(winter), 3600);
    QCOMPARE(zone("Europe/Berlin").offset_at(summer), 7200);

    const QDateTime instant(QDate(2024, 10, 27), QTime(0, 30, 15, 250), Qt::UTC);
    // The local clock keeps its own kind of value; any other clock a zone-less reading.
    const QDateTime local = DisplayZone().reading(instant);
    QCOMPARE(local.timeSpec(), Qt::LocalTime);
    QCOMPARE(local, instant);
    const QDateTime berlin = zone("Europe/Berlin").reading(instant);
    QCOMPARE(berlin, wall(2024, 10, 27, 2, 30, 15, 250));
    QCOMPARE(berlin.timeSpec(), Qt::UTC);
    QCOMPARE(DisplayZone::utc().reading(instant), wall(2024, 10, 27, 0, 30, 15, 250));
}

void DisplayZoneTest::classicRowTimeAndInstant_data() {
    QTest::addColumn<DisplayZone>("clock");
    QTest::addColumn<qint64>("time_generated");
    QTest::addColumn<QDateTime>("time");
    const qint64 first_pass = utc_seconds(2024, 10, 27, 0, 30);
    const qint64 second_pass = utc_seconds(2024, 10, 27, 1, 30);
    QTest::newRow("local") << DisplayZone() << first_pass << wall(2024, 10, 26, 20, 30);
    QTest::newRow("UTC") << DisplayZone::utc() << first_pass << wall(2024, 10, 27, 0, 30);
    QTest::newRow("Berlin, first pass")
        << zone("Europe/Berlin") << first_pass << wall(2024, 10, 27, 2, 30);
    QTest::newRow("Berlin, second pass")
        << zone("Europe/Berlin") << second_pass << wall(2024, 10, 27, 2, 30);
    QTest::newRow("Berlin, after the jump")
        << zone("Europe/Berlin") << utc_seconds(2024, 3, 31, 1, 0) << wall(2024, 3, 31, 3, 0);
}

void DisplayZoneTest::classicRowTimeAndInstant() {
    QFETCH(DisplayZone, clock);
    QFETCH(qint64, time_generated);
    QFETCH(QDateTime, time);
    FakeClassicLog log;
    log.batches = {{classic_record(time_generated, 1)}};
    FakePlatform platform;
    platform.set_classic_log("System", log);
    const std::atomic_bool cancelled{false};
    const EventRows rows = sources::fetch_events(
        platform, wall(2020, 1, 1, 0, 0), wall(2030, 1, 1, 0, 0), QStringLiteral("System"),
        std::nullopt, 10, {}, std::nullopt, cancelled, {}, clock);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.front().Time, time);
    QCOMPARE(rows.front().Instant, QDateTime::fromSecsSinceEpoch(time_generated, Qt::UTC));
}

void DisplayZoneTest::queryBoundsOnTheChosenClock_data() {
    QTest::addColumn<DisplayZone>("clock");
    QTest::addColumn<QDateTime>("bound");
    QTest::addColumn<QString>("from_utc");
    QTest::addColumn<QString>("to_utc");
    const DisplayZone berlin = zone("Europe/Berlin");
    QTest::newRow("local") << DisplayZone() << wall(2024, 7, 1, 12, 0) << "2024-07-01T16:00:00"
                           << "2024-07-01T16:00:00";
    QTest::newRow("UTC") << DisplayZone::utc() << wall(2024, 10, 27, 2, 30, 0, 500)
                         << "2024-10-27T02:30:00"
                         << "2024-10-27T02:30:00";
    QTest::newRow("Berlin, summer") << berlin << wall(2024, 7, 1, 12, 0) << "2024-07-01T10:00:00"
                                    << "2024-07-01T10:00:00";
    QTest::newRow("Berlin, skipped hour")
        << berlin << wall(2024, 3, 31, 2, 30) << "2024-03-31T01:00:00"
        << "2024-03-31T01:00:00";
    // From takes the first pass of a time shown twice, To the second.
    QTest::newRow("Berlin, repeated hour")
        << berlin << wall(2024, 10, 27, 2, 30) << "2024-10-27T00:30:00"
        << "2024-10-27T01:30:00";
}

void DisplayZoneTest::queryBoundsOnTheChosenClock() {
    QFETCH(DisplayZone, clock);
    QFETCH(QDateTime, bound);
    QFETCH(QString, from_utc);
    QFETCH(QString, to_utc);
    QCOMPARE(sources::channel_query_text(bound, bound, std::nullopt, {}, clock),
             QStringLiteral("*[System[TimeCreated[@SystemTime>='%1'] and "
                            "TimeCreated[@SystemTime<='%2']]]")
                 .arg(from_utc, to_utc));
}

void DisplayZoneTest::readersAgreeOnTheChosenClock_data() {
    QTest::addColumn<DisplayZone>("clock");
    QTest::addColumn<QDateTime>("frm");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QStringList>("taken");  // time on the clock and pass, newest first
    const DisplayZone berlin = zone("Europe/Berlin");
    const auto autumn = [](const char* time, const char* pass) {
        return QStringLiteral("2024-10-27 %1 %2").arg(QLatin1String(time), QLatin1String(pass));
    };
    const QStringList after_repeat{autumn("03:20:00", "-"), autumn("03:10:00", "-"),
                                   autumn("03:00:00", "-")};
    const QStringList first_pass_from_0240{autumn("02:56:00", "a"), autumn("02:52:00", "a"),
                                           autumn("02:48:00", "a"), autumn("02:44:00", "a"),
                                           autumn("02:40:00", "a")};
    QStringList second_pass_from_0230;
    for (int i = ravelstone::test::kSecondPassEvents - 1; i * 10 >= 30 * 60; --i) {
        second_pass_from_0230 << QStringLiteral("2024-10-27 02:%1:%2 b")
                                     .arg(i * 10 / 60, 2, 10, QLatin1Char('0'))
                                     .arg(i * 10 % 60, 2, 10, QLatin1Char('0'));
    }
    // As on a local clock in Berlin: the repeated hour's passes both lie in the range.
    QTest::newRow("Berlin, from in the repeated hour")
        << berlin << wall(2024, 10, 27, 2, 40) << wall(2024, 10, 27, 3, 30)
        << after_repeat + first_pass_from_0240;
    QTest::newRow("Berlin, last hour after the repeated hour")
        << berlin << wall(2024, 10, 27, 2, 30) << wall(2024, 10, 27, 3, 30)
        << after_repeat + second_pass_from_0230 + first_pass_from_0240;
    QTest::newRow("Berlin, both ends in the skipped hour")
        << berlin << wall(2024, 3, 31, 2, 10) << wall(2024, 3, 31, 2, 50) << QStringList();
    QTest::newRow("Berlin, from in the skipped hour")
        << berlin << wall(2024, 3, 31, 2, 10) << wall(2024, 3, 31, 3, 30)
        << QStringList({"2024-03-31 03:20:00 -", "2024-03-31 03:00:00 -"});
    // On UTC the same events are an ordinary hour: the first pass ends before 01:00.
    QTest::newRow("UTC, the hour before the change")
        << DisplayZone::utc() << wall(2024, 10, 27, 0, 44) << wall(2024, 10, 27, 1, 0)
        << QStringList({"2024-10-27 01:00:00 b", autumn("00:56:00", "a"), autumn("00:52:00", "a"),
                        autumn("00:48:00", "a"), autumn("00:44:00", "a")});
    // And on the local clock of New York they are the evening before.
    QTest::newRow("local, the evening before")
        << DisplayZone() << wall(2024, 10, 26, 20, 50) << wall(2024, 10, 26, 21, 0)
        << QStringList({"2024-10-26 21:00:00 b", "2024-10-26 20:56:00 a", "2024-10-26 20:52:00 a"});
}

// The classic reader and the channel reader on one store give exactly the rows whose time on
// the chosen clock lies in the range.
void DisplayZoneTest::readersAgreeOnTheChosenClock() {
    QFETCH(DisplayZone, clock);
    QFETCH(QDateTime, frm);
    QFETCH(QDateTime, to);
    QFETCH(QStringList, taken);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(ravelstone::test::write_clock_change_store(dir.path()));
    ravelstone::platform::OfflineLogStore store(dir.path().toStdString());
    const std::atomic_bool cancelled{false};
    QCOMPARE(keys(sources::fetch_events(store, frm, to, QStringLiteral("System"), std::nullopt,
                                        1000, {}, std::nullopt, cancelled, {}, clock)),
             taken);
    QCOMPARE(
        keys(sources::fetch_events_modern(store, frm, to, QStringLiteral("System"), std::nullopt,
                                          1000, {}, std::nullopt, {}, nullptr, clock)),
        taken);
}

// The merge holds rows back by the clock the rows are read on: a row of the repeated hour comes
// out only once no later reading of that clock can follow.
void DisplayZoneTest::mergeOrdersByTheChosenClock() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(ravelstone::test::write_clock_change_store(dir.path()));
    ravelstone::platform::OfflineLogStore store(dir.path().toStdString());
    ravelstone::SearchRequest request;
    request.frm = wall(2024, 10, 27, 1, 0);
    request.to = wall(2024, 10, 27, 4, 0);
    request.max_rows = 1000;
    request.zone = zone("Europe/Berlin");
    const std::atomic_bool cancelled{false};
    const auto streamed = [&](const QString& channel, const QStringList& channels) {
        ravelstone::SearchRequest r = request;
        r.channel = channel;
        r.channels = channels;
        EventRows rows;
        ravelstone::stream_search(r, &store, cancelled, [&rows](EventRow&& row) {
            rows.append(std::move(row));
            return true;
        });
        return keys(rows);
    };
    // The classic logs' merge and a timeline of channels both give the stable sort by the
    // Berlin clock of what one reader gives.
    EventRows sorted =
        sources::fetch_events(store, request.frm, request.to, QStringLiteral("System"),
                              std::nullopt, 1000, {}, std::nullopt, cancelled, {}, request.zone);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const EventRow& a, const EventRow& b) { return a.Time > b.Time; });
    QCOMPARE(sorted.size(), 3 + 6 + ravelstone::test::kSecondPassEvents);
    QCOMPARE(streamed(QStringLiteral("All"), {}), keys(sorted));
    QCOMPARE(streamed(QString(), {QStringLiteral("System"), QStringLiteral("Application")}),
             keys(sorted));
}

void DisplayZoneTest::presetsGoBackOnTheChosenClock_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QDateTime>("instant");  // now, in UTC
    QTest::addColumn<QDateTime>("from");     // the reading of the chosen clock
    QTest::addColumn<QDateTime>("to");
    const auto at = [](int mo, int d, int h, int mi) {
        return QDateTime(QDate(2024, mo, d), QTime(h, mi, 15, 500), Qt::UTC);
    };
    // 01:45 UTC is 02:45 on the second pass in Berlin: an hour back on that clock is 01:45,
    // two hours ago, never the empty range of the first pass of 01:45.
    QTest::newRow("last hour, second pass")
        << "Last 1h" << at(10, 27, 1, 45) << wall(2024, 10, 27, 1, 45, 15, 500)
        << wall(2024, 10, 27, 2, 45, 15, 500);
    // A day back into the skipped hour goes back by it.
    QTest::newRow("day into the skipped hour")
        << "Last 24h" << at(4, 1, 0, 30) << wall(2024, 3, 31, 1, 30, 15, 500)
        << wall(2024, 4, 1, 2, 30, 15, 500);
    QTest::newRow("day across the autumn change")
        << "Last 24h" << at(10, 27, 11, 0) << wall(2024, 10, 26, 12, 0, 15, 500)
        << wall(2024, 10, 27, 12, 0, 15, 500);
}

void DisplayZoneTest::presetsGoBackOnTheChosenClock() {
    QFETCH(QString, preset);
    QFETCH(QDateTime, instant);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    const DisplayZone berlin = zone("Europe/Berlin");
    const QDateTime now = berlin.reading(instant);
    QCOMPARE(now, to);
    const std::optional<QDateTime> start = ravelstone::preset_start(preset, now, berlin);
    QVERIFY(start.has_value());
    QCOMPARE(*start, from);
    QCOMPARE(start->timeSpec(), Qt::UTC);  // a reading of that clock, zone-less
}

void DisplayZoneTest::readingBoundsOfARange_data() {
    QTest::addColumn<DisplayZone>("clock");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QDateTime>("earliest");  // the instants whose readings bound the range's
    QTest::addColumn<QDateTime>("latest");
    const auto at = [](int mo, int d, int h, int mi, int s = 0, int ms = 0) {
        return QDateTime(QDate(2024, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    const DisplayZone berlin = zone("Europe/Berlin");
    QTest::newRow("no change") << berlin << at(7, 1, 9, 15, 30, 250) << at(7, 1, 10, 15, 30, 250)
                               << at(7, 1, 9, 15, 30, 250) << at(7, 1, 10, 15, 30, 250);
    // Set forward, readings only ever rise: the ends.
    QTest::newRow("spring forward")
        << berlin << at(3, 31, 0, 30) << at(3, 31, 1, 30) << at(3, 31, 0, 30) << at(3, 31, 1, 30);
    // 02:45 summer time to 02:45 winter time: 02:00 winter time right after the change is the
    // earliest reading, 02:59:59 summer time right before it the latest.
    QTest::newRow("across the set-back") << berlin << at(10, 27, 0, 45, 30) << at(10, 27, 1, 45, 30)
                                         << at(10, 27, 1, 0) << at(10, 27, 0, 59, 59, 999);
    // Ending past the repeated hour, the end's own reading is the latest.
    QTest::newRow("ending after the repeated hour")
        << berlin << at(10, 27, 0, 30) << at(10, 27, 2, 30) << at(10, 27, 1, 0)
        << at(10, 27, 2, 30);
    // Starting before it, the start's own reading is the earliest.
    QTest::newRow("starting before the repeated hour")
        << berlin << at(10, 26, 23, 30) << at(10, 27, 1, 30) << at(10, 26, 23, 30)
        << at(10, 27, 0, 59, 59, 999);
    // A month across the change: the ends.
    QTest::newRow("a month across") << berlin << at(10, 11, 12, 0) << at(11, 10, 12, 0)
                                    << at(10, 11, 12, 0) << at(11, 10, 12, 0);
    QTest::newRow("UTC") << DisplayZone::utc() << at(10, 27, 0, 45) << at(10, 27, 1, 45)
                         << at(10, 27, 0, 45) << at(10, 27, 1, 45);
}

void DisplayZoneTest::readingBoundsOfARange() {
    QFETCH(DisplayZone, clock);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QDateTime, earliest);
    QFETCH(QDateTime, latest);
    const sources::ReadingBounds bounds = sources::reading_bounds(from, to, clock);
    QCOMPARE(bounds.earliest, earliest);
    QCOMPARE(bounds.latest, latest);
    // Every instant of the range, a minute apart, reads within the bounds' readings.
    for (QDateTime t = from; t <= to; t = t.addSecs(60)) {
        QVERIFY(clock.reading(t) >= clock.reading(bounds.earliest));
        QVERIFY(clock.reading(t) <= clock.reading(bounds.latest));
    }
}

int main(int argc, char** argv) {
    ravelstone::test_support::use_time_zone("America/New_York");
    QCoreApplication app(argc, argv);
    DisplayZoneTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_display_zone.moc"
