/*
 * Checks how UTC event times become local clock readings, and how local range bounds become UTC
 * query text, around the two nights on which the clocks change. Most cases run a table of instants
 * and expected readings through the classic reader, the channel reader or both, on scripted fakes
 * or on a small store written to a temporary folder. Ranges are judged by what the local clock
 * shows, so a repeated hour counts twice and a skipped one holds nothing. The zone is process-wide
 * state that main sets before anything converts a time, and initTestCase confirms it.
 */
#include <QtTest>

#include <QTemporaryDir>

#include <atomic>
#include <ctime>

#include "platform/offline/offline_store.h"
#include "sources/channel_reader.h"
#include "sources/classic_reader.h"
#include "support/clock_change_store.h"
#include "support/event_xml.h"
#include "support/fake_platform.h"
#include "support/time_zone.h"

using ravelstone::EventRow;
using ravelstone::EventRows;
using ravelstone::naive_datetime;
using ravelstone::test_support::classic_record;
using ravelstone::test_support::FakeChannel;
using ravelstone::test_support::FakeClassicLog;
using ravelstone::test_support::FakePlatform;
namespace sources = ravelstone::sources;

// This executable runs in Central European time (see main): UTC+1 in winter, UTC+2 in summer;
// in 2024 the clocks went from 02:00 to 03:00 on 31 March and from 03:00 back to 02:00 on
// 27 October.

namespace {

// A zone-less value holding a clock reading. Because no zone is attached, it can also name 02:30
// on 31 March 2024, which never showed on the clock here, and it does not say which pass of a
// repeated hour is meant.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return naive_datetime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Built in UTC directly, so the inputs do not depend on the process zone or on the conversions
// under test.
qint64 utc_seconds(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

// The two-argument arg() fills both places in one pass, so text from one value is not taken for
// the other's marker. Nothing is escaped: a message with < or & would break the XML.
std::string event_at(const QString& system_time, const QString& message) {
    return QStringLiteral(
               "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
               "<Provider Name='P'/><EventID>1</EventID><Level>4</Level>"
               "<TimeCreated SystemTime='%1'/></System><RenderingInfo><Message>%2</Message>"
               "</RenderingInfo></Event>")
        .arg(system_time, message)
        .toStdString();
}

}  // namespace

class LocalTimeTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void classicTimeIsTheLocalWallClock_data();
    void classicTimeIsTheLocalWallClock();
    void classicRangeIsComparedOnTheLocalWallClock();
    void queryBoundsAreWrittenInUtc_data();
    void queryBoundsAreWrittenInUtc();
    void channelRangeAroundDaylightSavingChanges_data();
    void channelRangeAroundDaylightSavingChanges();
    void queryTextAcrossADaylightSavingChange();
    void channelRowTimeIsTheLocalWallClock_data();
    void channelRowTimeIsTheLocalWallClock();
    void readersAgreeAroundClockChanges_data();
    void readersAgreeAroundClockChanges();
};

void LocalTimeTest::initTestCase() {
    const auto offset = [](int month) {
        return QDateTime(QDate(2024, month, 15), QTime(12, 0), Qt::LocalTime).offsetFromUtc();
    };
    // Both halves of the year are needed. A fallback to UTC fails in January with 0 instead of
    // 3600, while a fixed UTC+1 zone passes January and fails only in July. Skipping or failing
    // here keeps the other tests from running in the wrong zone.
    if (offset(1) != 3600 || offset(7) != 7200) {
#ifdef _WIN32
        QSKIP("The C runtime here does not know the zone Europe/Berlin");
#else
        QFAIL("The zone Europe/Berlin is not available (tzdata missing?)");
#endif
    }
}

void LocalTimeTest::classicTimeIsTheLocalWallClock_data() {
    QTest::addColumn<qint64>("time_generated");
    QTest::addColumn<QDateTime>("time");
    // UTC+1 in January: 11:00 UTC shows as 12:00. The July row adds two hours to 10:00 and shows
    // the same reading.
    QTest::newRow("winter") << utc_seconds(2024, 1, 15, 11, 0) << local(2024, 1, 15, 12, 0);
    QTest::newRow("summer") << utc_seconds(2024, 7, 1, 10, 0) << local(2024, 7, 1, 12, 0);
    // 00:59:59 UTC plus one hour is 01:59:59. One second later the offset is two hours, so the
    // next row reads 03:00:00 and not 02:00:00.
    QTest::newRow("last second before the jump")
        << utc_seconds(2024, 3, 31, 0, 59, 59) << local(2024, 3, 31, 1, 59, 59);
    QTest::newRow("first second after the jump")
        << utc_seconds(2024, 3, 31, 1, 0) << local(2024, 3, 31, 3, 0);
    // Two instants an hour apart give one reading: 00:30 UTC plus two hours and 01:30 UTC plus one
    // hour are both 02:30. The row's Time alone cannot tell the passes apart.
    QTest::newRow("repeated hour, first pass")
        << utc_seconds(2024, 10, 27, 0, 30) << local(2024, 10, 27, 2, 30);
    QTest::newRow("repeated hour, second pass")
        << utc_seconds(2024, 10, 27, 1, 30) << local(2024, 10, 27, 2, 30);
    // The added hour has to carry through day, month and year: 23:30 on 31 December becomes 00:30
    // on 1 January 2025.
    QTest::newRow("new year") << utc_seconds(2024, 12, 31, 23, 30) << local(2025, 1, 1, 0, 30);
}

void LocalTimeTest::classicTimeIsTheLocalWallClock() {
    QFETCH(qint64, time_generated);
    QFETCH(QDateTime, time);
    FakeClassicLog log;
    log.batches = {{classic_record(time_generated, 1)}};
    FakePlatform platform;
    platform.set_classic_log("System", log);
    const std::atomic_bool cancelled{false};
    // The ten-year range holds every instant in the table, so range filtering cannot hide a wrong
    // conversion.
    const EventRows rows = sources::fetch_events(platform, local(2020, 1, 1, 0, 0),
                                                 local(2030, 1, 1, 0, 0), QStringLiteral("System"),
                                                 std::nullopt, 10, {}, std::nullopt, cancelled);
    // front() on an empty list is undefined, so the size is checked first.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.front().Time, time);
}

void LocalTimeTest::classicRangeIsComparedOnTheLocalWallClock() {
    // Newest first; local wall clock in the comments. The hour 02:00-03:00 passes twice.
    FakeClassicLog log;
    // The instants fall steadily, but the clock reads 03:10, 02:50, 02:10, then 02:50 again. The
    // reader has to keep the order of the records: sorting by clock reading would put both 02:50
    // rows ahead of both 02:10 rows.
    log.batches = {{classic_record(utc_seconds(2024, 10, 27, 2, 10), 1, 4, "S", {"03:10"}),
                    classic_record(utc_seconds(2024, 10, 27, 1, 50), 1, 4, "S", {"02:50 b"}),
                    classic_record(utc_seconds(2024, 10, 27, 1, 10), 1, 4, "S", {"02:10 b"}),
                    classic_record(utc_seconds(2024, 10, 27, 0, 50), 1, 4, "S", {"02:50 a"}),
                    classic_record(utc_seconds(2024, 10, 27, 0, 10), 1, 4, "S", {"02:10 a"}),
                    classic_record(utc_seconds(2024, 10, 26, 23, 50), 1, 4, "S", {"01:50"})}};
    FakePlatform platform;
    platform.set_classic_log("System", log);
    const std::atomic_bool cancelled{false};
    const EventRows rows = sources::fetch_events(
        platform, local(2024, 10, 27, 2, 0), local(2024, 10, 27, 2, 59, 59, 999),
        QStringLiteral("System"), std::nullopt, 10, {}, std::nullopt, cancelled);
    QStringList taken;
    for (const EventRow& row : rows) {
        taken << row.Message;
    }
    // 03:10 lies after To and 01:50 before From. Both passes of the hour between them are kept,
    // four rows in all.
    QCOMPARE(taken, QStringList({"02:50 b", "02:10 b", "02:50 a", "02:10 a"}));
}

void LocalTimeTest::queryBoundsAreWrittenInUtc_data() {
    // The same local value as From and as To: From stands for its earliest instant, To for its
    // latest, so that a range never leaves out an event the local clock places inside it.
    QTest::addColumn<QDateTime>("bound");
    QTest::addColumn<QString>("from_utc");
    QTest::addColumn<QString>("to_utc");
    // 12:00:00.750 at UTC+1 is 11:00:00.750, and the query text carries whole seconds, so the
    // fraction is cut at both ends.
    QTest::newRow("winter, fraction dropped")
        << local(2024, 1, 15, 12, 0, 0, 750) << "2024-01-15T11:00:00"
        << "2024-01-15T11:00:00";
    QTest::newRow("summer") << local(2024, 7, 1, 12, 0) << "2024-07-01T10:00:00"
                            << "2024-07-01T10:00:00";
    // Two hours back from 01:30 crosses midnight, and here the month as well.
    QTest::newRow("previous day in UTC") << local(2024, 7, 1, 1, 30) << "2024-06-30T23:30:00"
                                         << "2024-06-30T23:30:00";
    QTest::newRow("before the jump") << local(2024, 3, 31, 1, 59, 59) << "2024-03-31T00:59:59"
                                     << "2024-03-31T00:59:59";
    // 02:00-03:00 does not exist that night: every time in it is the instant of the change.
    QTest::newRow("start of the skipped hour") << local(2024, 3, 31, 2, 0) << "2024-03-31T01:00:00"
                                               << "2024-03-31T01:00:00";
    // Taking off either offset would give 00:30 or 01:30 UTC. A time that does not exist has to
    // become the moment of the change instead, and the half second goes with it.
    QTest::newRow("skipped hour") << local(2024, 3, 31, 2, 30, 0, 500) << "2024-03-31T01:00:00"
                                  << "2024-03-31T01:00:00";
    QTest::newRow("end of the skipped hour")
        << local(2024, 3, 31, 2, 59, 59) << "2024-03-31T01:00:00"
        << "2024-03-31T01:00:00";
    QTest::newRow("after the jump") << local(2024, 3, 31, 3, 0) << "2024-03-31T01:00:00"
                                    << "2024-03-31T01:00:00";
    // 02:00-03:00 happens twice that night: summer time first, then winter time.
    QTest::newRow("start of the repeated hour")
        << local(2024, 10, 27, 2, 0) << "2024-10-27T00:00:00"
        << "2024-10-27T01:00:00";
    // From takes the first pass, 02:30 less two hours, and To the second, 02:30 less one hour. The
    // two texts differ only for bounds inside this hour.
    QTest::newRow("repeated hour") << local(2024, 10, 27, 2, 30) << "2024-10-27T00:30:00"
                                   << "2024-10-27T01:30:00";
    // The clock is turned back as it reaches 03:00, so 03:00 shows once, in winter time, and both
    // ends give the same instant.
    QTest::newRow("after the repeat") << local(2024, 10, 27, 3, 0) << "2024-10-27T02:00:00"
                                      << "2024-10-27T02:00:00";
    // The answer must not depend on what was converted before.
    QTest::newRow("repeated hour again") << local(2024, 10, 27, 2, 30) << "2024-10-27T00:30:00"
                                         << "2024-10-27T01:30:00";
    QTest::newRow("repeated hour, last second")
        << local(2024, 10, 27, 2, 59, 59) << "2024-10-27T00:59:59"
        << "2024-10-27T01:59:59";
}

void LocalTimeTest::queryBoundsAreWrittenInUtc() {
    QFETCH(QDateTime, bound);
    QFETCH(QString, from_utc);
    QFETCH(QString, to_utc);
    // Using one value for both ends shows the two roundings side by side. With no event ID, the
    // text must hold no EventID clause.
    QCOMPARE(sources::channel_query_text(bound, bound, std::nullopt),
             QStringLiteral("*[System[TimeCreated[@SystemTime>='%1'] and "
                            "TimeCreated[@SystemTime<='%2']]]")
                 .arg(from_utc, to_utc));
}

void LocalTimeTest::channelRangeAroundDaylightSavingChanges_data() {
    QTest::addColumn<QDateTime>("frm");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QStringList>("taken");  // newest first
    QTest::newRow("the repeated hour")
        << local(2024, 10, 27, 2, 0) << local(2024, 10, 27, 2, 59, 59)
        << QStringList({"02:50 b", "02:10 b", "02:50 a", "02:10 a"});
    // To stands for its latest instant, 01:30 UTC, which lets in "02:10 b" at 01:10 UTC. "02:50 a"
    // at 00:50 UTC also lies before that instant, yet its reading is past 02:30 and it must be
    // left out: the instants alone do not decide.
    QTest::newRow("to inside the repeated hour")
        << local(2024, 10, 27, 1, 0) << local(2024, 10, 27, 2, 30)
        << QStringList({"02:10 b", "02:10 a", "01:50"});
    // The mirror case: From stands for 00:30 UTC, and "02:10 b" comes later than that but reads
    // earlier than 02:30, so it is not taken.
    QTest::newRow("from inside the repeated hour")
        << local(2024, 10, 27, 2, 30) << local(2024, 10, 27, 4, 0)
        << QStringList({"03:10", "02:50 b", "02:50 a"});
    // From becomes the change itself, 01:00:00 UTC, so the event thirty seconds later, showing
    // 03:00:30, is the oldest one taken.
    QTest::newRow("from inside the skipped hour")
        << local(2024, 3, 31, 2, 30) << local(2024, 3, 31, 4, 0)
        << QStringList({"03:40", "03:20", "03:00:30"});
    // To becomes the same instant, so 01:59:59 is the last reading inside the range and 03:00:30
    // stays out.
    QTest::newRow("to inside the skipped hour")
        << local(2024, 3, 31, 1, 0) << local(2024, 3, 31, 2, 30)
        << QStringList({"01:59:59", "01:30"});
}

void LocalTimeTest::channelRangeAroundDaylightSavingChanges() {
    QFETCH(QDateTime, frm);
    QFETCH(QDateTime, to);
    QFETCH(QStringList, taken);
    // Local wall clock in the messages; "a" and "b" are the two passes of the repeated hour.
    const std::pair<const char*, const char*> events[] = {
        {"2024-03-31T00:30:00.0000000Z", "01:30"},    {"2024-03-31T00:59:59.0000000Z", "01:59:59"},
        {"2024-03-31T01:00:30.0000000Z", "03:00:30"}, {"2024-03-31T01:20:00.0000000Z", "03:20"},
        {"2024-03-31T01:40:00.0000000Z", "03:40"},    {"2024-10-26T23:50:00.0000000Z", "01:50"},
        {"2024-10-27T00:10:00.0000000Z", "02:10 a"},  {"2024-10-27T00:50:00.0000000Z", "02:50 a"},
        {"2024-10-27T01:10:00.0000000Z", "02:10 b"},  {"2024-10-27T01:50:00.0000000Z", "02:50 b"},
        {"2024-10-27T02:10:00.0000000Z", "03:10"}};
    std::vector<ravelstone::test::EventXml> xml;
    std::uint64_t record = 1;
    for (const auto& [time, message] : events) {
        // Record numbers rise with time because the table lists its events oldest first. Both
        // nights share one log, and each row's range picks out one of them.
        xml.push_back(ravelstone::test::EventXml()
                          .channel("Application")
                          .record(record++)
                          .time(time)
                          .message(message));
    }
    // Declared before the store, so the folder is removed only after the store is gone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(ravelstone::test::write_log(dir.path(), "Application", xml));
    ravelstone::platform::OfflineLogStore store(dir.path().toStdString());

    // The limit of 100 is above the eleven events written, so only the range decides what is
    // taken.
    const EventRows rows = sources::fetch_events_modern(
        store, frm, to, QStringLiteral("Application"), std::nullopt, 100, {}, std::nullopt);
    QStringList messages;
    for (const EventRow& row : rows) {
        messages << row.Message;
    }
    QCOMPARE(messages, taken);
}

void LocalTimeTest::queryTextAcrossADaylightSavingChange() {
    // One local calendar day that is 23 hours long.
    QCOMPARE(sources::channel_query_text(local(2024, 3, 31, 0, 0), local(2024, 4, 1, 0, 0), 4104),
             QStringLiteral("*[System[EventID=4104 and "
                            "TimeCreated[@SystemTime>='2024-03-30T23:00:00'] and "
                            "TimeCreated[@SystemTime<='2024-03-31T22:00:00']]]"));
}

void LocalTimeTest::channelRowTimeIsTheLocalWallClock_data() {
    QTest::addColumn<QString>("system_time");
    QTest::addColumn<QDateTime>("time");
    // The fraction must be cut, not rounded. Rounding up would reach 01:00:00 UTC and show
    // 03:00:00, more than an hour away on the clock.
    QTest::newRow("before the jump, fraction dropped")
        << "2024-03-31T00:59:59.9999999Z" << local(2024, 3, 31, 1, 59, 59);
    QTest::newRow("at the jump") << "2024-03-31T01:00:00.0000000Z" << local(2024, 3, 31, 3, 0);
    // The rows also vary the fraction between seven digits, three and none, and the reader has to
    // accept each form.
    QTest::newRow("repeated hour, first pass")
        << "2024-10-27T00:30:00.000Z" << local(2024, 10, 27, 2, 30);
    QTest::newRow("repeated hour, second pass")
        << "2024-10-27T01:30:00Z" << local(2024, 10, 27, 2, 30);
    QTest::newRow("new year") << "2024-12-31T23:30:00Z" << local(2025, 1, 1, 0, 30);
}

void LocalTimeTest::channelRowTimeIsTheLocalWallClock() {
    QFETCH(QString, system_time);
    QFETCH(QDateTime, time);
    FakeChannel channel;
    channel.batches = {{event_at(system_time, QStringLiteral("m"))}};
    FakePlatform platform;
    platform.set_channel("C", channel);
    const EventRows rows =
        sources::fetch_events_modern(platform, local(2020, 1, 1, 0, 0), local(2030, 1, 1, 0, 0),
                                     QStringLiteral("C"), std::nullopt, 10, {}, std::nullopt);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.front().Time, time);
    // QDateTime's == compares instants, so a value carrying another time spec could pass the line
    // above; this fixes the form as well.
    QCOMPARE(rows.front().Time.timeSpec(), Qt::UTC);  // zone-less by convention
}

void LocalTimeTest::readersAgreeAroundClockChanges_data() {
    QTest::addColumn<QDateTime>("frm");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QStringList>("taken");  // local time and pass, newest first
    const auto autumn = [](const char* time, const char* pass) {
        return QStringLiteral("2024-10-27 %1 %2").arg(QLatin1String(time), QLatin1String(pass));
    };
    // "-" marks events outside the repeated hour, "a" its first pass and "b" its second. The pass
    // comes from the message, since the row's time does not hold it.
    const QStringList after_repeat{autumn("03:20:00", "-"), autumn("03:10:00", "-"),
                                   autumn("03:00:00", "-")};
    const QStringList first_pass_from_0240{autumn("02:56:00", "a"), autumn("02:52:00", "a"),
                                           autumn("02:48:00", "a"), autumn("02:44:00", "a"),
                                           autumn("02:40:00", "a")};
    // The second pass from 02:30:00 on, newest first.
    QStringList second_pass_from_0230;
    // Event i lies i * 10 seconds after 02:00:00. The loop runs down from the last one and ends
    // with i = 180, which is 1800 seconds or 02:30:00; i = 181 gives "02:30:10 b".
    for (int i = ravelstone::test::kSecondPassEvents - 1; i * 10 >= 30 * 60; --i) {
        second_pass_from_0230 << QStringLiteral("2024-10-27 02:%1:%2 b")
                                     .arg(i * 10 / 60, 2, 10, QLatin1Char('0'))
                                     .arg(i * 10 % 60, 2, 10, QLatin1Char('0'));
    }
    // Newest first, 200 events of the second pass lie before From on the clock; the first
    // pass, older still, lies within the range.
    QTest::newRow("from in the repeated hour")
        << local(2024, 10, 27, 2, 40) << local(2024, 10, 27, 3, 30)
        << after_repeat + first_pass_from_0240;
    // With From ten minutes earlier, the tail of the second pass comes in, while the first pass
    // gives the same five rows as before.
    QTest::newRow("last hour after the repeated hour")
        << local(2024, 10, 27, 2, 30) << local(2024, 10, 27, 3, 30)
        << after_repeat + second_pass_from_0230 + first_pass_from_0240;
    // Neither end exists: nothing lies between them on the clock, not even the first second
    // after the change.
    QTest::newRow("both ends in the skipped hour")
        << local(2024, 3, 31, 2, 10) << local(2024, 3, 31, 2, 50) << QStringList();
    // The same event is now within the range, because 03:00:00 lies between 02:10 and 03:30 on the
    // clock.
    QTest::newRow("from in the skipped hour")
        << local(2024, 3, 31, 2, 10) << local(2024, 3, 31, 3, 30)
        << QStringList({"2024-03-31 03:20:00 -", "2024-03-31 03:00:00 -"});
}

// The classic reader and the channel reader on one store give exactly the rows whose local
// time lies in the range.
void LocalTimeTest::readersAgreeAroundClockChanges() {
    QFETCH(QDateTime, frm);
    QFETCH(QDateTime, to);
    QFETCH(QStringList, taken);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(ravelstone::test::write_clock_change_store(dir.path()));
    ravelstone::platform::OfflineLogStore store(dir.path().toStdString());
    // One text per row from its clock reading and its message, so that a mix-up of the two passes
    // shows even where their times are equal.
    const auto keys = [](const EventRows& rows) {
        QStringList out;
        for (const EventRow& row : rows) {
            out << row.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + row.Message;
        }
        return out;
    };
    const std::atomic_bool cancelled{false};
    // Both readers are held to one expected list on one store object, so agreement with each other
    // and with the clock is checked together.
    QCOMPARE(keys(sources::fetch_events(store, frm, to, QStringLiteral("System"), std::nullopt,
                                        1000, {}, std::nullopt, cancelled)),
             taken);
    QCOMPARE(keys(sources::fetch_events_modern(store, frm, to, QStringLiteral("System"),
                                               std::nullopt, 1000, {}, std::nullopt)),
             taken);
}

int main(int argc, char** argv) {
    // The zone is set before the application object and the test exist, so no local time is
    // converted under the machine's own zone.
    ravelstone::test_support::use_time_zone("Europe/Berlin");
    QCoreApplication app(argc, argv);
    LocalTimeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_local_time.moc"
