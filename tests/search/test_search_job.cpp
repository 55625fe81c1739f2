/*
 * Runs a SearchJob on the test's own thread against a lambda as the event source, and checks the
 * order and text of what it posts. A recorder takes the place of the window and turns posts into
 * short strings in a list owned by the test. Tests that call _search_worker cover the whole path:
 * range check, fetch, posted rows, then the closing busy and button posts. Tests that hand a ready
 * SearchOutcome to _report_outcome see just the reporting part, with no fetch and no closing
 * posts. Both calls have finished posting when they return, so the list can be read straight
 * after.
 */
#include <QRegularExpression>
#include <QtTest>

#include <memory>
#include <stdexcept>

#include "search/search_job.h"
#include "search/search_pipeline.h"
#include "search/worker_posts.h"
#include "support/window_fixture.h"

using namespace ravelstone;

namespace {

// All times fall on one day and carry 30.400 seconds. The status line shows hours and minutes
// alone, so 13:07:30.400 has to read 13:07 there.
QDateTime naive(int h, int mi) {
    return naive_datetime(QDate(2024, 3, 5), QTime(h, mi, 30, 400));
}

// Records every post as a short text; can be told to fail one kind of post.
class RecordingPosts final : public WorkerPosts {
public:
    // The log is borrowed, so the tests declare it before the job that owns the recorder, and it
    // outlives both. An empty fail_on makes no post fail.
    explicit RecordingPosts(QStringList* log, QString fail_on = {})
        : _log(log), _fail_on(std::move(fail_on)) {}

    // The rows of the latest successful post, kept so that a test can check their order and not
    // just their number.
    EventRows table_rows;
    EventRows chart_rows;

    void table(const EventRows& rows) override {
        // Recording comes first: when this post is set to fail, the throw leaves table_rows
        // untouched.
        record(QStringLiteral("table:%1").arg(rows.size()));
        table_rows = rows;
    }
    void status(const QString& text) override { record(QStringLiteral("status:") + text); }
    void note(const QString& text) override { record(QStringLiteral("note:") + text); }
    void charts(const EventRows& rows) override {
        record(QStringLiteral("charts:%1").arg(rows.size()));
        chart_rows = rows;
    }
    void busy(bool on) override { record(QStringLiteral("busy:%1").arg(on ? "on" : "off")); }
    void enable_buttons() override { record(QStringLiteral("enable")); }

private:
    void record(const QString& entry) {
        // Matching by prefix lets a test pick one post among several of a kind: "status:2" fails
        // the line that begins "status:2 events" but lets "status:Search error" through. The throw
        // comes before the append, so a failed post leaves no entry in the log.
        if (!_fail_on.isEmpty() && entry.startsWith(_fail_on)) {
            throw std::runtime_error("post failed");
        }
        _log->append(entry);
    }

    QStringList* _log;
    QString _fail_on;
};

// A range of exactly one hour, 13:07 to 14:07, which the job accepts. Tests that need a refused
// search spoil one field of it.
SearchRequest valid_request() {
    SearchRequest request;
    request.frm = naive(13, 7);
    request.to = naive(14, 7);
    request.channel = QStringLiteral("All");
    request.query = QStringLiteral("logon");
    request.max_rows = 50;
    request.enabled_levels = {QStringLiteral("Error")};
    request.event_id = 4625;
    return request;
}

// The status line up to the elapsed time, with the row count still open as %1. Its two times are
// those of valid_request, so changing one means changing the other.
const QString kStatusLine =
    QStringLiteral("status:%1 events \u2022 2024-03-05 13:07 \u2192 2024-03-05 14:07 \u2022 ");

}  // namespace

// The slots share no state: each test builds its own log, source and job, so they can run in any
// order or alone.
class SearchJobTest final : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void sourceReceivesTheSnapshotAndTheFlag();
    void rowsArePostedNewestFirst();
    void elapsedIsWholeMilliseconds();
    void failingEndStepStillTriesTheButtons();
    void readWarningsNoteFollowsTheStatusLine();
    void skippedRecordsNoteFollowsTheStatusLine();
    void unreadableDataTermClearsTheCharts();
    void unnamedLevelsNoteFollowsTheStatusLine_data();
    void unnamedLevelsNoteFollowsTheStatusLine();
};

void SearchJobTest::outcomes_data() {
    QTest::addColumn<int>("range");  // 0 valid, 1 From == To, 2 From later, 3 no From, 4 no To
    QTest::addColumn<QString>("fetch_failure");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("fail_post");
    QTest::addColumn<QStringList>("expected");  // "LINE:n" stands for the status line of n rows
    QTest::addColumn<bool>("source_called");

    // All four refused ranges expect the same posts. An empty range, From equal to To, counts as
    // refused too, and no charts entry appears.
    const QStringList invalid{"status:Invalid range.", "table:0", "busy:off", "enable"};
    QTest::newRow("from equals to") << 1 << QString() << 0 << QString() << invalid << false;
    QTest::newRow("from later than to") << 2 << QString() << 0 << QString() << invalid << false;
    QTest::newRow("no from") << 3 << QString() << 0 << QString() << invalid << false;
    QTest::newRow("no to") << 4 << QString() << 0 << QString() << invalid << false;
    // The exception's own text, "reader exploded", must not reach the status. The table is
    // emptied, but the charts get no post.
    QTest::newRow("fetch failed") << 0 << "reader exploded" << 0 << QString()
                                  << QStringList{"status:Error fetching events.", "table:0",
                                                 "busy:off", "enable"}
                                  << true;
    // Finding nothing is a success: it still gets a full status line, and the charts are posted
    // with zero rows, unlike after a failed fetch.
    QTest::newRow("zero rows") << 0 << QString() << 0 << QString()
                               << QStringList{"table:0", "LINE:0", "charts:0", "busy:off", "enable"}
                               << true;
    QTest::newRow("rows") << 0 << QString() << 3 << QString()
                          << QStringList{"table:3", "LINE:3", "charts:3", "busy:off", "enable"}
                          << true;
    // The failed table post is missing from the list. The job reports "Search error" in place of
    // the remaining posts and still runs both closing steps.
    QTest::newRow("table post fails")
        << 0 << QString() << 3
        << "table:" << QStringList{"status:Search error", "busy:off", "enable"} << true;
    // The prefix includes the row count, so the error report that follows does not fail as well.
    // With "status:" alone it would throw too.
    QTest::newRow("status post fails after the table")
        << 0 << QString() << 2 << "status:2"
        << QStringList{"table:2", "status:Search error", "busy:off", "enable"} << true;
    // The status line has already gone out when the charts fail, so the log holds both it and the
    // later "Search error".
    QTest::newRow("chart post fails")
        << 0 << QString() << 2 << "charts:"
        << QStringList{"table:2", "LINE:2", "status:Search error", "busy:off", "enable"} << true;
    // Here the throw comes while a refusal is being reported: "Invalid range." is out, the
    // emptying of the table fails, and the source is still not called.
    QTest::newRow("failure post on a refused range")
        << 1 << QString() << 0 << "table:"
        << QStringList{"status:Invalid range.", "status:Search error", "busy:off", "enable"}
        << false;
}

void SearchJobTest::outcomes() {
    QFETCH(int, range);
    QFETCH(QString, fetch_failure);
    QFETCH(int, rows);
    QFETCH(QString, fail_post);
    QFETCH(QStringList, expected);
    QFETCH(bool, source_called);

    SearchRequest request = valid_request();
    // Each case breaks the valid range in one way. Case 2 puts From at 14:08, a minute past To; 0
    // leaves the range as it is.
    switch (range) {
        case 1:
            request.frm = request.to;
            break;
        case 2:
            request.frm = request.to->addSecs(60);
            break;
        case 3:
            request.frm.reset();
            break;
        case 4:
            request.to.reset();
            break;
        default:
            break;
    }
    int calls = 0;
    // The lambda holds references to locals of this test, which is fine because the worker call
    // below ends before they do.
    SearchSource source = [&](const SearchRequest&, const std::atomic_bool&) {
        ++calls;
        if (!fetch_failure.isEmpty()) {
            throw std::runtime_error(fetch_failure.toStdString());
        }
        EventRows out;
        for (int i = 0; i < rows; ++i) {
            out.push_back(testing::make_row(naive(13, 30), 100 + i));
        }
        return out;
    };
    QStringList log;
    SearchJob job(request, std::make_shared<std::atomic_bool>(false), source,
                  std::make_unique<RecordingPosts>(&log, fail_post));
    job._search_worker();

    QCOMPARE(calls, source_called ? 1 : 0);
    // Comparing sizes first ends the test on a mismatch, so the loop cannot index past the end of
    // a shorter log.
    QCOMPARE(log.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (expected[i].startsWith(QStringLiteral("LINE:"))) {
            // "LINE:3" gives "3", so the entry must begin "status:3 events". The elapsed time
            // differs from run to run, so beyond this prefix just the " ms" ending is checked.
            const QString prefix = kStatusLine.arg(expected[i].mid(5));
            QVERIFY2(log[i].startsWith(prefix), qPrintable(log[i]));
            QVERIFY2(log[i].endsWith(QStringLiteral(" ms")), qPrintable(log[i]));
        } else {
            QCOMPARE(log[i], expected[i]);
        }
    }
}

void SearchJobTest::sourceReceivesTheSnapshotAndTheFlag() {
    const SearchRequest request = valid_request();
    auto flag = std::make_shared<std::atomic_bool>(false);
    SearchRequest seen;
    const std::atomic_bool* seen_flag = nullptr;
    bool cancelled_seen = false;
    SearchSource source = [&](const SearchRequest& r, const std::atomic_bool& cancelled) {
        seen = r;
        // The address is kept to prove that the source gets the shared flag itself. A copy would
        // hold the right value now but miss a cancel that comes during the fetch.
        seen_flag = &cancelled;
        cancelled_seen = cancelled.load();
        return EventRows{};
    };
    QStringList log;
    flag->store(true);  // cancelled before the fetch: the reader is told, the search still reports
    SearchJob job(request, flag, source, std::make_unique<RecordingPosts>(&log));
    job._search_worker();

    QCOMPARE(seen_flag, flag.get());
    QVERIFY(cancelled_seen);
    QCOMPARE(seen.frm, request.frm);
    QCOMPARE(seen.to, request.to);
    QCOMPARE(seen.channel, request.channel);
    QCOMPARE(seen.query, request.query);
    QCOMPARE(seen.max_rows, 50);
    QCOMPARE(seen.enabled_levels, request.enabled_levels);
    QCOMPARE(seen.event_id, request.event_id);
    // A cancelled search whose source returns no rows starts its report like any other search with
    // no hits.
    QCOMPARE(log.front(), QStringLiteral("table:0"));
}

void SearchJobTest::rowsArePostedNewestFirst() {
    // Two times, each used twice, in mixed order. The 13:10 pair arrives as 1, 9 and must leave as
    // 9, 1, so ties do not keep the reader's order.
    const EventRows reader_order{
        testing::make_row(naive(13, 10), 1), testing::make_row(naive(13, 50), 2),
        testing::make_row(naive(13, 10), 9), testing::make_row(naive(13, 50), 2)};
    QStringList log;
    auto posts = std::make_unique<RecordingPosts>(&log);
    // Taken before the move below empties posts. The recorder then belongs to the job, so this
    // pointer is good for as long as the job keeps it.
    RecordingPosts* recorder = posts.get();
    SearchJob job(
        valid_request(), std::make_shared<std::atomic_bool>(false),
        [&](const SearchRequest&, const std::atomic_bool&) { return reader_order; },
        std::move(posts));
    job._search_worker();

    QCOMPARE(recorder->table_rows.size(), 4);
    QCOMPARE(recorder->table_rows[0].Time, naive(13, 50));
    QCOMPARE(recorder->table_rows[0].Message, reader_order[1].Message);
    QCOMPARE(recorder->table_rows[2].EventID, 9);
    QCOMPARE(recorder->table_rows[3].EventID, 1);
    // The same rows, in the same order, go to the charts.
    QCOMPARE(recorder->chart_rows.size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        QCOMPARE(recorder->chart_rows[i].EventID, recorder->table_rows[i].EventID);
        QCOMPARE(recorder->chart_rows[i].Time, recorder->table_rows[i].Time);
    }
}

void SearchJobTest::elapsedIsWholeMilliseconds() {
    QStringList log;
    SearchJob job(
        valid_request(), std::make_shared<std::atomic_bool>(false),
        [](const SearchRequest&, const std::atomic_bool&) {
            // Gives the elapsed time a known lower bound. There is no upper bound to check, since
            // a busy machine may take far longer.
            QThread::msleep(30);
            return EventRows{};
        },
        std::make_unique<RecordingPosts>(&log));
    job._search_worker();
    // Digits must run from the last bullet right up to " ms", so a fraction such as "30.5 ms"
    // would not match.
    static const QRegularExpression elapsed(QStringLiteral(" \u2022 (\\d+) ms$"));
    // Entry 0 is "table:0" and entry 1 the status line, as a search without rows posts them.
    const auto match = elapsed.match(log[1]);
    QVERIFY2(match.hasMatch(), qPrintable(log[1]));
    // The fetch is inside the measured span.
    QVERIFY(match.captured(1).toLongLong() >= 30);
}

// The busy post comes before the button post, so a throw from it must not skip the second, or the
// buttons would stay disabled after the search.
void SearchJobTest::failingEndStepStillTriesTheButtons() {
    QStringList log;
    SearchJob job(
        valid_request(), std::make_shared<std::atomic_bool>(false),
        [](const SearchRequest&, const std::atomic_bool&) { return EventRows{}; },
        std::make_unique<RecordingPosts>(&log, QStringLiteral("busy:")));
    job._search_worker();  // must not throw
    QCOMPARE(log.last(), QStringLiteral("enable"));
    QVERIFY(!log.contains(QStringLiteral("busy:off")));
}

// A log file that stopped being read early is named beside the status line, before the note on
// unnamed levels.
void SearchJobTest::readWarningsNoteFollowsTheStatusLine() {
    // The kind is left at its default, which is reported as fetched rows. The fixed elapsed time
    // lets the whole status line be compared exactly.
    SearchOutcome outcome;
    outcome.rows = {testing::make_row(naive(13, 40), 2)};
    outcome.unnamed_levels_left_out = 1;
    outcome.read_warnings = {"a/Security.evtx: changed while it was read"};
    outcome.elapsed_ms = 7;
    QStringList log;
    // The source can stay empty, because _report_outcome is called directly and nothing is
    // fetched.
    SearchJob job(valid_request(), std::make_shared<std::atomic_bool>(false), {},
                  std::make_unique<RecordingPosts>(&log));
    job._report_outcome(outcome);
    // Both remarks share a single note, joined by two spaces, and it goes out between the status
    // line and the charts. One event takes the singular wording.
    QCOMPARE(
        log,
        (QStringList{"table:1", kStatusLine.arg(1) + QStringLiteral("7 ms"),
                     "note:Log file stopped: a/Security.evtx: changed while it was "
                     "read  1 event left out: its level has no name. Check Every level to show it.",
                     "charts:1"}));

    // With two stopped files the note gives the count and the first file's text; the second file
    // is not named.
    outcome.read_warnings.append("b/Security.evtx: changed while it was read");
    outcome.unnamed_levels_left_out = 0;
    log.clear();
    job._report_outcome(outcome);
    QCOMPARE(log[2], QStringLiteral("note:2 log files stopped, the first: a/Security.evtx: changed "
                                    "while it was read"));
}

// Records skipped as damaged are told beside the status line, after a stopped file and before
// the note on unnamed levels: the file's line, or how many files and the first.
void SearchJobTest::skippedRecordsNoteFollowsTheStatusLine() {
    SearchOutcome outcome;
    outcome.rows = {testing::make_row(naive(13, 40), 2)};
    outcome.read_warnings = {"a/Security.evtx: changed while it was read"};
    outcome.skipped_records = {"a/System.evtx: 3 records skipped in chunk 0 (why)"};
    outcome.unnamed_levels_left_out = 1;
    outcome.elapsed_ms = 7;
    QStringList log;
    SearchJob job(valid_request(), std::make_shared<std::atomic_bool>(false), {},
                  std::make_unique<RecordingPosts>(&log));
    job._report_outcome(outcome);
    // A single skipped-records text goes in as it stands, while a stopped file gets "Log file
    // stopped: " in front.
    QCOMPARE(log[2], QStringLiteral(
                         "note:Log file stopped: a/Security.evtx: changed while it was "
                         "read  a/System.evtx: 3 records skipped in chunk 0 (why)  1 "
                         "event left out: its level has no name. Check Every level to show it."));

    outcome.read_warnings.clear();
    outcome.unnamed_levels_left_out = 0;
    outcome.skipped_records.append("b/System.evtx: 1 record skipped in chunk 2 (why)");
    log.clear();
    job._report_outcome(outcome);
    // The 2 counts files, not records: the two texts speak of 3 records and 1 record.
    QCOMPARE(log, (QStringList{"table:1", kStatusLine.arg(1) + QStringLiteral("7 ms"),
                               "note:2 log files with records skipped, the first: a/System.evtx: 3 "
                               "records skipped in chunk 0 (why)",
                               "charts:1"}));

    // With nothing left to tell, no note is posted at all, not even an empty one.
    outcome.skipped_records.clear();
    log.clear();
    job._report_outcome(outcome);
    QCOMPARE(log,
             (QStringList{"table:1", kStatusLine.arg(1) + QStringLiteral("7 ms"), "charts:1"}));
}

// Nothing is searched, so the charts go to zero with the table (a refused range keeps them, as
// it always did: see outcomes).
void SearchJobTest::unreadableDataTermClearsTheCharts() {
    SearchRequest request = valid_request();
    // The range stays valid, so the data error alone must stop the search. Its text becomes the
    // status unchanged.
    request.data_error = QStringLiteral("Event data term '=x': no name before '='");
    int calls = 0;
    const SearchSource source = [&](const SearchRequest&, const std::atomic_bool&) {
        ++calls;
        return EventRows{};
    };
    QStringList log;
    SearchJob job(request, std::make_shared<std::atomic_bool>(false), source,
                  std::make_unique<RecordingPosts>(&log));
    job._search_worker();
    QCOMPARE(calls, 0);
    QCOMPARE(log, (QStringList{"status:Event data term '=x': no name before '='", "table:0",
                               "charts:0", "busy:off", "enable"}));
}

void SearchJobTest::unnamedLevelsNoteFollowsTheStatusLine_data() {
    // The kind travels through the table as an int and is cast back in the test.
    QTest::addColumn<int>("kind");  // a SearchOutcome::Kind
    QTest::addColumn<qint64>("left_out");
    QTest::addColumn<QStringList>("expected");  // "LINE:n" stands for the status line of n rows

    const auto rows = static_cast<int>(SearchOutcome::Kind::Rows);
    QTest::newRow("none left out: no note")
        << rows << qint64{0} << QStringList{"table:2", "LINE:2", "charts:2"};
    QTest::newRow("some left out: the note after the line")
        << rows << qint64{12}
        << QStringList{
               "table:2", "LINE:2",
               "note:12 events left out: their level has no name. Check Every level to show them.",
               "charts:2"};
    // The count is 12 here as well, so it is the kind of outcome that must suppress the note.
    QTest::newRow("a failed fetch says nothing of levels")
        << static_cast<int>(SearchOutcome::Kind::FetchFailed) << qint64{12}
        << QStringList{"status:Error fetching events.", "table:0"};
}

void SearchJobTest::unnamedLevelsNoteFollowsTheStatusLine() {
    QFETCH(int, kind);
    QFETCH(qint64, left_out);
    QFETCH(QStringList, expected);

    SearchOutcome outcome;
    outcome.kind = static_cast<SearchOutcome::Kind>(kind);
    // A failed fetch carries no rows, which matches the "table:0" its data row expects.
    if (outcome.kind == SearchOutcome::Kind::Rows) {
        outcome.rows = {testing::make_row(naive(13, 40), 2), testing::make_row(naive(13, 30), 1)};
    }
    outcome.unnamed_levels_left_out = left_out;
    outcome.elapsed_ms = 7;
    QStringList log;
    SearchJob job(valid_request(), std::make_shared<std::atomic_bool>(false), {},
                  std::make_unique<RecordingPosts>(&log));
    job._report_outcome(outcome);

    QCOMPARE(log.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // With the elapsed time set to 7, the full line can be compared, where outcomes can check
        // just its start and end.
        const QString want = expected[i].startsWith(QStringLiteral("LINE:"))
                                 ? kStatusLine.arg(expected[i].mid(5)) + QStringLiteral("7 ms")
                                 : expected[i];
        QCOMPARE(log[i], want);
    }
}

// No widgets are created, because the recorder receives the posts, so a main without a GUI
// application is enough.
QTEST_GUILESS_MAIN(SearchJobTest)
#include "test_search_job.moc"
