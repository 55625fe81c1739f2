// The search both front ends run: range check, fetch, ordering, and how each outcome is told.
#include <QtTest>

#include <stdexcept>

#include "search/search_pipeline.h"
#include "search/search_request.h"
#include "support/window_fixture.h"

using namespace ravelstone;

// Needed for the request column of the range table.
Q_DECLARE_METATYPE(ravelstone::SearchRequest)

namespace {

// All times share one date, so cases differ in clock time alone.
QDateTime at(int h, int mi, int s) {
    return naive_datetime(QDate(2024, 3, 5), QTime(h, mi, s));
}

// Either end may be left out by passing nullopt. Fields not set here keep the defaults of
// SearchRequest.
SearchRequest request_from(std::optional<QDateTime> frm, std::optional<QDateTime> to) {
    SearchRequest request;
    request.frm = frm;
    request.to = to;
    request.channel = QStringLiteral("All");
    return request;
}

// Reduces a row to time, ID and channel, such as "13:05:00/7/Application". The channel tells apart
// rows that tie on time and ID.
QStringList keys(const EventRows& rows) {
    QStringList out;
    for (const EventRow& row : rows) {
        out << row.Time.toString(QStringLiteral("HH:mm:ss")) + u'/' + QString::number(row.EventID) +
                   u'/' + row.Channel;
    }
    return out;
}

}  // namespace

// Calls run_search_pipeline directly with a source and a cancellation flag, so the outcome is the
// return value and neither a window nor a worker thread is involved.
class SearchPipelineTest final : public QObject {
    Q_OBJECT
private slots:
    void rangeRefusedBeforeAnyRead_data();
    void rangeRefusedBeforeAnyRead();
    void rowsNewestFirstThenHighestIdStable();
    void fetchFailureIsDescribed();
    void unreadableDataTermReadsNothing();
    void sourceGetsTheRequestAndTheFlag();
    void platformSourceReadsThroughTheReaders();
};

// The start must lie strictly before the end: 13:00:00 to 13:00:00 is refused as well, and so is a
// range that lacks one end.
void SearchPipelineTest::rangeRefusedBeforeAnyRead_data() {
    QTest::addColumn<SearchRequest>("request");
    QTest::newRow("equal") << request_from(at(13, 0, 0), at(13, 0, 0));
    QTest::newRow("inverted") << request_from(at(14, 0, 0), at(13, 0, 0));
    QTest::newRow("no from") << request_from(std::nullopt, at(13, 0, 0));
    QTest::newRow("no to") << request_from(at(13, 0, 0), std::nullopt);
}

void SearchPipelineTest::rangeRefusedBeforeAnyRead() {
    QFETCH(SearchRequest, request);
    testing::ScriptedSource source;
    // The source has a row to give, so an empty outcome means that it was not asked.
    source.set_default_rows({testing::make_row(QDateTime(), 1)});
    const std::atomic_bool cancelled{false};
    const SearchOutcome outcome = run_search_pipeline(request, source.function(), cancelled);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::InvalidRange);
    QVERIFY(outcome.rows.isEmpty());
    QCOMPARE(source.calls(), 0);
    // valid_range must agree with the pipeline's own verdict.
    QVERIFY(!valid_range(request));
}

void SearchPipelineTest::rowsNewestFirstThenHighestIdStable() {
    testing::ScriptedSource source;
    // Time decides first: 13:05:00 leads although its ID 7 is the lowest. At 13:00:00, ID 20
    // precedes 10, and the two rows with ID 10 keep their input order, Application before
    // Security, which needs a stable sort.
    source.set_default_rows({
        testing::make_row(at(13, 0, 0), 10, QStringLiteral("Application")),
        testing::make_row(at(13, 5, 0), 7, QStringLiteral("Application")),
        testing::make_row(at(13, 0, 0), 20, QStringLiteral("System")),
        testing::make_row(at(13, 0, 0), 10, QStringLiteral("Security")),
    });
    const std::atomic_bool cancelled{false};
    const SearchOutcome outcome =
        run_search_pipeline(request_from(at(12, 0, 0), at(14, 0, 0)), source.function(), cancelled);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Rows);
    QCOMPARE(keys(outcome.rows), QStringList({"13:05:00/7/Application", "13:00:00/20/System",
                                              "13:00:00/10/Application", "13:00:00/10/Security"}));
    // A quick run may round down to 0 ms, so no more than a non-negative time can be asked for.
    QVERIFY(outcome.elapsed_ms >= 0);
}

void SearchPipelineTest::fetchFailureIsDescribed() {
    testing::ScriptedSource source;
    // The source's failure must come back as an outcome and not escape the pipeline.
    source.script(testing::ScriptedSource::Step::failing("the log is locked"));
    const std::atomic_bool cancelled{false};
    const SearchOutcome outcome =
        run_search_pipeline(request_from(at(12, 0, 0), at(14, 0, 0)), source.function(), cancelled);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::FetchFailed);
    // The reason has to appear in the text, but other words may surround it.
    QVERIFY2(outcome.failure.contains(QStringLiteral("the log is locked")),
             qPrintable(outcome.failure));
    QVERIFY(outcome.rows.isEmpty());
}

// The term's refusal is the outcome's text; an invalid range still comes first.
void SearchPipelineTest::unreadableDataTermReadsNothing() {
    testing::ScriptedSource source;
    source.set_default_rows({testing::make_row(at(13, 0, 0), 1)});
    SearchRequest request = request_from(at(12, 0, 0), at(14, 0, 0));
    request.data_error = QStringLiteral("Event data term '=x': no name before '='");
    const std::atomic_bool cancelled{false};
    const SearchOutcome outcome = run_search_pipeline(request, source.function(), cancelled);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::BadDataTerm);
    // The text arrives unchanged, unlike a fetch failure, which is merely required to contain its
    // reason.
    QCOMPARE(outcome.failure, request.data_error);
    QVERIFY(outcome.rows.isEmpty());
    QCOMPARE(source.calls(), 0);
    // Makes the range empty while data_error is still set, so the next check shows which of the
    // two refusals is tested first.
    request.to = request.frm;
    QCOMPARE(run_search_pipeline(request, source.function(), cancelled).kind,
             SearchOutcome::Kind::InvalidRange);
}

void SearchPipelineTest::sourceGetsTheRequestAndTheFlag() {
    SearchRequest request = request_from(at(12, 0, 0), at(14, 0, 0));
    request.query = QStringLiteral("disk");
    request.event_id = 7;
    request.data = sources::DataFilter({{sources::DataTerm::Kind::Anywhere, {}, "x"}});
    // The flag is already set, and the source is still called and the outcome is still Rows:
    // stopping early is the source's business, not the pipeline's.
    const std::atomic_bool cancelled{true};
    const std::atomic_bool* seen_flag = nullptr;
    std::optional<SearchRequest> seen;
    const SearchSource source = [&](const SearchRequest& r, const std::atomic_bool& flag) {
        seen = r;
        // Keeps the address to show that the source sees the caller's own flag. With a copy, a
        // cancellation set during the read would not reach it.
        seen_flag = &flag;
        return EventRows{};
    };
    const SearchOutcome outcome = run_search_pipeline(request, source, cancelled);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Rows);
    QVERIFY(seen);
    QCOMPARE(seen->query, request.query);
    QCOMPARE(seen->event_id, request.event_id);
    QCOMPARE(seen->data, request.data);
    QCOMPARE(seen_flag, &cancelled);
    // A source that holds no function gives Rows too, not a fetch failure.
    QCOMPARE(run_search_pipeline(request, SearchSource(), cancelled).kind,
             SearchOutcome::Kind::Rows);
}

// Over a machine whose logs are empty: the three classic logs are opened, nothing is found.
void SearchPipelineTest::platformSourceReadsThroughTheReaders() {
    const auto machine = std::make_shared<testing::EmptyPlatform>();
    const std::atomic_bool cancelled{false};
    const SearchOutcome outcome = run_search_pipeline(request_from(at(12, 0, 0), at(14, 0, 0)),
                                                      platform_search_source(machine), cancelled);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Rows);
    QVERIFY(outcome.rows.isEmpty());
    // Channel "All" opens three logs, one for each classic log.
    QCOMPARE(machine->classic_opens(), 3);
    // Without a platform object the source finds nothing, and the search still returns normally.
    QVERIFY(run_search_pipeline(request_from(at(12, 0, 0), at(14, 0, 0)),
                                platform_search_source(nullptr), cancelled)
                .rows.isEmpty());
}

// No widget is created here, so a core application is enough.
QTEST_GUILESS_MAIN(SearchPipelineTest)
#include "test_search_pipeline.moc"
