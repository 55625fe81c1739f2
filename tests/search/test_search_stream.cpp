// Streamed searches on a small hand-made store: the rows come in the order the window's pipeline
// gives (a differential check over every kind of channel), a timeline of channels merges them
// newest first with one cap in all, "*" reads every channel, and events whose level has no name
// are counted where the default Levels leave them out. The zone is Berlin, and one log crosses
// the night its clocks went back, so that local times repeat.
#include <QtTest>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <utility>

#include "platform/offline/offline_store.h"
#include "search/search_pipeline.h"
#include "search/search_request.h"
#include "search/search_stream.h"
#include "search/search_text.h"
#include "sources/catalogue.h"
#include "sources/channel_reader.h"
#include "sources/channel_rows.h"
#include "support/event_xml.h"
#include "support/evtx_bytes.h"
#include "support/time_zone.h"

using namespace ravelstone;
using test::EventXml;

Q_DECLARE_METATYPE(ravelstone::SearchRequest)

namespace {

const QSet<QString> kDefaultLevels{"Critical", "Error", "Warning", "Information", "Verbose"};
const QString kSysmon = QStringLiteral("Microsoft-Windows-Sysmon/Operational");

// Events of one log in the order a log writes them (record ids rising with time).
std::vector<EventXml> log_of(const std::vector<EventXml>& newest_first) {
    std::vector<EventXml> out(newest_first.rbegin(), newest_first.rend());
    std::uint64_t record = 1;
    for (EventXml& event : out) {
        event.record(record++);
    }
    return out;
}

// An event named by `tag`: its message, and its first insertion string for the classic reader.
EventXml at(const std::string& utc, std::uint32_t id, const std::string& tag, int level = 4) {
    return EventXml().time(utc).id(id).level(level).data(tag).message(tag);
}

// Each row as "local time/EventID/Channel/first data item".
QStringList keys(const EventRows& rows) {
    QStringList out;
    for (const EventRow& row : rows) {
        out << row.Time.toString(QStringLiteral("MM-dd HH:mm:ss")) + u'/' +
                   QString::number(row.EventID) + u'/' + row.Channel + u'/' + row.Message;
    }
    return out;
}

SearchRequest request(const QString& channel, int max_rows,
                      const QSet<QString>& levels = kDefaultLevels) {
    SearchRequest r;
    r.frm = naive_datetime(QDate(2023, 10, 28), QTime(0, 0));
    r.to = naive_datetime(QDate(2024, 3, 6), QTime(0, 0));
    r.channel = channel;
    r.max_rows = max_rows;
    r.enabled_levels = levels;
    return r;
}

SearchRequest timeline(const QStringList& channels, int max_rows,
                       const QSet<QString>& levels = kDefaultLevels) {
    SearchRequest r = request(QString(), max_rows, levels);
    r.channel.reset();
    r.channels = channels;
    return r;
}

struct Streamed {
    EventRows rows;
    StreamOutcome outcome;
};

Streamed stream(const SearchRequest& r, platform::EventPlatform& platform) {
    Streamed out;
    const std::atomic_bool cancelled{false};
    out.outcome = stream_search(r, &platform, cancelled, [&out](EventRow&& row) {
        out.rows.append(std::move(row));
        return true;
    });
    return out;
}

// A timeline by its definition: each channel read alone up to the cap, one after the other,
// ordered newest first as the pipeline orders, then cut to the cap.
EventRows timeline_by_definition(const SearchRequest& r, const QStringList& paths,
                                 platform::EventPlatform& platform) {
    EventRows rows;
    for (const QString& path : paths) {
        rows += sources::fetch_events_modern(platform, r.frm, r.to, path, r.query, r.max_rows,
                                             r.enabled_levels, r.event_id, r.data);
    }
    order_newest_first(rows);
    return rows.mid(0, r.max_rows);
}

// The store, with a warning that its reading met to be taken after the search.
class WarnedStore final : public platform::EventPlatform {
public:
    WarnedStore(std::shared_ptr<platform::EventPlatform> store, std::string warning)
        : store_(std::move(store)), warnings_{std::move(warning)} {}
    platform::OpenClassicResult open_classic_log(const std::string& server,
                                                 const std::string& name) override {
        return store_->open_classic_log(server, name);
    }
    std::optional<std::string> lookup_account_name(const std::string& sid) override {
        return store_->lookup_account_name(sid);
    }
    platform::QueryResult query_channel(const std::string& path,
                                        const std::string& xpath) override {
        return store_->query_channel(path, xpath);
    }
    platform::OpenEnumResult open_channel_enum() override { return store_->open_channel_enum(); }
    std::vector<std::string> take_read_warnings() override { return std::exchange(warnings_, {}); }

private:
    std::shared_ptr<platform::EventPlatform> store_;
    std::vector<std::string> warnings_;
};

bool write_file(const QString& path, const test::Bytes& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

}  // namespace

class SearchStreamTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameRowsAsThePipeline_data();
    void sameRowsAsThePipeline();
    void timelineMergesNewestFirstWithOneCap_data();
    void timelineMergesNewestFirstWithOneCap();
    void everyChannel();
    void unnamedLevelsCounted();
    void failedChannelIsSkippedAndNamed();
    void cancelStopsTheChannelQueryWithinAFetch();
    void readWarningsReachBothFrontEnds_data();
    void readWarningsReachBothFrontEnds();
    void skippedRecordsReachBothFrontEnds_data();
    void skippedRecordsReachBothFrontEnds();

private:
    QTemporaryDir _dir;
    std::shared_ptr<platform::OfflineLogStore> _store;
};

void SearchStreamTest::initTestCase() {
    QVERIFY(_dir.isValid());
    const QString folder = _dir.path();
    // Two audit events of level 0 share their second with Sysmon's; Security and Sysmon share
    // 10:00:03 and Event ID 4672, which only the order of the channels decides.
    QVERIFY(test::write_log(
        folder, "Security",
        log_of({at("2024-03-05T10:00:07Z", 1102, "s5"),
                at("2024-03-05T10:00:05.900Z", 4625, "s2", 0),
                at("2024-03-05T10:00:05.100Z", 4624, "s1", 0),
                at("2024-03-05T10:00:03Z", 4672, "s3"), at("2024-03-05T09:59:59Z", 4624, "s4")})));
    QVERIFY(test::write_log(
        folder, kSysmon.toStdString(),
        log_of({at("2024-03-05T10:00:06Z", 1, "y3"), at("2024-03-05T10:00:05.500Z", 1, "y1"),
                at("2024-03-05T10:00:05Z", 3, "y2"), at("2024-03-05T10:00:03Z", 4672, "y4"),
                at("2024-03-05T09:59:00Z", 22, "y5", 2)})));
    // Same seconds within a log, Event IDs rising in reading order, and equal keys across logs.
    QVERIFY(test::write_log(
        folder, "Application",
        log_of({at("2024-03-05T10:00:05Z", 10, "a1"), at("2024-03-05T10:00:05Z", 20, "a2"),
                at("2024-03-05T10:00:01Z", 10, "a3"), at("2024-03-05T08:00:00Z", 10, "a4")})));
    // Berlin went from 03:00 summer time back to 02:00 at 01:00 UTC on 2023-10-29: 00:10Z and
    // 00:30Z read 02:10 and 02:30, 01:15Z and 01:40Z read 02:15 and 02:40.
    const std::vector<EventXml> night{
        at("2024-03-05T10:00:06Z", 7036, "n0"), at("2024-03-05T10:00:05Z", 20, "n1"),
        at("2023-10-29T01:40:00Z", 4, "n2"),    at("2023-10-29T01:15:00Z", 3, "n3"),
        at("2023-10-29T00:30:00Z", 2, "n4"),    at("2023-10-29T00:10:00Z", 1, "n5")};
    QVERIFY(test::write_log(folder, "System", log_of(night)));
    QVERIFY(test::write_log(folder, "Test/Clock", log_of(night)));
    _store = std::make_shared<platform::OfflineLogStore>(folder.toStdString());
}

void SearchStreamTest::sameRowsAsThePipeline_data() {
    QTest::addColumn<SearchRequest>("request");
    for (const int max : {100, 5, 3, 1}) {
        const QString cap = QStringLiteral(", max %1").arg(max);
        for (const QString& channel :
             {QStringLiteral("All"), QStringLiteral("System"), QStringLiteral("Security"),
              QString(), QStringLiteral("Advanced: ") + kSysmon,
              QStringLiteral("Advanced: Test/Clock"), QStringLiteral("Advanced: Security")}) {
            QTest::newRow(qPrintable((channel.isEmpty() ? QStringLiteral("\"\"") : channel) + cap))
                << request(channel, max);
        }
        QTest::newRow(qPrintable(QStringLiteral("Security, every level") + cap))
            << request(QStringLiteral("Advanced: Security"), max, {});
        QTest::newRow(qPrintable(QStringLiteral("All, Error only") + cap))
            << request(QStringLiteral("All"), max, {"Error"});
    }
}

void SearchStreamTest::sameRowsAsThePipeline() {
    QFETCH(SearchRequest, request);
    const std::atomic_bool cancelled{false};
    const SearchOutcome piped =
        run_search_pipeline(request, platform_search_source(_store), cancelled);
    QCOMPARE(piped.kind, SearchOutcome::Kind::Rows);
    const Streamed streamed = stream(request, *_store);
    QCOMPARE(streamed.outcome.kind, SearchOutcome::Kind::Rows);
    QCOMPARE(keys(streamed.rows), keys(piped.rows));
    QCOMPARE(streamed.outcome.rows, qint64(piped.rows.size()));
    QCOMPARE(streamed.outcome.unnamed_levels_left_out, piped.unnamed_levels_left_out);
}

void SearchStreamTest::timelineMergesNewestFirstWithOneCap_data() {
    QTest::addColumn<SearchRequest>("request");
    QTest::addColumn<QStringList>("expected");
    const QStringList security_then_sysmon{
        "03-05 11:00:07/1102/Security/s5",
        "03-05 11:00:06/1/" + kSysmon + "/y3",
        // Within a second the higher Event ID first, whatever the instants.
        "03-05 11:00:05/3/" + kSysmon + "/y2",
        "03-05 11:00:05/1/" + kSysmon + "/y1",
        // Equal keys: the channel listed first.
        "03-05 11:00:03/4672/Security/s3",
        "03-05 11:00:03/4672/" + kSysmon + "/y4",
        "03-05 10:59:59/4624/Security/s4",
        "03-05 10:59:00/22/" + kSysmon + "/y5",
    };
    QTest::newRow("two channels") << timeline({"Security", kSysmon}, 100) << security_then_sysmon;
    QTest::newRow("the cap counts rows of all channels")
        << timeline({"Security", kSysmon}, 3) << security_then_sysmon.mid(0, 3);
    QStringList sysmon_first = security_then_sysmon;
    sysmon_first.swapItemsAt(4, 5);
    QTest::newRow("the order of the channels breaks ties")
        << timeline({"Advanced: " + kSysmon, "Security", kSysmon}, 100) << sysmon_first;
    // Channel names compare without regard to ASCII case: a channel named again is read once.
    QTest::newRow("a channel named again in another case")
        << timeline({"Security", kSysmon, "security", "Advanced: " + kSysmon.toUpper()}, 100)
        << security_then_sysmon;
    QTest::newRow("every level") << timeline({"Security", kSysmon}, 5, {})
                                 << QStringList{"03-05 11:00:07/1102/Security/s5",
                                                "03-05 11:00:06/1/" + kSysmon + "/y3",
                                                "03-05 11:00:05/4625/Security/s2",
                                                "03-05 11:00:05/4624/Security/s1",
                                                "03-05 11:00:05/3/" + kSysmon + "/y2"};
    // The repeated hour: local times in order although the instants run the other way.
    QTest::newRow("clock set back")
        << timeline({"Test/Clock", kSysmon}, 100, {"Information"})
        << QStringList{
               "03-05 11:00:06/7036/Test/Clock/n0",   "03-05 11:00:06/1/" + kSysmon + "/y3",
               "03-05 11:00:05/20/Test/Clock/n1",     "03-05 11:00:05/3/" + kSysmon + "/y2",
               "03-05 11:00:05/1/" + kSysmon + "/y1", "03-05 11:00:03/4672/" + kSysmon + "/y4",
               "10-29 02:40:00/4/Test/Clock/n2",      "10-29 02:30:00/2/Test/Clock/n4",
               "10-29 02:15:00/3/Test/Clock/n3",      "10-29 02:10:00/1/Test/Clock/n5"};
}

void SearchStreamTest::timelineMergesNewestFirstWithOneCap() {
    QFETCH(SearchRequest, request);
    const Streamed streamed = stream(request, *_store);
    QCOMPARE(streamed.outcome.kind, SearchOutcome::Kind::Rows);
    QTEST(keys(streamed.rows), "expected");
    QCOMPARE(keys(streamed.rows),
             keys(timeline_by_definition(request, timeline_channels(request, *_store), *_store)));
    // The window receives the same rows, whole.
    const std::atomic_bool cancelled{false};
    QCOMPARE(keys(run_search_pipeline(request, platform_search_source(_store), cancelled).rows),
             keys(streamed.rows));
}

void SearchStreamTest::everyChannel() {
    const QStringList every = sources::list_all_event_logs(*_store);
    QCOMPARE(every.size(), 5);
    const SearchRequest all = timeline({"*"}, 1000, {});
    QCOMPARE(timeline_channels(all, *_store), every);
    const Streamed streamed = stream(all, *_store);
    QCOMPARE(streamed.rows.size(), 5 + 5 + 4 + 6 + 6);
    QCOMPARE(keys(streamed.rows), keys(timeline_by_definition(all, every, *_store)));
    QCOMPARE(keys(stream(timeline({"*"}, 7, {}), *_store).rows), keys(streamed.rows.mid(0, 7)));
}

// The two audit events of level 0 are left out under the default Levels, and counted, unless
// another filter would have left them out anyway.
void SearchStreamTest::unnamedLevelsCounted() {
    QCOMPARE(stream(timeline({"Security", kSysmon}, 100), *_store).outcome.unnamed_levels_left_out,
             qint64(2));
    QCOMPARE(stream(request("Advanced: Security", 100), *_store).outcome.unnamed_levels_left_out,
             qint64(2));
    SearchRequest only_s1 = request("Advanced: Security", 100);
    only_s1.query = QStringLiteral("s1");
    QCOMPARE(stream(only_s1, *_store).outcome.unnamed_levels_left_out, qint64(1));
    // Not with levels of the user's choosing, nor on the classic logs.
    QCOMPARE(stream(request("Advanced: Security", 100, {"Information"}), *_store)
                 .outcome.unnamed_levels_left_out,
             qint64(0));
    QCOMPARE(
        stream(request("Advanced: Security", 100, {}), *_store).outcome.unnamed_levels_left_out,
        qint64(0));
    const std::atomic_bool cancelled{false};
    QCOMPARE(run_search_pipeline(request("Advanced: Security", 100), platform_search_source(_store),
                                 cancelled)
                 .unnamed_levels_left_out,
             qint64(2));
}

void SearchStreamTest::failedChannelIsSkippedAndNamed() {
    const Streamed streamed = stream(timeline({"No/Such", kSysmon}, 100), *_store);
    QCOMPARE(streamed.outcome.kind, SearchOutcome::Kind::Rows);
    QCOMPARE(streamed.rows.size(), 5);
    QCOMPARE(streamed.outcome.channel_failures.size(), 1);
    QVERIFY2(streamed.outcome.channel_failures.front().startsWith(QStringLiteral("No/Such: ")),
             qPrintable(streamed.outcome.channel_failures.front()));
}

// With a sieve that passes over every event, one fetch would read the whole log; a cancelled
// search stops it at the next event, and the reader gives nothing more.
void SearchStreamTest::cancelStopsTheChannelQueryWithinAFetch() {
    std::atomic_bool cancelled{false};
    const SearchRequest range = request(QString(), 1);
    const sources::ChannelSearch search{*range.frm, *range.to, {}, kDefaultLevels, {}, {}};
    sources::ChannelRows rows(*_store, QStringLiteral("Test/Clock"), search, 100, &cancelled);
    QVERIFY(rows.next());
    cancelled = true;
    QVERIFY(!rows.next());
    QVERIFY(rows.failure().empty());

    platform::QueryResult opened = _store->query_channel(
        "Test/Clock", sources::channel_query_text(search.frm, search.to, {}).toStdString());
    QVERIFY(opened.query);
    opened.query->set_cancel(&cancelled);
    QCOMPARE(opened.query->next(10).events.size(), std::size_t(0));
    cancelled = false;
    QCOMPARE(opened.query->next(10).events.size(), std::size_t(6));
}

int main(int argc, char** argv) {
    ravelstone::test_support::use_time_zone("Europe/Berlin");
    QCoreApplication app(argc, argv);
    SearchStreamTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_search_stream.moc"

// A log file that stopped being read (it changed under the search) is told after the rows, by
// every kind of search, the streamed one and the window's.
void SearchStreamTest::readWarningsReachBothFrontEnds_data() {
    QTest::addColumn<SearchRequest>("request");
    QTest::newRow("one channel") << request("Advanced: " + kSysmon, 100);
    QTest::newRow("a timeline") << timeline({"Security", kSysmon}, 100);
    QTest::newRow("a classic log") << request("System", 100);
    QTest::newRow("All") << request("All", 100);
    QTest::newRow("one running total") << request("", 100);
}

void SearchStreamTest::readWarningsReachBothFrontEnds() {
    QFETCH(SearchRequest, request);
    const std::string warning = "a/System.evtx: changed while it was read";
    const QStringList expected{QString::fromStdString(warning)};
    WarnedStore streamed_store(_store, warning);
    QCOMPARE(stream(request, streamed_store).outcome.read_warnings, expected);
    const std::atomic_bool cancelled{false};
    const SearchOutcome outcome = run_search_pipeline(
        request, platform_search_source(std::make_shared<WarnedStore>(_store, warning)), cancelled);
    QCOMPARE(outcome.read_warnings, expected);
}

// Records that reading skips as damaged are told after the rows, one line per file however many
// were skipped, by the streamed search and the window's alike, read as a channel, as a classic
// log or in a timeline; a sound file tells nothing.
void SearchStreamTest::skippedRecordsReachBothFrontEnds_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("expected");  // a pattern of the one line; empty for none
    QTest::newRow("sound") << "Sound" << QString();
    QTest::newRow("a record that cannot be decoded")
        << "Undecodable"
        << "^Undecodable\\.evtx: 1 record skipped in chunk 0 at file offset 0x1000 \\(.+\\)$";
    QTest::newRow("one such record in each of two chunks")
        << "Twice"
        << "^Twice\\.evtx: 2 records skipped in 2 chunks \\(first in chunk 1 at file "
           "offset 0x11000, record 5 at chunk offset 0x[0-9a-f]+: .+\\)$";
    QTest::newRow("a chunk over its budget")
        << "Budget"
        << "^Budget\\.evtx: [1-9][0-9]+ records skipped in chunk 0 at file offset 0x1000 \\(record "
           "[0-9]+ at chunk offset 0x[0-9a-f]+: the chunk's records have taken the chunk's whole "
           "budget .+\\)$";
}

void SearchStreamTest::skippedRecordsReachBothFrontEnds() {
    QFETCH(QString, channel);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(write_file(dir.filePath("Sound.evtx"),
                       test::evtx_file({test::chunk_of_small_events(1, false)})));
    QVERIFY(write_file(dir.filePath("Undecodable.evtx"),
                       test::evtx_file({test::chunk_of_small_events(1, true)})));
    QVERIFY(write_file(dir.filePath("Twice.evtx"),
                       test::evtx_file({test::chunk_of_small_events(1, true),
                                        test::chunk_of_small_events(4, true)})));
    QVERIFY(write_file(dir.filePath("Budget.evtx"),
                       test::evtx_file({test::chunk_of_tiny_records_rendering_large()})));
    const auto store = std::make_shared<platform::OfflineLogStore>(dir.path().toStdString());

    const auto check = [&expected](const QStringList& lines) {
        if (expected.isEmpty()) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
            return;
        }
        QCOMPARE(lines.size(), 1);
        QVERIFY2(QRegularExpression(expected).match(lines.front()).hasMatch(),
                 qPrintable(lines.front()));
        QVERIFY2(lines.front().size() < 500, qPrintable(lines.front()));
    };
    for (const SearchRequest& r : {request("Advanced: " + channel, 100), request(channel, 100),
                                   timeline({channel, "Sound"}, 100)}) {
        const Streamed streamed = stream(r, *store);
        QVERIFY(streamed.outcome.read_warnings.isEmpty());
        check(streamed.outcome.skipped_records);
        const std::atomic_bool cancelled{false};
        const SearchOutcome outcome =
            run_search_pipeline(r, platform_search_source(store), cancelled);
        QVERIFY(outcome.read_warnings.isEmpty());
        check(outcome.skipped_records);
    }
}
