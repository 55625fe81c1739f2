// The classic and channel readers against the real offline log store: a store written by the
// demo generator (fixed seed and "now"), and small hand-made stores where a fixture shows a fault
// more plainly. Expected rows come from reading the store's own views to their end, so every
// comparison is exact: which rows, in which order, with which values.
#include <QtTest>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>

#include "platform/offline/offline_store.h"
#include "sources/catalogue.h"
#include "sources/channel_reader.h"
#include "sources/classic_reader.h"
#include "sources/event_xml.h"
#include "sources/level_names.h"
#include "sources/wall_clock.h"
#include "support/event_xml.h"
#include "support/time_zone.h"

using ravelstone::EventRow;
using ravelstone::EventRows;
using ravelstone::naive_datetime;
using ravelstone::platform::OfflineLogStore;
using ravelstone::platform::ReadOutcome;
using ravelstone::test::EventXml;
namespace sources = ravelstone::sources;

using Levels = QSet<QString>;
// Test tables keep their cells in QVariants, so addColumn and QFETCH need the set known as a
// metatype. The macro belongs at global scope, ahead of the first use.
Q_DECLARE_METATYPE(Levels)

// This executable runs with the local zone set to UTC (see main), so local wall-clock values
// equal the UTC times written in the store.

namespace {

// The bare channel paths, as the store and the expected rows use them. The fetch function takes
// them with "Advanced: " in front.
const QString sysmon = QStringLiteral("Microsoft-Windows-Sysmon/Operational");
const QString powershell = QStringLiteral("Microsoft-Windows-PowerShell/Operational");

// The moment the demo store is generated at; ranges below are counted back from it.
const QDateTime now = naive_datetime(QDate(2024, 3, 5), QTime(13, 7, 9));

// One event as the reader under test ought to see it, with the user SID it carries.
struct Truth {
    // User is left empty here, because turning a SID into a name is part of what the tests check.
    EventRow row;
    // Kept beside the row, which has no place for a SID. It is filled from the classic view only.
    std::optional<std::string> sid;
};
using Truths = std::vector<Truth>;

// Every record of a log through the classic view, newest first.
Truths classic_records(OfflineLogStore& store, const QString& log) {
    // A log that cannot be opened gives an empty list. For the three classic logs initTestCase
    // catches that by asking for more than 300 records each.
    Truths out;
    auto opened = store.open_classic_log("localhost", log.toStdString());
    if (!opened.log) {
        return out;
    }
    // Any outcome other than Records ends the reading, so the end of the log and a read error look
    // the same here.
    for (auto batch = opened.log->read_next(); batch.outcome == ReadOutcome::Records;
         batch = opened.log->read_next()) {
        for (const auto& r : batch.records) {
            Truth t;
            t.row.Time = sources::local_naive_from_epoch(r.time_generated);
            t.row.Channel = log;
            t.row.Level = sources::map_legacy_event_type(r.event_type);
            t.row.EventID = r.event_id;
            t.row.Provider = QString::fromStdString(r.source);
            // The classic view has no rendered message, so the first insertion string stands for
            // it. A record without strings gets an empty message.
            t.row.Message = r.strings.empty() ? QString() : QString::fromStdString(r.strings[0]);
            t.sid = r.user_sid;
            out.push_back(std::move(t));
        }
    }
    return out;
}

// Every event of a channel through the channel view ("*"), newest first.
Truths channel_events(OfflineLogStore& store, const QString& path) {
    Truths out;
    auto opened = store.query_channel(path.toStdString(), "*");
    if (!opened.query) {
        return out;
    }
    // Events are asked for ten at a time until the outcome is no longer Events. The batch size
    // does not affect the result, as the batches are simply joined.
    for (auto batch = opened.query->next(10);
         batch.outcome == ravelstone::platform::NextOutcome::Events;
         batch = opened.query->next(10)) {
        for (const auto& event : batch.events) {
            const auto rendered = event->render_xml();
            const auto parsed = sources::parse_event_xml(rendered.xml);
            // An event that fails to render or to parse is passed over, so no row is expected for
            // it.
            if (!rendered.ok || !parsed) {
                continue;
            }
            Truth t;
            // The parsed time is in UTC and is turned into a local reading, so that it can be
            // compared with the local range ends the tests use.
            t.row.Time = sources::utc_naive_to_local_naive(parsed->system_time);
            t.row.Channel = path;
            t.row.Level = sources::map_event_type(parsed->level);
            t.row.EventID = parsed->event_id;
            t.row.Provider = parsed->provider;
            t.row.Message = parsed->message;
            out.push_back(std::move(t));
        }
    }
    return out;
}

// The first `cap` truths within [frm, to] that `keep` accepts, in reading order.
Truths first_matching(const Truths& all, const QDateTime& frm, const QDateTime& to, int cap,
                      const std::function<bool(const EventRow&)>& keep = {}) {
    // The limit counts accepted rows, not rows looked at. As the input is newest first, the result
    // is the newest `cap` matches, or fewer if the list runs out.
    Truths out;
    for (const Truth& t : all) {
        if (static_cast<int>(out.size()) >= cap) {
            break;
        }
        // Both ends of the range belong to it. A default-made `keep` is empty and tests as false,
        // and then the range alone decides.
        if (t.row.Time >= frm && t.row.Time <= to && (!keep || keep(t.row))) {
            out.push_back(t);
        }
    }
    return out;
}

// What identifies a row in a failure message: time, channel, whole event id.
QString key(const EventRow& row) {
    // ISODate stops at whole seconds, so two rows of the same channel and ID within one second
    // have the same key. Provider, level and message are not part of it either; tests that need
    // them compare them separately.
    return row.Time.toString(Qt::ISODate) + ' ' + row.Channel + ' ' + QString::number(row.EventID);
}

// The overload for Truths below builds the same text, so rows and expected records can be compared
// as plain string lists, and a failure shows the first differing entry.
QStringList keys(const EventRows& rows) {
    QStringList out;
    for (const EventRow& row : rows) {
        out << key(row);
    }
    return out;
}

QStringList keys(const Truths& truths) {
    QStringList out;
    for (const Truth& t : truths) {
        out << key(t.row);
    }
    return out;
}

// Rows with equal times may stand in either order. Empty and one-row lists pass, so callers that
// need rows check for them separately.
bool newest_first(const EventRows& rows) {
    for (qsizetype i = 1; i < rows.size(); ++i) {
        if (rows[i - 1].Time < rows[i].Time) {
            return false;
        }
    }
    return true;
}

// Also true for an empty list.
bool within(const EventRows& rows, const QDateTime& frm, const QDateTime& to) {
    return std::all_of(rows.begin(), rows.end(),
                       [&](const EventRow& r) { return r.Time >= frm && r.Time <= to; });
}

// Filtering by all five names must give the same rows as no filter for the classic logs:
// allTakesShares passes this set and expects unfiltered records.
const Levels all_levels{"Critical", "Error", "Warning", "Information", "Verbose"};

// The channel text chooses the way: "All", the name of a classic log, or "Advanced: " and a
// channel path. Empty levels, no query and no ID mean no filtering on that point.
EventRows fetch(OfflineLogStore& store, const QString& channel, const QDateTime& frm,
                const QDateTime& to, int max_rows, const Levels& levels = {},
                const std::optional<QString>& query = std::nullopt,
                std::optional<qint64> event_id = std::nullopt) {
    // Never set, so the fetch runs to its own end.
    const std::atomic_bool not_cancelled{false};
    return sources::fetch_events(store, frm, to, channel, query, max_rows, levels, event_id,
                                 not_cancelled);
}

// The environment variable wins when it is set and not empty. Otherwise the tool is looked for
// from the folder above the one that holds this test program.
QString demo_tool() {
    QString dir = qEnvironmentVariable("RAVELSTONE_BINARY_DIR");
    if (dir.isEmpty()) {
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    }
    return dir + QStringLiteral("/tools/ravelstone-demo-logs");
}

}  // namespace

// Tests of ordinary behaviour share one generated store, which they only read. Tests that need
// particular events write a small store of their own into a temporary folder, so they cannot
// disturb the shared one.
class ReadersOnStoreTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void allTakesShares_data();
    void allTakesShares();
    void singleLogNewestFirst_data();
    void singleLogNewestFirst();
    void usersResolvedOnDemoStore();
    void securityUsers();
    void qualifierIdsAreWhole();
    void levelFilter_data();
    void levelFilter();
    void textFilter_data();
    void textFilter();

    void channelReader_data();
    void channelReader();
    void channelEventIdFilter_data();
    void channelEventIdFilter();
    void missingChannelGivesNoRows();
    void rangeEndsAreInclusive_data();
    void rangeEndsAreInclusive();
    void rangeEndingAtAnEventHoldsIt_data();
    void rangeEndingAtAnEventHoldsIt();
    void logsClockHoldsTheNewestEvent_data();
    void logsClockHoldsTheNewestEvent();
    void fieldsOutOfRangeKeepTheEvent_data();
    void fieldsOutOfRangeKeepTheEvent();
    void newestFirstExport_data();
    void newestFirstExport();
    void catalogueFromStore();

private:
    // Declared before store_ and so destroyed after it: the folder outlasts the store that reads
    // it.
    QTemporaryDir dir_;
    QString folder_;
    // Empty until initTestCase has run the generator, since there is no folder to open before
    // that.
    std::unique_ptr<OfflineLogStore> store_;
    std::map<QString, Truths> truths_;  // per log or channel, read once

    // The returned reference stays valid while other names are added, because inserting into a
    // std::map does not move its existing elements. Callers may therefore hold one across further
    // calls.
    const Truths& truths(const QString& name) {
        auto found = truths_.find(name);
        if (found == truths_.end()) {
            // Names in all_channels are read through the classic view, others through the channel
            // view. Each expected list thus comes from the same kind of view as the reader it is
            // compared with.
            const bool classic =
                std::find(sources::all_channels.begin(), sources::all_channels.end(), name) !=
                sources::all_channels.end();
            found = truths_
                        .emplace(name, classic ? classic_records(*store_, name)
                                               : channel_events(*store_, name))
                        .first;
        }
        return found->second;
    }
};

void ReadersOnStoreTest::initTestCase() {
    // July is chosen on purpose: a zone at UTC in winter with summer time, such as London's, would
    // pass a January check and then shift every summer time.
    QCOMPARE(QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::LocalTime).offsetFromUtc(), 0);
    QVERIFY(dir_.isValid());
    folder_ = dir_.filePath(QStringLiteral("store"));
    QProcess tool;
    // With the seed and the time given, the ranges counted back from `now` meet the same events
    // whenever the test runs.
    tool.start(demo_tool(), {"--out", folder_, "--events", "3000", "--seed", "5", "--now",
                             "2024-03-05T13:07:09Z"});
    // False both when the tool does not start and when it takes longer than two minutes;
    // errorString tells which.
    QVERIFY2(tool.waitForFinished(120000), qPrintable(tool.errorString()));
    // The exit code means something only after a normal exit, so the status is tested first.
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
             tool.readAllStandardError().constData());
    store_ = std::make_unique<OfflineLogStore>(folder_.toStdString());
    for (const QString name : {"Application", "System", "Security"}) {
        // Guards the comparisons that follow: if the views gave nothing, expected and fetched
        // lists would both be empty and agree. It also fills the cache for the three logs.
        QVERIFY2(truths(name).size() > 300, qPrintable(name));
    }
}

// "All": each log's newest per_cap matching rows, merged newest first (ties: higher EventID),
// cut to max_rows. The older window lies behind several batches newer than its end: the early
// stop must not give up on them.
void ReadersOnStoreTest::allTakesShares_data() {
    QTest::addColumn<QDateTime>("frm");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("max_rows");
    // The rows vary the range and the limit separately, so that in some the share of each log is
    // small against what the range holds.
    QTest::newRow("last 24h, 100") << now.addDays(-1) << now << 100;
    QTest::newRow("last 30d, 100") << now.addDays(-30) << now << 100;
    QTest::newRow("last 30d, 1000") << now.addDays(-30) << now << 1000;
    QTest::newRow("last 1h, 10") << now.addSecs(-3600) << now << 10;
    // The range ends ten days back, so the reader has to pass over newer records before it meets
    // the first match.
    QTest::newRow("20 to 10 days ago, 100") << now.addDays(-20) << now.addDays(-10) << 100;
    QTest::newRow("20 to 10 days ago, 10000") << now.addDays(-20) << now.addDays(-10) << 10000;
}

void ReadersOnStoreTest::allTakesShares() {
    QFETCH(QDateTime, frm);
    QFETCH(QDateTime, to);
    QFETCH(int, max_rows);
    const EventRows rows = fetch(*store_, "All", frm, to, max_rows, all_levels);

    // The share is asked of the code under test, so the expected rows follow a change of its rule
    // without an edit here.
    const int cap = sources::per_cap(max_rows);
    EventRows expected;
    // Each log is cut to its share before anything is merged. Merging first and cutting afterwards
    // would let a busy log push out the rows of a quiet one.
    for (const QLatin1String log : sources::all_channels) {
        for (const Truth& t : first_matching(truths(log), frm, to, cap)) {
            expected.append(t.row);
        }
        QVERIFY(std::count_if(rows.begin(), rows.end(),
                              [&](const EventRow& r) { return r.Channel == log; }) <= cap);
    }
    // Rows with equal time and ID keep the order of all_channels, in which they were added. An
    // unstable sort could swap them, and as the key names the channel, the comparison below would
    // then fail at random.
    std::stable_sort(expected.begin(), expected.end(), [](const EventRow& a, const EventRow& b) {
        return a.Time != b.Time ? a.Time > b.Time : a.EventID > b.EventID;
    });
    // mid() returns the whole list when it is shorter than max_rows.
    expected = expected.mid(0, max_rows);

    // The range and order checks below hold for an empty list too, so rows are required first.
    QVERIFY(!rows.isEmpty());
    QVERIFY(rows.size() <= max_rows);
    QVERIFY(within(rows, frm, to));
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const EventRow& a = rows[i - 1];
        const EventRow& b = rows[i];
        // Checked pair by pair so that a failure names the two rows standing in the wrong order.
        QVERIFY2(a.Time > b.Time || (a.Time == b.Time && a.EventID >= b.EventID),
                 qPrintable(key(a) + " before " + key(b)));
    }
    QCOMPARE(keys(rows), keys(expected));
}

void ReadersOnStoreTest::singleLogNewestFirst_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<QDateTime>("frm");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("max_rows");
    QTest::newRow("System, last 24h") << "System" << now.addDays(-1) << now << 100;
    QTest::newRow("Security, last 30d") << "Security" << now.addDays(-30) << now << 50;
    QTest::newRow("Application, 20 to 10 days ago")
        << "Application" << now.addDays(-20) << now.addDays(-10) << 100;
    // qualifierIdsAreWhole finds the whole System log within 90 days, so this range lies before
    // all of it. No rows are expected, and the reader has to end by itself.
    QTest::newRow("System, before the oldest record")
        << "System" << now.addDays(-400) << now.addDays(-300) << 100;
}

void ReadersOnStoreTest::singleLogNewestFirst() {
    QFETCH(QString, log);
    QFETCH(QDateTime, frm);
    QFETCH(QDateTime, to);
    QFETCH(int, max_rows);
    const EventRows rows = fetch(*store_, log, frm, to, max_rows);
    QVERIFY(
        std::all_of(rows.begin(), rows.end(), [&](const EventRow& r) { return r.Channel == log; }));
    QVERIFY(newest_first(rows));
    QVERIFY(within(rows, frm, to));
    // There is no check for a non-empty result here, since the last table row expects none. The
    // lists must agree in length, order and content.
    QCOMPARE(keys(rows), keys(first_matching(truths(log), frm, to, max_rows)));
}

// Users come from the account map of the store (accounts.txt) and the well-known SIDs; any
// other SID gives an empty user, and the record is still taken. The demo's Security audit
// records carry no user SID, as Windows writes them: their users stay empty.
void ReadersOnStoreTest::usersResolvedOnDemoStore() {
    const QHash<QString, QString> well_known_names{
        {"S-1-5-18", "SYSTEM"}, {"S-1-5-19", "LOCAL SERVICE"}, {"S-1-5-20", "NETWORK SERVICE"}};
    QHash<QString, QString> listed;
    QFile accounts(folder_ + QStringLiteral("/accounts.txt"));
    QVERIFY(accounts.open(QIODevice::ReadOnly));
    // An entry is one line with a SID, a tab and an account name. Lines starting with # and lines
    // without exactly two fields are skipped, which covers the empty piece after a final line end.
    for (const QByteArray& line : accounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 2 && !line.startsWith('#')) {
            listed.insert(QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1]));
        }
    }
    // With an empty map no SID could be found in it, and the reason would be harder to see from
    // the counts at the end.
    QVERIFY(!listed.isEmpty());

    // Each counter stands for one way a SID can go. They are checked at the end, because the loop
    // would also pass on a store that never takes one of these ways.
    int well_known = 0, from_map = 0, unresolved = 0;
    for (const QString log : {"Application", "System", "Security"}) {
        const Truths expected = first_matching(truths(log), now.addDays(-30), now, 1000);
        const EventRows rows = fetch(*store_, log, now.addDays(-30), now, 1000);
        // Equal key lists also mean equal lengths, so expected[i] below is in range and belongs to
        // rows[i].
        QCOMPARE(keys(rows), keys(expected));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Stays empty when there is no SID or when it is unknown. A null and an empty QString
            // compare equal, so either form of empty user is accepted.
            QString want;
            if (const auto& sid = expected[i].sid) {
                const QString text = QString::fromStdString(*sid);
                // Well-known SIDs are looked up before the list, so a listed entry for one of them
                // would not change the expected name.
                if (well_known_names.contains(text)) {
                    want = well_known_names.value(text);
                    ++well_known;
                } else if (listed.contains(text)) {
                    want = listed.value(text);
                    ++from_map;
                } else {
                    ++unresolved;
                }
            }
            QCOMPARE(rows[i].User, want);
        }
    }
    QVERIFY(well_known > 0);
    QVERIFY(from_map > 0);
    QVERIFY(unresolved > 0);
}

// Security audit records as Windows writes them carry no user SID; one that does shows its
// account the same way as the other logs.
void ReadersOnStoreTest::securityUsers() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string alice = "S-1-5-21-1-2-3-1013";
    // Gives back the builder, so a user can still be added to single events below. The first event
    // goes without one.
    auto audit = [](const char* time, const char* message) {
        return EventXml()
            .channel("Security")
            .provider("Microsoft-Windows-Security-Auditing")
            .id(4624)
            .level(0)
            .keywords("0x8020000000000000")
            .time(time)
            .data(message, "Marker");
    };
    QVERIFY(ravelstone::test::write_log(
        dir.path(), "Security",
        {audit("2024-03-05T10:00:00.0000000Z", "no sid"),
         audit("2024-03-05T10:00:01.0000000Z", "system").user("S-1-5-18"),
         audit("2024-03-05T10:00:02.0000000Z", "network service").user("S-1-5-20"),
         audit("2024-03-05T10:00:03.0000000Z", "listed").user(alice),
         audit("2024-03-05T10:00:04.0000000Z", "unknown").user("S-1-5-21-1-2-3-4242")}));
    QFile accounts(dir.filePath(QStringLiteral("accounts.txt")));
    QVERIFY(accounts.open(QIODevice::WriteOnly));
    // The comment line is there to be skipped, and the entry uses a tab as its separator.
    accounts.write(QByteArray::fromStdString("# map\n" + alice + "\talice\n"));
    // Closing writes out what is still buffered; the store opened next might otherwise find the
    // file empty.
    accounts.close();

    OfflineLogStore store(dir.path().toStdString());
    const EventRows rows = fetch(store, "Security", now.addDays(-1), now, 100);
    QStringList seen;
    for (const EventRow& row : rows) {
        seen << row.Message + '=' + row.User;
    }
    // Newest first, so the order is the reverse of the writing above. The unlisted SID and the
    // missing one both give an empty name, and neither loses its event.
    QCOMPARE(seen, QStringList({"unknown=", "listed=alice", "network service=NETWORK SERVICE",
                                "system=SYSTEM", "no sid="}));
    // These events carry level 0, which on this path names "Critical" in
    // fieldsOutOfRangeKeepTheEvent. For audit events it must not.
    QVERIFY(std::all_of(rows.begin(), rows.end(),
                        [](const EventRow& r) { return r.Level == "Information"; }));
}

// The demo System log writes Service Control Manager events with qualifiers 16384 and 49152
// and a disk event whose whole ID 0xC0040007 has its top bit set.
void ReadersOnStoreTest::qualifierIdsAreWhole() {
    const QDateTime frm = now.addDays(-90);
    const EventRows rows = fetch(*store_, "System", frm, now, 10000);
    // 90 days and a limit of 10000 take in the whole log, so the checks below see every record and
    // not a sample.
    QCOMPARE(rows.size(), static_cast<qsizetype>(truths("System").size()));
    // The qualifiers form the upper 16 bits and the event code the lower ones: 16384 * 65536 +
    // 7036 = 1073748860.
    const qint64 state_change = (qint64(16384) << 16) | 7036;
    // 3221487623 in decimal. Held in a signed 32-bit number it would be negative, which is why IDs
    // are 64 bits wide here and why the range check below starts at 0.
    const qint64 bad_block = 0xC0040007LL;
    const auto has = [&](qint64 id) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const EventRow& r) { return r.EventID == id; });
    };
    QVERIFY(has(state_change));
    QVERIFY(has(bad_block));
    // 7036 and 7 are the lower halves of the two IDs above. Finding one would mean that the
    // qualifiers had been dropped.
    QVERIFY(!has(7036));
    QVERIFY(!has(7));
    QVERIFY(std::all_of(rows.begin(), rows.end(), [](const EventRow& r) {
        return r.EventID >= 0 && r.EventID <= 0xFFFFFFFFLL;
    }));

    // The identifier filter compares the same whole value.
    for (const qint64 id : {state_change, bad_block}) {
        const EventRows only = fetch(*store_, "System", frm, now, 10000, {}, std::nullopt, id);
        QVERIFY(!only.isEmpty());
        QVERIFY(std::all_of(only.begin(), only.end(),
                            [&](const EventRow& r) { return r.EventID == id; }));
        // The filtered count equals the number of such rows in the unfiltered result, so the
        // filter takes nothing wrong and also loses nothing.
        QCOMPARE(only.size(), std::count_if(rows.begin(), rows.end(),
                                            [&](const EventRow& r) { return r.EventID == id; }));
    }
    // Asking for 7 must not find 0xC0040007 by its lower half.
    QVERIFY(fetch(*store_, "System", frm, now, 10000, {}, std::nullopt, 7).isEmpty());
}

void ReadersOnStoreTest::levelFilter_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<Levels>("levels");
    QTest::newRow("System errors") << "System" << Levels{"Error"};
    // Two levels in one set: a row is taken if it has either of them.
    QTest::newRow("System warnings and critical") << "System" << Levels{"Warning", "Critical"};
    QTest::newRow("Security audit failures") << "Security" << Levels{"Error"};
    QTest::newRow("Application information") << "Application" << Levels{"Information"};
}

void ReadersOnStoreTest::levelFilter() {
    QFETCH(QString, log);
    QFETCH(Levels, levels);
    const QDateTime frm = now.addDays(-30);
    // The limit of 200 applies after the filter. The reader has to go on past records of other
    // levels until it has 200 matches or leaves the range.
    const EventRows rows = fetch(*store_, log, frm, now, 200, levels);
    QVERIFY(!rows.isEmpty());
    QVERIFY(std::all_of(rows.begin(), rows.end(),
                        [&](const EventRow& r) { return levels.contains(r.Level); }));
    QCOMPARE(keys(rows), keys(first_matching(truths(log), frm, now, 200, [&](const EventRow& r) {
                 return levels.contains(r.Level);
             })));
}

// Case-insensitive substring of the message (first insertion string) and the source name.
void ReadersOnStoreTest::textFilter_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("needle");  // what every row's "message source" text holds
    // The query is given in one case and the needle in lower case, so rows are found only if the
    // reader ignores case.
    QTest::newRow("message, other case") << "System"
                                         << "PRINT spooler"
                                         << "print spooler";
    QTest::newRow("source name only") << "System"
                                      << "service control"
                                      << "service control";
    // Ü and ü differ outside ASCII, so folding only A to Z would miss these rows.
    QTest::newRow("non-ASCII") << "System"
                               << "ÜBERWACHUNG"
                               << "überwachung";
    // qualifierIdsAreWhole shows that the log holds events with 7036 in their ID. They must not be
    // found by it unless the digits also stand in the message or the source name.
    QTest::newRow("event id digits are not text") << "System"
                                                  << "7036"
                                                  << "7036";
}

void ReadersOnStoreTest::textFilter() {
    QFETCH(QString, log);
    QFETCH(QString, query);
    QFETCH(QString, needle);
    const QDateTime frm = now.addDays(-30);
    // Written separately from the reader as the rule to compare with. The space between the parts
    // keeps a needle of one word from matching across the end of the message and the start of the
    // source name.
    const auto holds = [&](const EventRow& r) {
        return (r.Message.toLower() + ' ' + r.Provider.toLower()).contains(needle);
    };
    const EventRows rows = fetch(*store_, log, frm, now, 300, {}, query);
    QVERIFY(std::all_of(rows.begin(), rows.end(), holds));
    QCOMPARE(keys(rows), keys(first_matching(truths(log), frm, now, 300, holds)));
    // For the digits an empty result is a right answer; for the other queries it would mean that
    // nothing was tested.
    if (needle != QLatin1String("7036")) {
        QVERIFY(!rows.isEmpty());
    }
}

void ReadersOnStoreTest::channelReader_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QDateTime>("frm");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("max_rows");
    QTest::addColumn<Levels>("levels");
    QTest::newRow("Sysmon, last 24h") << sysmon << now.addDays(-1) << now << 100 << Levels{};
    QTest::newRow("Sysmon, 20 to 10 days ago")
        << sysmon << now.addDays(-20) << now.addDays(-10) << 100 << Levels{};
    // With all five levels named, the filter still runs. An event whose level has another name
    // would be missing from both lists.
    QTest::newRow("Sysmon, last 30d, all levels")
        << sysmon << now.addDays(-30) << now << 2000 << all_levels;
    // A small limit together with a filter: the ten rows have to be the newest of those two
    // levels, not what is left of the newest ten events.
    QTest::newRow("PowerShell, last 24h, warnings and verbose")
        << powershell << now.addDays(-1) << now << 10 << Levels{"Warning", "Verbose"};
}

void ReadersOnStoreTest::channelReader() {
    QFETCH(QString, path);
    QFETCH(QDateTime, frm);
    QFETCH(QDateTime, to);
    QFETCH(int, max_rows);
    QFETCH(Levels, levels);
    const EventRows rows =
        fetch(*store_, QStringLiteral("Advanced: ") + path, frm, to, max_rows, levels);
    QVERIFY(rows.size() <= max_rows);
    QVERIFY(within(rows, frm, to));
    QVERIFY(newest_first(rows));
    // Rows carry the bare path, without the "Advanced: " used to ask for them. On this way the
    // user is always empty, unlike in the classic logs.
    QVERIFY(std::all_of(rows.begin(), rows.end(),
                        [&](const EventRow& r) { return r.Channel == path && r.User.isEmpty(); }));
    const Truths expected = first_matching(truths(path), frm, to, max_rows, [&](const EventRow& r) {
        return levels.isEmpty() || levels.contains(r.Level);
    });
    QVERIFY(!expected.empty());
    QCOMPARE(keys(rows), keys(expected));
    // The keys have just matched, so both lists are equally long and index i means the same event.
    // The three fields compared here are not in the key.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].Provider, expected[i].row.Provider);
        QCOMPARE(rows[i].Level, expected[i].row.Level);
        QCOMPARE(rows[i].Message, expected[i].row.Message);
    }
}

// The identifier goes to the store in the query; 0 adds no clause.
void ReadersOnStoreTest::channelEventIdFilter_data() {
    QTest::addColumn<qint64>("event_id");
    QTest::addColumn<bool>("filters");
    QTest::newRow("process create") << qint64(1) << true;
    QTest::newRow("network connection") << qint64(3) << true;
    // An ID that no event has must give an empty result, not fall back to the unfiltered rows.
    QTest::newRow("absent id") << qint64(999999) << true;
    // `filters` tells the expected side to ignore the ID, so 0 must give the same rows as no ID at
    // all.
    QTest::newRow("0 keeps every id") << qint64(0) << false;
}

void ReadersOnStoreTest::channelEventIdFilter() {
    QFETCH(qint64, event_id);
    QFETCH(bool, filters);
    const QDateTime frm = now.addDays(-30);
    const EventRows rows = fetch(*store_, QStringLiteral("Advanced: ") + sysmon, frm, now, 500, {},
                                 std::nullopt, event_id);
    // The expected list is cut to 500 after the ID check. If the reader limited first and filtered
    // later, it would return too few rows.
    QCOMPARE(keys(rows), keys(first_matching(truths(sysmon), frm, now, 500, [&](const EventRow& r) {
                 return !filters || r.EventID == event_id;
             })));
    if (event_id != 999999) {
        QVERIFY(!rows.isEmpty());
    }
}

void ReadersOnStoreTest::missingChannelGivesNoRows() {
    const EventRows rows =
        fetch(*store_, QStringLiteral("Advanced: Microsoft-Windows-Nothing/Operational"),
              now.addDays(-90), now, 100);
    // A path with no log behind it leads to an empty list, the same as a channel without matching
    // events.
    QVERIFY(rows.isEmpty());
}

// Both ends of the range hold. A classic row's time is its second, so an event in the last
// second of the range is taken; the channel query compares SystemTime as the instant it is.
void ReadersOnStoreTest::rangeEndsAreInclusive_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QStringList>("markers");
    // The event at 13:00:00.5 is read as 13:00:00, equal to To, and is taken. The one a tick
    // before 12:00 is read as 11:59:59 and stays out, so cutting the fraction never pulls an event
    // in at the lower end.
    QTest::newRow("classic") << "System"
                             << QStringList{"within to's second", "at to", "between", "at from"};
    // Here 13:00:00.5 is compared with its fraction and lies after To.
    QTest::newRow("channel") << "Advanced: Test/Operational"
                             << QStringList{"at to", "between", "at from"};
}

void ReadersOnStoreTest::rangeEndsAreInclusive() {
    QFETCH(QString, channel);
    QFETCH(QStringList, markers);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<EventXml> events;
    for (const auto& [time, marker] : std::vector<std::pair<std::string, std::string>>{
             {"2024-03-05T11:59:59.9999999Z", "before"},
             {"2024-03-05T12:00:00.0000000Z", "at from"},
             {"2024-03-05T12:30:00.0000000Z", "between"},
             {"2024-03-05T13:00:00.0000000Z", "at to"},
             {"2024-03-05T13:00:00.5000000Z", "within to's second"},
             {"2024-03-05T13:00:01.0000000Z", "after"}}) {
        // The marker is written twice because the readers take a row's message from different
        // places: the classic one from the first data string, the channel one from the rendered
        // message.
        events.push_back(EventXml().time(time).data(marker).message(marker));
    }
    // The same events go into a classic log and a channel of one store, so both table rows read
    // equal data and differ only in the reader.
    QVERIFY(ravelstone::test::write_log(dir.path(), "System", events));
    QVERIFY(ravelstone::test::write_log(dir.path(), "Test/Operational", events));
    OfflineLogStore store(dir.path().toStdString());
    const QDateTime frm = naive_datetime(QDate(2024, 3, 5), QTime(12, 0));
    const QDateTime to = naive_datetime(QDate(2024, 3, 5), QTime(13, 0));
    const EventRows rows = fetch(store, channel, frm, to, 100);
    QStringList seen;
    for (const EventRow& row : rows) {
        seen << row.Message;
    }
    QCOMPARE(seen, markers);
}

// A range whose To is an event's time, to the millisecond, holds that event on both readers,
// and the channel reader leaves out what comes after To within its second. The classic reader
// sees times to the second only, so it takes the whole second.
void ReadersOnStoreTest::rangeEndingAtAnEventHoldsIt_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QTime>("to");
    QTest::addColumn<QStringList>("markers");
    const QTime at_250(13, 0, 0, 250);
    // To at .250 still takes the event at .750, since both are read as 13:00:00 and To lies after
    // that.
    QTest::newRow("classic, to at .250") << "System" << at_250 << QStringList{"at .750", "at .250"};
    QTest::newRow("channel, to at .250")
        << "Advanced: Test/Operational" << at_250 << QStringList{"at .250"};
    QTest::newRow("channel, to at .750") << "Advanced: Test/Operational" << QTime(13, 0, 0, 750)
                                         << QStringList{"at .750", "at .250"};
    // The last millisecond of the second takes both events and still leaves out the one at
    // 13:00:01.
    QTest::newRow("channel, to at .999") << "Advanced: Test/Operational" << QTime(13, 0, 0, 999)
                                         << QStringList{"at .750", "at .250"};
    // One millisecond less than the event's time is enough to exclude it, so the result is empty.
    QTest::newRow("channel, to a tick before .250")
        << "Advanced: Test/Operational" << QTime(13, 0, 0, 249) << QStringList{};
}

void ReadersOnStoreTest::rangeEndingAtAnEventHoldsIt() {
    QFETCH(QString, channel);
    QFETCH(QTime, to);
    QFETCH(QStringList, markers);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<EventXml> events;
    for (const auto& [time, marker] : std::vector<std::pair<std::string, std::string>>{
             {"2024-03-05T13:00:00.2500000Z", "at .250"},
             {"2024-03-05T13:00:00.7500000Z", "at .750"},
             {"2024-03-05T13:00:01.0000000Z", "after"}}) {
        events.push_back(EventXml().time(time).data(marker).message(marker));
    }
    QVERIFY(ravelstone::test::write_log(dir.path(), "System", events));
    QVERIFY(ravelstone::test::write_log(dir.path(), "Test/Operational", events));
    OfflineLogStore store(dir.path().toStdString());
    const QDateTime frm = naive_datetime(QDate(2024, 3, 5), QTime(12, 0));
    // From is an hour before the first event, so only the end of the range is tested.
    const EventRows rows = fetch(store, channel, frm, naive_datetime(QDate(2024, 3, 5), to), 100);
    QStringList seen;
    for (const EventRow& row : rows) {
        seen << row.Message;
    }
    QCOMPARE(seen, markers);
}

// The logs' clock ends the default range at the newest event the overview names: every reader
// takes that event, whatever fraction of a second (to the 100-ns tick) its time carries.
void ReadersOnStoreTest::logsClockHoldsTheNewestEvent_data() {
    QTest::addColumn<QString>("newest");
    // The fractions cover a whole second, a half, one that does not fit into milliseconds, and one
    // tick after and one tick before a full second.
    for (const char* time : {"2024-03-05T13:00:00.0000000Z", "2024-03-05T13:00:00.5000000Z",
                             "2024-03-05T13:00:00.1234567Z", "2024-03-05T13:00:00.0000001Z",
                             "2024-03-05T13:00:00.9999999Z"}) {
        QTest::newRow(time) << QString::fromLatin1(time);
    }
}

void ReadersOnStoreTest::logsClockHoldsTheNewestEvent() {
    QFETCH(QString, newest);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::vector<EventXml> events{
        EventXml().record(1).time("2024-03-05T12:30:00.0000000Z").data("older").message("older"),
        EventXml().record(2).time(newest.toStdString()).data("newest").message("newest")};
    QVERIFY(ravelstone::test::write_log(dir.path(), "System", events));
    QVERIFY(ravelstone::test::write_log(dir.path(), "Test/Operational", events));
    OfflineLogStore store(dir.path().toStdString());
    const auto overview = store.logs_overview();
    // There may be no overview, or one without a newest time, so both are checked before the value
    // is used.
    QVERIFY(overview && overview->newest_ms);
    // The overview gives whole milliseconds, which cannot hold .1234567 or .0000001 exactly. The
    // range built from it must take in the event all the same. as_naive then drops the zone and
    // keeps the clock reading, the form the fetch functions expect.
    const QDateTime to = sources::as_naive(QDateTime::fromMSecsSinceEpoch(*overview->newest_ms));
    // The older event lies half an hour before the newest and is well inside the hour. If only
    // "older" came back, the upper end would be at fault.
    const QDateTime frm = to.addSecs(-3600);
    for (const QString channel : {"System", "Advanced: Test/Operational"}) {
        QStringList seen;
        for (const EventRow& row : fetch(store, channel, frm, to, 100)) {
            seen << row.Message;
        }
        QCOMPARE(seen, (QStringList{"newest", "older"}));
    }
}

// A Level, Keywords or Qualifiers text that no Windows event can carry (Level is a byte,
// Qualifiers 16 bits, Keywords hexadecimal) loses only that field: on the classic path it counts
// as absent (level 0, which names "Critical"; qualifiers 0), the channel path shows the level as
// written.
void ReadersOnStoreTest::fieldsOutOfRangeKeepTheEvent_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QStringList>("rows");  // message, level, event id; newest first
    // A good event stands before and after each odd one, so a reader that stopped at an odd event
    // would lose the good ones older than it. The ID stays 7036 throughout: 70000 must not be
    // shifted into its upper half.
    QTest::newRow("classic") << "System"
                             << QStringList{
                                    "good 4 Information 7036", "qualifiers 70000 Information 7036",
                                    "good 3 Information 7036", "keywords 0xZZ Information 7036",
                                    "good 2 Information 7036", "level 300 Critical 7036",
                                    "good 1 Information 7036"};
    QTest::newRow("channel") << "Advanced: Test/Operational"
                             << QStringList{
                                    "good 4 Information 7036", "qualifiers 70000 Information 7036",
                                    "good 3 Information 7036", "keywords 0xZZ Information 7036",
                                    "good 2 Information 7036", "level 300 300 7036",
                                    "good 1 Information 7036"};
}

void ReadersOnStoreTest::fieldsOutOfRangeKeepTheEvent() {
    QFETCH(QString, channel);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<std::pair<std::string, EventXml>> kinds{
        {"good 1", EventXml()}, {"level 300", EventXml().level(300)},
        {"good 2", EventXml()}, {"keywords 0xZZ", EventXml().keywords("0xZZ")},
        {"good 3", EventXml()}, {"qualifiers 70000", EventXml().qualifiers("70000")},
        {"good 4", EventXml()}};
    std::vector<EventXml> events;
    // Record numbers start at 1, and each event comes a minute after the one before, from 12:00 to
    // 12:06. The time text has room for one digit of k, so it holds for ten entries at most.
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        auto& [text, event] = kinds[k];
        events.push_back(event.record(k + 1)
                             .time("2024-03-05T12:0" + std::to_string(k) + ":00Z")
                             .data(text)
                             .message(text));
    }
    QVERIFY(ravelstone::test::write_log(dir.path(), "System", events));
    QVERIFY(ravelstone::test::write_log(dir.path(), "Test/Operational", events));
    OfflineLogStore store(dir.path().toStdString());
    const EventRows taken = fetch(store, channel, naive_datetime(QDate(2024, 3, 5), QTime(12, 0)),
                                  naive_datetime(QDate(2024, 3, 5), QTime(13, 0)), 100);
    QStringList seen;
    for (const EventRow& row : taken) {
        seen << QStringLiteral("%1 %2 %3").arg(row.Message, row.Level).arg(row.EventID);
    }
    QCOMPARE(seen, rows);
}

// Get-WinEvent … ToXml writes the newest event first. Read from its end, such a file gave its
// oldest events, and the early stop gave up on "Last 24h" before reaching any.
void ReadersOnStoreTest::newestFirstExport_data() {
    QTest::addColumn<QString>("channel");
    QTest::newRow("classic") << "Application";
    QTest::newRow("channel") << "Advanced: Microsoft-Windows-PowerShell/Operational";
}

void ReadersOnStoreTest::newestFirstExport() {
    QFETCH(QString, channel);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // "Advanced: " is ten characters long. The log is written under the bare path, while the fetch
    // below uses the full channel text.
    const QString path = channel.startsWith("Advanced: ") ? channel.mid(10) : channel;
    std::vector<EventXml> events;
    // The newest event is written first, a minute before `now`, and the others follow two hours
    // apart, about 33 days in all. Record numbers fall from 5000 along with the times.
    for (int k = 0; k < 400; ++k) {
        const QDateTime at = now.addSecs(-7200LL * k - 60);
        events.push_back(EventXml()
                             .record(std::uint64_t(5000 - k))
                             .time(at.toString("yyyy-MM-ddTHH:mm:ss.0000000Z").toStdString())
                             .data("event " + std::to_string(k))
                             .message("event " + std::to_string(k)));
    }
    QVERIFY(ravelstone::test::write_log(dir.path(), path.toStdString(), events));
    OfflineLogStore store(dir.path().toStdString());

    const EventRows day = fetch(store, channel, now.addDays(-1), now, 100);
    // Event k lies 7200 * k + 60 seconds back. 86400 seconds take in k = 0 to 11, as 11 gives
    // 79260 and 12 gives 86460, so twelve events remain.
    QCOMPARE(day.size(), 12);
    QCOMPARE(day.front().Message, QStringLiteral("event 0"));
    QVERIFY(newest_first(day));
    // 90 days cover all 400 events, so here the limit does the cutting. The ten newest are events
    // 0 to 9; reading from the wrong end would give numbers near 399.
    const EventRows newest = fetch(store, channel, now.addDays(-90), now, 10);
    QCOMPARE(newest.size(), 10);
    QCOMPARE(newest.back().Message, QStringLiteral("event 9"));
}

void ReadersOnStoreTest::catalogueFromStore() {
    QStringList stored = sources::list_all_event_logs(*store_);
    // Sorted here because the order in which the store lists its logs is not part of what is
    // checked.
    stored.sort();
    QCOMPARE(stored,
             QStringList({"Application", "Microsoft-Windows-PowerShell/Operational",
                          "Microsoft-Windows-Sysmon/Operational",
                          "Microsoft-Windows-TaskScheduler/Operational",
                          "Microsoft-Windows-Windows Defender/Operational", "Security", "System"}));
    // Compared without sorting, so the function itself has to return this order. The three classic
    // logs are left out.
    QCOMPARE(sources::get_advanced_providers(*store_),
             QStringList({"Microsoft-Windows-PowerShell/Operational",
                          "Microsoft-Windows-Sysmon/Operational",
                          "Microsoft-Windows-TaskScheduler/Operational",
                          "Microsoft-Windows-Windows Defender/Operational"}));

    // A store without the two always-offered channels still offers them.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(ravelstone::test::write_log(dir.path(), "System", {EventXml()}));
    QVERIFY(ravelstone::test::write_log(dir.path(), "Custom/Admin",
                                        {EventXml().channel("Custom/Admin")}));
    OfflineLogStore small(dir.path().toStdString());
    // System is a classic log and is not offered. Custom/Admin comes from the store, and the other
    // two names are added and sorted in with it.
    QCOMPARE(sources::get_advanced_providers(small),
             QStringList({"Custom/Admin", "Microsoft-Windows-PowerShell/Operational",
                          "Microsoft-Windows-Sysmon/Operational"}));
}

int main(int argc, char** argv) {
    // Local and UTC wall clocks agree here, whatever zone the machine is set to.
    ravelstone::test_support::use_time_zone("UTC");
    // Has to exist before the tests run: demo_tool asks it for the program's folder.
    QCoreApplication app(argc, argv);
    ReadersOnStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_readers_on_store.moc"
