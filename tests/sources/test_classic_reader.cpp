/*
 * Checks how the classic event log reader picks, orders and labels rows, driving it against
 * scripted logs in a fake platform. A test scripts logs as batches of records placed in minutes
 * before a fixed noon, calls fetch_events (mostly through the fetch helper), then compares the
 * returned rows with what the fake recorded: opens, reads, account lookups and handles left open.
 * Two ways of reading are covered: "All" takes a share from each of three logs, then sorts and
 * cuts, while other names, or none, fill one total in reading order. The rest covers cancellation,
 * the early stop past the window, the filters and failing logs.
 */
#include <QtTest>

#include <atomic>
#include <limits>

#include "app/trace.h"
#include "sources/classic_reader.h"
#include "sources/level_names.h"
#include "support/fake_platform.h"
#include "support/stdout_capture.h"

using ravelstone::EventRow;
using ravelstone::EventRows;
using ravelstone::naive_datetime;
using ravelstone::platform::ClassicRecord;
using ravelstone::test_support::classic_record;
using ravelstone::test_support::FakeClassicLog;
using ravelstone::test_support::FakePlatform;
using ravelstone::test_support::StdoutCapture;
namespace sources = ravelstone::sources;

// Qt Test stores data columns as QVariant, so the optional types used with addColumn and QFETCH
// must be known to the meta-type system. The macro has to stand at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Mid-June noon: far from any daylight-saving change, so the tests hold in every zone.
const QDateTime noon = naive_datetime(QDate(2024, 6, 15), QTime(12, 0));

// The UTC seconds of a local wall-clock value, as a classic record stores its time.
std::int64_t epoch_of(const QDateTime& local) {
    // Only the date and the time of day are taken over, so whatever time spec the argument carries
    // is dropped and the wall clock is read as local time. Calling toSecsSinceEpoch directly on a
    // value marked UTC would be off by the zone's offset.
    return QDateTime(local.date(), local.time(), Qt::LocalTime).toSecsSinceEpoch();
}

// A larger argument gives an older record: 5 is 11:55 and 0 is noon itself.
std::int64_t minutes_before_noon(int minutes) {
    return epoch_of(noon.addSecs(-60 * minutes));
}

// A log of `count` records one minute apart, newest (at noon minus `start` minutes) first, cut
// into batches of `batch` records. Each record's message is "<prefix> <index>".
FakeClassicLog minute_log(int count, int start, int batch, const std::string& prefix,
                          std::uint32_t event_id = 100) {
    FakeClassicLog log;
    // The first pass always opens a batch, since 0 % batch is 0, so back() has an element to
    // return. The last batch may be short: 5 records in batches of 2 give 2, 2 and 1. `batch` must
    // not be 0.
    for (int i = 0; i < count; ++i) {
        if (i % batch == 0) {
            log.batches.emplace_back();
        }
        log.batches.back().push_back(classic_record(minutes_before_noon(start + i), event_id, 4,
                                                    "Src", {prefix + " " + std::to_string(i)}));
    }
    return log;
}

// The default spans a day on both sides of noon, wide enough that tests not concerned with the
// range lose no record to it. The range tests set both ends themselves.
struct Window {
    QDateTime frm = noon.addDays(-1);
    QDateTime to = noon.addDays(1);
};

// Runs the reader with a cancel flag that stays false; the cancellation tests call fetch_events
// themselves because they need their own flag. The defaults switch the filters off: an empty level
// set, no identifier and no query. Note that fetch_events takes the query before max_rows, while
// this helper puts it last.
EventRows fetch(FakePlatform& platform, const std::optional<QString>& channel, int max_rows,
                const Window& window = {}, const QSet<QString>& levels = {},
                std::optional<qint64> event_id = std::nullopt,
                const std::optional<QString>& query = std::nullopt) {
    const std::atomic_bool cancelled{false};
    return sources::fetch_events(platform, window.frm, window.to, channel, query, max_rows, levels,
                                 event_id, cancelled);
}

// Reduces rows to their messages in the order returned. The scripts give records distinct messages
// wherever order matters, so one list comparison checks selection and order together.
QStringList messages(const EventRows& rows) {
    QStringList out;
    for (const EventRow& row : rows) {
        out << row.Message;
    }
    return out;
}

// Lists log names in the order the reader opened them, dropping the server half of each pair. A
// log that must stay untouched is shown by its absence here.
QStringList opened_names(const FakePlatform& platform) {
    QStringList out;
    for (const auto& [server, name] : platform.classic_opens()) {
        out << QString::fromStdString(name);
    }
    return out;
}

// Compares neighbours only, which is enough for a whole list. At equal times the higher EventID
// must come first; rows equal in both pass in either order, so the order among such ties needs its
// own tests. Lists of zero or one row pass.
bool sorted_newest_first(const EventRows& rows) {
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const EventRow& a = rows[i - 1];
        const EventRow& b = rows[i];
        if (a.Time < b.Time || (a.Time == b.Time && a.EventID < b.EventID)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Qt Test runs the private slots in order of declaration and takes a slot ending in _data as the
// row table of the test with the same name, which then runs once per row. The class has no data
// members, so no state passes from one test to the next.
class ClassicReaderTest final : public QObject {
    Q_OBJECT

private slots:
    void perCap_data();
    void perCap();
    void legacyLevelNames_data();
    void legacyLevelNames();

    void allRegimeTakesAShareOfEachLogThenSortsAndCuts_data();
    void allRegimeTakesAShareOfEachLogThenSortsAndCuts();
    void allRegimeWithOneFullLogStopsAtItsShare();
    void allRegimeOrdersTiesByEventIdThenCollectionOrder();
    void allRegimeKeepsCollectionOrderOfManyEqualRows();
    void singleTotalRegimeReadsLogsInTurnUnsorted_data();
    void singleTotalRegimeReadsLogsInTurnUnsorted();
    void singleNamedLogIsTheOnlyOneRead();
    void unknownNameIsOpenedByThatNameAndLabelsRows();

    void cancelledBeforeTheCallReadsNothing_data();
    void cancelledBeforeTheCallReadsNothing();
    void cancellationDuringALogStopsAtTheNextBatch_data();
    void cancellationDuringALogStopsAtTheNextBatch();

    void earlyStopReachesAnOlderWindowAndStopsPastIt();
    void earlyStopCountsOnlyBatchesWhollyOlderThanFrom_data();
    void earlyStopCountsOnlyBatchesWhollyOlderThanFrom();

    void rangeBoundsAreInclusive_data();
    void rangeBoundsAreInclusive();
    void recordFilters_data();
    void recordFilters();
    void rowCarriesTheRecordsFields();

    void failedReadKeepsRowsAndGoesOnWithTheNextLog();
    void refusedOpenSkipsOnlyThatLog_data();
    void refusedOpenSkipsOnlyThatLog();
    void accountLookupOnlyForTakenRowsAndFailuresGiveEmptyUser();
};

// The expected shares all fit a third of max_rows rounded up, plus 10, cut to max_rows. For 100
// that is 34 + 10 = 44, for 31 it is 11 + 10 = 21, and for 10 it is 4 + 10 = 14, cut to 10.
void ClassicReaderTest::perCap_data() {
    QTest::addColumn<int>("max_rows");
    QTest::addColumn<int>("cap");
    QTest::newRow("100") << 100 << 44;
    QTest::newRow("20") << 20 << 17;
    QTest::newRow("10 capped to max") << 10 << 10;
    QTest::newRow("30 exact") << 30 << 20;
    QTest::newRow("31 rounds up") << 31 << 21;
    QTest::newRow("99") << 99 << 43;
    QTest::newRow("1000") << 1000 << 344;
    QTest::newRow("2 at least one") << 2 << 2;
    QTest::newRow("1") << 1 << 1;
}

void ClassicReaderTest::perCap() {
    QFETCH(int, max_rows);
    QFETCH(int, cap);
    QCOMPARE(sources::per_cap(max_rows), cap);
}

// Type 0 counts as Critical, and the two audit types fold into Information and Error. A type
// without a name gives its decimal number as text; 3 is such a case and is not read as a
// combination of 1 and 2.
void ClassicReaderTest::legacyLevelNames_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("level");
    QTest::newRow("success is Critical") << 0 << "Critical";
    QTest::newRow("error") << 1 << "Error";
    QTest::newRow("warning") << 2 << "Warning";
    QTest::newRow("information") << 4 << "Information";
    QTest::newRow("audit success") << 8 << "Information";
    QTest::newRow("audit failure") << 16 << "Error";
    QTest::newRow("3 unnamed") << 3 << "3";
    QTest::newRow("32 unnamed") << 32 << "32";
    QTest::newRow("65535 unnamed") << 65535 << "65535";
}

void ClassicReaderTest::legacyLevelNames() {
    QFETCH(int, type);
    QFETCH(QString, level);
    QCOMPARE(sources::map_legacy_event_type(type), level);
}

// In both rows the three shares together exceed the limit, so the final cut is exercised: 3 * 44 =
// 132 against 100, and 3 * 10 = 30 against 10.
void ClassicReaderTest::allRegimeTakesAShareOfEachLogThenSortsAndCuts_data() {
    QTest::addColumn<int>("max_rows");
    QTest::addColumn<int>("share");
    QTest::newRow("100 rows, 44 each") << 100 << 44;
    QTest::newRow("10 rows, 10 each") << 10 << 10;
}

void ClassicReaderTest::allRegimeTakesAShareOfEachLogThenSortsAndCuts() {
    QFETCH(int, max_rows);
    QFETCH(int, share);
    FakePlatform platform;
    // Interleaved times: Application at 0,3,6.. minutes back, System at 1,4,.., Security 2,5,..
    const char* names[] = {"Application", "System", "Security"};
    // Record i of log number `log` lies 3 * i + log minutes back, so no two records share a time
    // and the sorted union simply rotates through the logs. With 80 records a log holds more than
    // its share of 44, and the oldest, 239 minutes back, is still inside the default window.
    for (int log = 0; log < 3; ++log) {
        FakeClassicLog script;
        script.batches.emplace_back();
        for (int i = 0; i < 80; ++i) {
            script.batches.back().push_back(
                classic_record(minutes_before_noon(3 * i + log), 1, 4, "Src",
                               {std::string(names[log]) + " " + std::to_string(i)}));
        }
        platform.set_classic_log(names[log], script);
    }
    const EventRows rows = fetch(platform, QStringLiteral("All"), max_rows);

    QCOMPARE(rows.size(), max_rows);
    QVERIFY(sorted_newest_first(rows));
    QCOMPARE(opened_names(platform), QStringList({"Application", "System", "Security"}));
    // Each log contributed only its newest `share` records: the union, newest first, cut.
    EventRows expected;
    // Rebuilds the rotation: Application 0, System 0, Security 0, Application 1 and so on. The row
    // limit ends the loop before the share does: 100 rows are 33 full rounds plus one, so the last
    // is Application 33.
    for (int i = 0; i < share && expected.size() < max_rows; ++i) {
        for (int log = 0; log < 3 && expected.size() < max_rows; ++log) {
            EventRow row;
            row.Message = QStringLiteral("%1 %2").arg(names[log]).arg(i);
            expected << row;
        }
    }
    QCOMPARE(messages(rows), messages(expected));
    // Every log that was opened must have been closed again by the time fetch_events returns.
    QCOMPARE(platform.open_handles(), 0);
}

void ClassicReaderTest::allRegimeWithOneFullLogStopsAtItsShare() {
    FakePlatform platform;
    platform.set_classic_log("Application", minute_log(200, 0, 50, "app"));
    platform.set_classic_log("System", FakeClassicLog{});
    platform.set_classic_log("Security", FakeClassicLog{});
    const EventRows rows = fetch(platform, QStringLiteral("All"), 100);
    // The two empty logs leave their shares unused and these are not passed on to Application: the
    // result stays at 44 although 200 records are there and 100 rows were allowed.
    QCOMPARE(rows.size(), 44);
    QCOMPARE(rows.front().Message, QStringLiteral("app 0"));
    QCOMPARE(rows.back().Message, QStringLiteral("app 43"));
    // The share is reached inside the first batch: no further read.
    QCOMPARE(platform.classic_reads("Application"), std::size_t{1});
}

// Time decides first, then the higher identifier, then the order in which rows were collected:
// Application, System, Security, and within a log the order of its records. "app older" has
// identifier 99 yet comes last, because its time is older.
void ClassicReaderTest::allRegimeOrdersTiesByEventIdThenCollectionOrder() {
    FakePlatform platform;
    const std::int64_t t = minutes_before_noon(5);
    FakeClassicLog app;
    app.batches = {{classic_record(t, 7, 4, "S", {"app id7 first"}),
                    classic_record(t, 9, 4, "S", {"app id9"}),
                    classic_record(t, 7, 4, "S", {"app id7 second"}),
                    classic_record(minutes_before_noon(9), 99, 4, "S", {"app older"})}};
    FakeClassicLog system;
    // The newest record stands second in this batch, so the expected result also shows that rows
    // are ordered by their times and not by their place in the log.
    system.batches = {{classic_record(t, 7, 4, "S", {"system id7"}),
                       classic_record(minutes_before_noon(1), 1, 4, "S", {"system newest"})}};
    FakeClassicLog security;
    // 0xC0000005 must rank as the unsigned 3221225477, above 9 and 7. Held as a signed 32-bit
    // number it would be negative and fall behind the other ties.
    security.batches = {{classic_record(t, 7, 4, "S", {"security id7"}),
                         classic_record(t, 0xC0000005u, 4, "S", {"security high id"})}};
    platform.set_classic_log("Application", app);
    platform.set_classic_log("System", system);
    platform.set_classic_log("Security", security);

    const EventRows rows = fetch(platform, QStringLiteral("All"), 100);
    QCOMPARE(messages(rows),
             QStringList({"system newest", "security high id", "app id9", "app id7 first",
                          "app id7 second", "system id7", "security id7", "app older"}));
}

void ClassicReaderTest::allRegimeKeepsCollectionOrderOfManyEqualRows() {
    // Enough equal rows that an unstable sort would reorder them.
    FakePlatform platform;
    QStringList expected;
    // The logs are scripted in the order the reader opens them, so `expected` grows in collection
    // order. 30 records stay below the share of 44 and 90 rows below the limit of 100, so nothing
    // is cut and only the sort could change the order.
    for (const char* name : {"Application", "System", "Security"}) {
        FakeClassicLog log;
        log.batches.emplace_back();
        for (int i = 0; i < 30; ++i) {
            const std::string message = std::string(name) + " " + std::to_string(i);
            log.batches.back().push_back(
                classic_record(minutes_before_noon(1), 7, 4, "S", {message}));
            expected << QString::fromStdString(message);
        }
        platform.set_classic_log(name, log);
    }
    QCOMPARE(messages(fetch(platform, QStringLiteral("All"), 100)), expected.mid(0, 90));
}

// A channel that is present but empty must behave like an absent one: both read the logs in turn
// against one total.
void ClassicReaderTest::singleTotalRegimeReadsLogsInTurnUnsorted_data() {
    QTest::addColumn<std::optional<QString>>("channel");
    QTest::newRow("absent") << std::optional<QString>();
    QTest::newRow("empty") << std::optional<QString>(QString());
}

void ClassicReaderTest::singleTotalRegimeReadsLogsInTurnUnsorted() {
    QFETCH(std::optional<QString>, channel);
    FakePlatform platform;
    // Application's records are older than System's: the result is still Application first.
    platform.set_classic_log("Application", minute_log(5, 100, 2, "app"));
    // Application gives 5 rows and System the remaining 7. With batches of 4 the limit falls on
    // the third record of System's second batch, so the reader must be able to stop inside a
    // batch.
    platform.set_classic_log("System", minute_log(10, 0, 4, "sys"));
    platform.set_classic_log("Security", minute_log(10, 50, 4, "sec"));
    const EventRows rows = fetch(platform, channel, 12);
    QCOMPARE(messages(rows), QStringList({"app 0", "app 1", "app 2", "app 3", "app 4", "sys 0",
                                          "sys 1", "sys 2", "sys 3", "sys 4", "sys 5", "sys 6"}));
    // Rows keep the name of the log they came from even though a single result mixes several logs.
    QCOMPARE(rows.front().Channel, QStringLiteral("Application"));
    QCOMPARE(rows.back().Channel, QStringLiteral("System"));
    // The total was reached in System: Security is not read at all.
    QCOMPARE(opened_names(platform), QStringList({"Application", "System"}));
    QCOMPARE(platform.open_handles(), 0);
}

void ClassicReaderTest::singleNamedLogIsTheOnlyOneRead() {
    FakePlatform platform;
    platform.set_classic_log("Application", minute_log(10, 0, 5, "app"));
    platform.set_classic_log("System", minute_log(30, 0, 10, "sys"));
    const EventRows rows = fetch(platform, QStringLiteral("System"), 20);
    QCOMPARE(rows.size(), 20);
    QCOMPARE(rows.front().Message, QStringLiteral("sys 0"));
    QCOMPARE(rows.back().Message, QStringLiteral("sys 19"));
    QCOMPARE(opened_names(platform), QStringList({"System"}));
    // Two batches of 10 meet the limit of 20, and the third batch is not asked for.
    QCOMPARE(platform.classic_reads("System"), std::size_t{2});
    // The reader is given no server by its caller; it must name the local machine in its opens.
    for (const auto& [server, name] : platform.classic_opens()) {
        QCOMPARE(server, std::string("localhost"));
    }
}

void ClassicReaderTest::unknownNameIsOpenedByThatNameAndLabelsRows() {
    FakePlatform platform;
    platform.set_classic_log("Application", minute_log(3, 0, 3, "app"));
    // "Advanced…" is a channel-list entry, not an advanced channel: it goes to the classic logs.
    for (const QString& name : {QStringLiteral("Custom Log"), QStringLiteral("Advanced…"),
                                QStringLiteral("advanced: Lower")}) {
        const EventRows rows = fetch(platform, name, 10);
        // Only Application has records in this fake, so the three rows show that an unknown log
        // name is served with Application's content. The rows must still carry the name that was
        // asked for, not "Application".
        QCOMPARE(rows.size(), 3);
        for (const EventRow& row : rows) {
            QCOMPARE(row.Channel, name);
        }
        // One platform serves all three names and its list of opens keeps growing, so only the
        // last entry belongs to the current pass.
        QCOMPARE(opened_names(platform).back(), name);
    }
    // None of the names went through a channel query, not even the one with the lower-case
    // "advanced: " prefix.
    QVERIFY(platform.channel_queries().empty());
}

// Covers the three ways into the reader, since each must look at the flag before its first open: a
// share per log, all logs against one total, and one named log.
void ClassicReaderTest::cancelledBeforeTheCallReadsNothing_data() {
    QTest::addColumn<std::optional<QString>>("channel");
    QTest::newRow("All") << std::optional<QString>("All");
    QTest::newRow("absent") << std::optional<QString>();
    QTest::newRow("single") << std::optional<QString>("System");
}

void ClassicReaderTest::cancelledBeforeTheCallReadsNothing() {
    QFETCH(std::optional<QString>, channel);
    FakePlatform platform;
    platform.set_classic_log("Application", minute_log(5, 0, 5, "app"));
    platform.set_classic_log("System", minute_log(5, 0, 5, "sys"));
    // The flag is already set when the call starts, which the fetch helper cannot do, so
    // fetch_events is called directly.
    const std::atomic_bool cancelled{true};
    const Window window;
    const EventRows rows = sources::fetch_events(platform, window.frm, window.to, channel,
                                                 std::nullopt, 100, {}, std::nullopt, cancelled);
    QVERIFY(rows.isEmpty());
    // Empty rows alone would also fit a log that was opened and then abandoned; the list of opens
    // shows that the reader did not get that far.
    QVERIFY(platform.classic_opens().empty());
}

void ClassicReaderTest::cancellationDuringALogStopsAtTheNextBatch_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QStringList>("expected");
    // Cancelled while System's first batch is being read: that batch is still tested to its
    // end, then neither System's next batch nor Security is read.
    QTest::newRow("All: sorted and cut")
        << "All" << QStringList({"sys 0", "app 0", "sys 1", "app 1", "sys 2", "app 2", "app 3"});
    // The empty string stands for "no channel" in this table and is turned into nullopt by the
    // test.
    QTest::newRow("absent: collection order")
        << "" << QStringList({"app 0", "app 1", "app 2", "app 3", "sys 0", "sys 1", "sys 2"});
}

// The records of the two logs alternate in time, from sys 0 at noon, app 0 a minute back and sys 1
// two minutes back to app 3 at seven. Cancelling therefore shows a different order for "All",
// where the partial result is still sorted, than for an absent channel.
void ClassicReaderTest::cancellationDuringALogStopsAtTheNextBatch() {
    QFETCH(QString, channel);
    QFETCH(QStringList, expected);
    FakePlatform platform;
    FakeClassicLog app;
    app.batches = {{classic_record(minutes_before_noon(1), 1, 4, "S", {"app 0"}),
                    classic_record(minutes_before_noon(3), 1, 4, "S", {"app 1"})},
                   {classic_record(minutes_before_noon(5), 1, 4, "S", {"app 2"}),
                    classic_record(minutes_before_noon(7), 1, 4, "S", {"app 3"})}};
    FakeClassicLog sys;
    sys.batches = {{classic_record(minutes_before_noon(0), 1, 4, "S", {"sys 0"}),
                    classic_record(minutes_before_noon(2), 1, 4, "S", {"sys 1"}),
                    classic_record(minutes_before_noon(4), 1, 4, "S", {"sys 2"})},
                   {classic_record(minutes_before_noon(6), 1, 4, "S", {"sys 3"})}};
    platform.set_classic_log("Application", app);
    platform.set_classic_log("System", sys);
    platform.set_classic_log("Security", minute_log(5, 0, 5, "sec"));
    std::atomic_bool cancelled{false};
    // The fake calls this on each read with the log's name and the index of the batch. The lambda
    // holds `cancelled` by reference, so the flag is declared first and must live until the fetch
    // has returned.
    platform.on_classic_read([&](const std::string& log, std::size_t index) {
        if (log == "System" && index == 0) {
            cancelled = true;
        }
    });
    const Window window;
    const std::optional<QString> channel_arg =
        channel.isEmpty() ? std::nullopt : std::optional<QString>(channel);
    const EventRows rows = sources::fetch_events(platform, window.frm, window.to, channel_arg,
                                                 std::nullopt, 100, {}, std::nullopt, cancelled);
    QCOMPARE(messages(rows), expected);
    // sys 3 is waiting in a second batch and the limit of 100 is far off, so a single read can
    // only be the work of the flag.
    QCOMPARE(platform.classic_reads("System"), std::size_t{1});
    QCOMPARE(opened_names(platform), QStringList({"Application", "System"}));
    QCOMPARE(platform.open_handles(), 0);
}

void ClassicReaderTest::earlyStopReachesAnOlderWindowAndStopsPastIt() {
    // Batches of 5 records, one minute apart, newest first: batches 0..5 lie after the window,
    // batch 6 holds it, batches 7 onwards lie before it.
    FakePlatform platform;
    // Batch k holds minutes 5k to 5k + 4, so batch 6 covers 30 to 34 exactly. The 100 records make
    // 20 batches, which leaves 11 unread when the reader stops after nine.
    platform.set_classic_log("System", minute_log(100, 0, 5, "sys"));
    Window window;
    // Both ends of the window fall exactly on a record, sys 30 and sys 34, and both are expected
    // in the result.
    window.to = noon.addSecs(-60 * 30);
    window.frm = noon.addSecs(-60 * 34);
    const EventRows rows = fetch(platform, QStringLiteral("System"), 100, window);
    QCOMPARE(messages(rows), QStringList({"sys 30", "sys 31", "sys 32", "sys 33", "sys 34"}));
    for (const EventRow& row : rows) {
        QVERIFY(row.Time >= window.frm && row.Time <= window.to);
    }
    // Stopped after the second batch wholly before the window (batches 7 and 8).
    QCOMPARE(platform.classic_reads("System"), std::size_t{9});
}

void ClassicReaderTest::earlyStopCountsOnlyBatchesWhollyOlderThanFrom_data() {
    // Each batch is given as the minutes before noon of its records; the window is 10..20
    // minutes before noon. `reads` is how many batches the reader asks for.
    QTest::addColumn<QList<QList<int>>>("batches");
    QTest::addColumn<int>("reads");
    QTest::addColumn<int>("rows");
    // {12} gives the row, then {30} and {31} are both wholly older than 20 minutes. The second of
    // them ends the log, so {32} is not read.
    QTest::newRow("two older batches end the log")
        << QList<QList<int>>{{12}, {30}, {31}, {32}} << 3 << 1;
    // {30} counts as the first older batch and {15} leaves that count alone, so {31} is already
    // the second. If batches in range reset the count, {32} would be read too.
    QTest::newRow("never reset by a batch in range")
        << QList<QList<int>>{{30}, {15}, {31}, {32}} << 3 << 1;
    // {19, 25} has one record inside the window, and in {20, 40} the record at 20 equals frm,
    // which is still in range. Only {41} and {42} count, so there are four reads and two rows.
    QTest::newRow("batch straddling frm does not count")
        << QList<QList<int>>{{19, 25}, {20, 40}, {41}, {42}, {43}} << 4 << 2;
    // Batches newer than the window must not end the log, or {11} would be missed. The sixth read
    // is the one that finds the end of the log after five batches.
    QTest::newRow("newer batches do not count")
        << QList<QList<int>>{{1}, {2}, {3}, {4}, {11}} << 6 << 1;
    // The record at 15 minutes is dropped by the level filter, yet its time lies in the window, so
    // the batch does not count as older. Whether a batch counts depends on times, not on rows
    // taken: {30} and {31} count, giving three reads.
    QTest::newRow("filtered-out batch in range does not count")
        << QList<QList<int>>{{30}, {-15}, {31}, {32}} << 3 << 0;
    // One older batch is not enough to stop, so a second read follows and finds the end of the
    // log.
    QTest::newRow("one older batch then end of log") << QList<QList<int>>{{30}} << 2 << 0;
}

void ClassicReaderTest::earlyStopCountsOnlyBatchesWhollyOlderThanFrom() {
    QFETCH(QList<QList<int>>, batches);
    QFETCH(int, reads);
    QFETCH(int, rows);
    FakeClassicLog log;
    for (const QList<int>& batch : batches) {
        log.batches.emplace_back();
        for (int minutes : batch) {
            // A negative entry is a record at that (positive) time of type Warning, which the
            // level filter below drops.
            log.batches.back().push_back(
                classic_record(minutes_before_noon(std::abs(minutes)), 1, minutes < 0 ? 2 : 4));
        }
    }
    FakePlatform platform;
    platform.set_classic_log("System", log);
    Window window;
    // Window from 20 to 10 minutes before noon: `to` is the smaller number of minutes because the
    // table counts backwards.
    window.to = noon.addSecs(-60 * 10);
    window.frm = noon.addSecs(-60 * 20);
    const EventRows got =
        fetch(platform, QStringLiteral("System"), 100, window, {QStringLiteral("Information")});
    QCOMPARE(got.size(), rows);
    QCOMPARE(platform.classic_reads("System"), std::size_t(reads));
}

void ClassicReaderTest::rangeBoundsAreInclusive_data() {
    QTest::addColumn<QDateTime>("frm");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<bool>("taken");
    // The record stands at noon exactly.
    QTest::newRow("equals frm") << noon << noon.addSecs(3600) << true;
    QTest::newRow("equals to") << noon.addSecs(-3600) << noon << true;
    QTest::newRow("one second before frm") << noon.addSecs(1) << noon.addSecs(3600) << false;
    QTest::newRow("one second after to") << noon.addSecs(-3600) << noon.addSecs(-1) << false;
    // Record times are whole seconds but bounds are compared with their milliseconds: 12:00:00.000
    // is before 12:00:00.250, so the record is out. Cutting the bound to seconds would let it in.
    QTest::newRow("frm with fraction after it") << noon.addMSecs(250) << noon.addSecs(60) << false;
    QTest::newRow("to with fraction after it") << noon.addSecs(-60) << noon.addMSecs(250) << true;
    // Bounds marked as local time must be compared by their wall clock. Comparing them as instants
    // with zone-less times would shift the window by the zone's offset and lose the record
    // anywhere the offset is more than a minute behind or at all ahead of UTC.
    QTest::newRow("bounds in Qt::LocalTime")
        << QDateTime(noon.date(), noon.time(), Qt::LocalTime)
        << QDateTime(noon.date(), noon.time().addSecs(60), Qt::LocalTime) << true;
}

void ClassicReaderTest::rangeBoundsAreInclusive() {
    QFETCH(QDateTime, frm);
    QFETCH(QDateTime, to);
    QFETCH(bool, taken);
    FakePlatform platform;
    FakeClassicLog log;
    log.batches = {{classic_record(epoch_of(noon), 1)}};
    platform.set_classic_log("Application", log);
    const EventRows rows = fetch(platform, QStringLiteral("Application"), 10, Window{frm, to});
    QCOMPARE(rows.size(), taken ? 1 : 0);
    // front() needs a non-empty list, so the time is looked at only where a row is expected. It
    // must come back as the same wall-clock noon that epoch_of turned into seconds.
    if (taken) {
        QCOMPARE(rows.front().Time, noon);
    }
}

void ClassicReaderTest::recordFilters_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("event_id");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<QStringList>("levels");
    QTest::addColumn<std::optional<qint64>>("id_filter");
    QTest::addColumn<std::optional<QString>>("query");
    QTest::addColumn<bool>("taken");

    // Qt Test checks the type of each value streamed into a row against its column, so a bare
    // nullopt would not do; these two carry the full optional type.
    const std::optional<qint64> no_id;
    const std::optional<QString> no_query;
    const QStringList msg{"Disk full"};
    const QStringList all_five{"Critical", "Error", "Warning", "Information", "Verbose"};

    QTest::newRow("no filters") << 4 << 7u << "Src" << msg << QStringList() << no_id << no_query
                                << true;
    QTest::newRow("id absent keeps any id")
        << 4 << 0xC0000005u << "Src" << msg << QStringList() << no_id << no_query << true;
    QTest::newRow("id 0 keeps id 0")
        << 4 << 0u << "Src" << msg << QStringList() << std::optional<qint64>(0) << no_query << true;
    QTest::newRow("id 0 drops id 7") << 4 << 7u << "Src" << msg << QStringList()
                                     << std::optional<qint64>(0) << no_query << false;
    // 3221225477 is 0xC0000005, so the filter compares all 32 bits of the record's identifier. The
    // next two rows rule out other readings of the same value: its low 16 bits are 5, and as a
    // signed number it is 3221225477 - 4294967296 = -1073741819.
    QTest::newRow("whole field matches") << 4 << 0xC0000005u << "Src" << msg << QStringList()
                                         << std::optional<qint64>(3221225477) << no_query << true;
    QTest::newRow("low 16 bits do not match") << 4 << 0xC0000005u << "Src" << msg << QStringList()
                                              << std::optional<qint64>(5) << no_query << false;
    QTest::newRow("signed form does not match")
        << 4 << 0xC0000005u << "Src" << msg << QStringList() << std::optional<qint64>(-1073741819)
        << no_query << false;
    // The comparison must be made in 64 bits. Narrowed to 32 bits the largest qint64 becomes
    // 0xFFFFFFFF, which is this record's identifier and would match by accident.
    QTest::newRow("saturated id matches nothing")
        << 4 << 0xFFFFFFFFu << "Src" << msg << QStringList()
        << std::optional<qint64>(std::numeric_limits<qint64>::max()) << no_query << false;
    QTest::newRow("negative id matches nothing") << 4 << 5u << "Src" << msg << QStringList()
                                                 << std::optional<qint64>(-5) << no_query << false;

    // An empty set means no level filter, which differs from a set naming all five levels: type 32
    // has the level "32", so it passes here and is dropped in the next row.
    QTest::newRow("empty level set keeps unnamed type")
        << 32 << 1u << "Src" << msg << QStringList() << no_id << no_query << true;
    QTest::newRow("all five levels drop unnamed type")
        << 32 << 1u << "Src" << msg << all_five << no_id << no_query << false;
    QTest::newRow("all five levels keep error")
        << 1 << 1u << "Src" << msg << all_five << no_id << no_query << true;
    QTest::newRow("type 0 is Critical")
        << 0 << 1u << "Src" << msg << QStringList({"Critical"}) << no_id << no_query << true;
    QTest::newRow("type 0 is not Information")
        << 0 << 1u << "Src" << msg << QStringList({"Information"}) << no_id << no_query << false;
    QTest::newRow("audit failure is Error")
        << 16 << 1u << "Src" << msg << QStringList({"Error"}) << no_id << no_query << true;
    QTest::newRow("audit success is Information")
        << 8 << 1u << "Src" << msg << QStringList({"Information"}) << no_id << no_query << true;
    QTest::newRow("warning not enabled")
        << 2 << 1u << "Src" << msg << QStringList({"Error", "Information"}) << no_id << no_query
        << false;

    QTest::newRow("text in message, other case") << 4 << 1u << "Src" << msg << QStringList()
                                                 << no_id << std::optional<QString>("DISK") << true;
    QTest::newRow("text in source") << 4 << 1u << "Service Control" << msg << QStringList() << no_id
                                    << std::optional<QString>("control") << true;
    // The searched text is the message, one space and the source, here "Disk full Service"
    // compared without regard to case, so a query may run across the join.
    QTest::newRow("text across the joining space")
        << 4 << 1u << "Service" << msg << QStringList() << no_id
        << std::optional<QString>("full serv") << true;
    QTest::newRow("text not found") << 4 << 1u << "Src" << msg << QStringList() << no_id
                                    << std::optional<QString>("memory") << false;
    QTest::newRow("text never matches the identifier")
        << 4 << 4625u << "Src" << msg << QStringList() << no_id << std::optional<QString>("4625")
        << false;
    QTest::newRow("text never matches the channel")
        << 4 << 1u << "Src" << msg << QStringList() << no_id
        << std::optional<QString>("application") << false;
    // Only the first insertion string becomes the message, and the later ones are not searched.
    QTest::newRow("text only in second insertion string")
        << 4 << 1u << "Src" << QStringList({"first", "second"}) << QStringList() << no_id
        << std::optional<QString>("second") << false;
    QTest::newRow("no strings, text in source")
        << 4 << 1u << "Netlogon" << QStringList() << QStringList() << no_id
        << std::optional<QString>("netlogon") << true;
    // Without insertion strings the message is empty but the joining space stays, so the searched
    // text begins with a space and " netlogon" is found.
    QTest::newRow("no strings, space then source")
        << 4 << 1u << "Netlogon" << QStringList() << QStringList() << no_id
        << std::optional<QString>(" netlogon") << true;
    QTest::newRow("no strings, text elsewhere")
        << 4 << 1u << "Netlogon" << QStringList() << QStringList() << no_id
        << std::optional<QString>("message") << false;
    // Lower-casing has to cover letters beyond ASCII, on both sides: the record has a capital Ä
    // and the query a capital MIT.
    QTest::newRow("unicode lower case")
        << 4 << 1u << "Src" << QStringList({"ÄRGER mit Straße"}) << QStringList() << no_id
        << std::optional<QString>("ärger MIT") << true;
    QTest::newRow("empty present text keeps all")
        << 4 << 1u << "Src" << msg << QStringList() << no_id << std::optional<QString>("") << true;
}

void ClassicReaderTest::recordFilters() {
    QFETCH(int, type);
    QFETCH(uint, event_id);
    QFETCH(QString, source);
    QFETCH(QStringList, strings);
    QFETCH(QStringList, levels);
    QFETCH(std::optional<qint64>, id_filter);
    QFETCH(std::optional<QString>, query);
    QFETCH(bool, taken);

    std::vector<std::string> insertion;
    for (const QString& s : strings) {
        insertion.push_back(s.toStdString());
    }
    FakeClassicLog log;
    // The record stands at noon, inside the default window, and its account is known to the fake.
    // The filters named in the row are therefore the only thing that can drop it.
    log.batches = {{classic_record(epoch_of(noon), event_id, static_cast<std::uint16_t>(type),
                                   source.toStdString(), insertion, "S-1-5-18")}};
    FakePlatform platform;
    platform.set_classic_log("Application", log);
    platform.set_account("S-1-5-18", "SYSTEM");
    const QSet<QString> level_set(levels.begin(), levels.end());
    const EventRows rows =
        fetch(platform, QStringLiteral("Application"), 10, Window{}, level_set, id_filter, query);
    QCOMPARE(rows.size(), taken ? 1 : 0);
    // The account is looked up only for a record that passed every filter.
    QCOMPARE(platform.account_lookups().size(), std::size_t(taken ? 1 : 0));
}

void ClassicReaderTest::rowCarriesTheRecordsFields() {
    FakeClassicLog log;
    // The two records cover opposite ends: the first has a large identifier, a non-ASCII source, a
    // second string and an account, the second has an unnamed type, an empty string and no account
    // given.
    log.batches = {{classic_record(epoch_of(noon.addSecs(-5)), 0xC0000005u, 0, "Ünïcode Source",
                                   {"first string", "second"}, "S-1-5-18"),
                    classic_record(epoch_of(noon.addSecs(-6)), 9, 32, "Other", {""})}};
    FakePlatform platform;
    platform.set_classic_log("Application", log);
    platform.set_account("S-1-5-18", "SYSTEM");
    const EventRows rows = fetch(platform, QStringLiteral("Application"), 10);
    QCOMPARE(rows.size(), 2);
    const EventRow& row = rows.front();
    QCOMPARE(row.Time, noon.addSecs(-5));
    QCOMPARE(row.Time.timeSpec(), Qt::UTC);  // zone-less by convention
    QCOMPARE(row.Channel, QStringLiteral("Application"));
    QCOMPARE(row.Level, QStringLiteral("Critical"));
    // The identifier is widened without a sign, so the row holds 3221225477 and not a negative
    // number.
    QCOMPARE(row.EventID, qint64(3221225477));
    QCOMPARE(row.Provider, QStringLiteral("Ünïcode Source"));
    QCOMPARE(row.Message, QStringLiteral("first string"));
    QCOMPARE(row.User, QStringLiteral("SYSTEM"));
    QCOMPARE(rows[1].Level, QStringLiteral("32"));
    // Qt treats null and empty strings as equal, so these two checks accept either form.
    QCOMPARE(rows[1].Message, QString());
    QCOMPARE(rows[1].User, QString());
}

void ClassicReaderTest::failedReadKeepsRowsAndGoesOnWithTheNextLog() {
    FakePlatform platform;
    FakeClassicLog app = minute_log(10, 0, 2, "app");
    // Reads count from 0: batches 0 and 1 give app 0 to app 3, and the third read fails. That
    // makes three reads in all, so the failed one is not repeated.
    app.fail_at_read = 2;  // after two batches (four rows)
    platform.set_classic_log("Application", app);
    platform.set_classic_log("System", minute_log(3, 0, 3, "sys"));
    platform.set_classic_log("Security", minute_log(1, 0, 1, "sec"));
    // Capturing starts before the fetch and finishes before the comparisons, because Qt Test may
    // write its own results to stdout and they must not land in the captured text.
    StdoutCapture capture;
    const EventRows rows = fetch(platform, std::nullopt, 100);
    const QByteArray written = capture.finish();
    QCOMPARE(messages(rows),
             QStringList({"app 0", "app 1", "app 2", "app 3", "sys 0", "sys 1", "sys 2", "sec 0"}));
    QCOMPARE(platform.classic_reads("Application"), std::size_t{3});
    QCOMPARE(platform.open_handles(), 0);
    // The warning is printed in debug builds only; in other builds a failing log must leave stdout
    // empty. The single line also shows that the failure is reported once, with the log's name and
    // the system's error text.
    if constexpr (ravelstone::DEBUG) {
        QCOMPARE(written,
                 QByteArray("[WARN] Channel read failed: Application The event log file is "
                            "corrupted.\n"));
    } else {
        QCOMPARE(written, QByteArray());
    }
}

// With "All" the two readable logs still give their rows, newest first: sys 0 at noon, app 0 a
// minute earlier. Asking for the refused log alone gives an empty result rather than an error to
// the caller.
void ClassicReaderTest::refusedOpenSkipsOnlyThatLog_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("All without Security") << "All" << QStringList({"sys 0", "app 0"});
    QTest::newRow("Security alone") << "Security" << QStringList();
}

void ClassicReaderTest::refusedOpenSkipsOnlyThatLog() {
    QFETCH(QString, channel);
    QFETCH(QStringList, expected);
    FakePlatform platform;
    platform.set_classic_log("Application", minute_log(1, 1, 1, "app"));
    platform.set_classic_log("System", minute_log(1, 0, 1, "sys"));
    FakeClassicLog security = minute_log(5, 0, 1, "sec");
    // A log with this text set refuses to open, so its five records must not show up, and the text
    // is expected again in the warning.
    security.open_error = "A required privilege is not held by the client.";
    platform.set_classic_log("Security", security);
    StdoutCapture capture;
    const EventRows rows = fetch(platform, channel, 100);
    const QByteArray written = capture.finish();
    QCOMPARE(messages(rows), expected);
    QCOMPARE(platform.open_handles(), 0);
    if constexpr (ravelstone::DEBUG) {
        QCOMPARE(written, QByteArray("[WARN] Channel read failed: Security A required privilege "
                                     "is not held by the client.\n"));
    } else {
        QCOMPARE(written, QByteArray());
    }
}

void ClassicReaderTest::accountLookupOnlyForTakenRowsAndFailuresGiveEmptyUser() {
    FakeClassicLog log;
    // Four cases: a known account, an account the fake cannot resolve, a record without one, and a
    // warning that the level filter drops. The first three keep their rows; a missing name only
    // leaves User empty.
    log.batches = {{classic_record(minutes_before_noon(1), 1, 4, "S", {"known"}, "S-1-5-18"),
                    classic_record(minutes_before_noon(2), 1, 4, "S", {"unknown"}, "S-1-5-21-9"),
                    classic_record(minutes_before_noon(3), 1, 4, "S", {"none"}, std::nullopt),
                    classic_record(minutes_before_noon(4), 1, 2, "S", {"filtered"}, "S-1-5-19")}};
    FakePlatform platform;
    platform.set_classic_log("Application", log);
    platform.set_account("S-1-5-18", "SYSTEM");
    // This account could be resolved, so its absence from the lookups below is due to the filter
    // having dropped the record first.
    platform.set_account("S-1-5-19", "LOCAL SERVICE");
    const EventRows rows = fetch(platform, QStringLiteral("Application"), 10, Window{},
                                 {QStringLiteral("Information")});
    QCOMPARE(messages(rows), QStringList({"known", "unknown", "none"}));
    QCOMPARE(rows[0].User, QStringLiteral("SYSTEM"));
    QCOMPARE(rows[1].User, QString());
    QCOMPARE(rows[2].User, QString());
    // Two lookups for three rows: the record without an account causes none, and the failed lookup
    // is still listed because it was tried.
    QCOMPARE(platform.account_lookups(), std::vector<std::string>({"S-1-5-18", "S-1-5-21-9"}));
}

// Runs the class under a QCoreApplication, so no display is needed. The moc include that follows
// is required because a Q_OBJECT class defined in a .cpp file gets its meta-object code compiled
// into that same file.
QTEST_GUILESS_MAIN(ClassicReaderTest)
#include "test_classic_reader.moc"
