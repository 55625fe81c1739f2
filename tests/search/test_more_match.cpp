// Whether more events match than a search shows: every reader (a classic log, "All" with its
// shares, the three logs against one running total, a channel, a timeline of channels) tells,
// on the window's road (run_search_pipeline over platform_search_source) and on the streamed
// one the command line takes, alike, over the real offline store of a few hand-written logs.
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

#include "platform/offline/offline_store.h"
#include "search/search_pipeline.h"
#include "search/search_request.h"
#include "search/search_stream.h"
#include "search/search_text.h"
#include "support/event_xml.h"
#include "support/time_zone.h"

using namespace ravelstone;
using ravelstone::test::EventXml;

namespace {

const std::string kSysmon = "Microsoft-Windows-Sysmon/Operational";
const std::string kPowerShell = "Microsoft-Windows-PowerShell/Operational";

// `count` events of a log, a minute apart from `minute` on; even records are 4624, odd 4625.
std::vector<EventXml> events(const std::string& channel, int count, int minute) {
    std::vector<EventXml> out;
    for (int i = 1; i <= count; ++i) {
        const int at = minute + i;
        out.push_back(EventXml()
                          .channel(channel)
                          .record(static_cast<std::uint64_t>(i))
                          .id(i % 2 == 0 ? 4624 : 4625)
                          .time("2024-03-05T" + std::string(at / 60 < 10 ? "0" : "") +
                                std::to_string(at / 60) + ":" + (at % 60 < 10 ? "0" : "") +
                                std::to_string(at % 60) + ":00.0000000Z"));
    }
    return out;
}

}  // namespace

class MoreMatchTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void eachReaderTells_data();
    void eachReaderTells();
    void cancelledSearchTellsNothing();

private:
    QTemporaryDir _dir;
    std::shared_ptr<platform::OfflineLogStore> _store;
};

void MoreMatchTest::initTestCase() {
    QVERIFY(_dir.isValid());
    // Application 1, System 2, Security 20 events; Sysmon 8 and PowerShell 4.
    QVERIFY(test::write_log(_dir.path(), "Application", events("Application", 1, 600)));
    QVERIFY(test::write_log(_dir.path(), "System", events("System", 2, 610)));
    QVERIFY(test::write_log(_dir.path(), "Security", events("Security", 20, 620)));
    QVERIFY(test::write_log(_dir.path(), kSysmon, events(kSysmon, 8, 660)));
    QVERIFY(test::write_log(_dir.path(), kPowerShell, events(kPowerShell, 4, 700)));
    _store = std::make_shared<platform::OfflineLogStore>(_dir.path().toStdString());
}

void MoreMatchTest::eachReaderTells_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QString>("event_id");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("more");

    const QString sysmon = "Advanced: " + QString::fromStdString(kSysmon);
    const QStringList both{QString::fromStdString(kSysmon), QString::fromStdString(kPowerShell)};
    QTest::newRow("classic log, all shown")
        << "Security" << QStringList{} << "" << 20 << 20 << false;
    QTest::newRow("classic log, one more") << "Security" << QStringList{} << "" << 19 << 19 << true;
    // The one more must pass the filters too: 10 of Security's events are 4624.
    QTest::newRow("classic log, filtered, all shown")
        << "Security" << QStringList{} << "4624" << 10 << 10 << false;
    QTest::newRow("classic log, filtered, one more")
        << "Security" << QStringList{} << "4624" << 9 << 9 << true;
    // "All": Max Records 30 gives each log a share of 20, 25 a share of 19: Security had more
    // than its share though fewer rows than Max Records are shown.
    QTest::newRow("All, every log within its share")
        << "All" << QStringList{} << "" << 30 << 23 << false;
    QTest::newRow("All, a log past its share") << "All" << QStringList{} << "" << 25 << 22 << true;
    QTest::newRow("All, rows past the cut") << "All" << QStringList{} << "" << 10 << 10 << true;
    QTest::newRow("running total, all shown") << "" << QStringList{} << "" << 23 << 23 << false;
    QTest::newRow("running total, the last log read has more")
        << "" << QStringList{} << "" << 22 << 22 << true;
    QTest::newRow("running total, a log never read has some")
        << "" << QStringList{} << "" << 3 << 3 << true;
    QTest::newRow("running total, the first log's only event")
        << "" << QStringList{} << "" << 1 << 1 << true;
    QTest::newRow("channel, all shown") << sysmon << QStringList{} << "" << 8 << 8 << false;
    QTest::newRow("channel, one more") << sysmon << QStringList{} << "" << 7 << 7 << true;
    QTest::newRow("timeline, all shown") << "" << both << "" << 12 << 12 << false;
    QTest::newRow("timeline, one more") << "" << both << "" << 11 << 11 << true;
    QTest::newRow("timeline, one channel's rows held back") << "" << both << "" << 5 << 5 << true;
    QTest::newRow("timeline, nothing matches") << "" << both << "1" << 10 << 0 << false;
}

void MoreMatchTest::eachReaderTells() {
    QFETCH(QString, channel);
    QFETCH(QStringList, channels);
    QFETCH(QString, event_id);
    QFETCH(int, max);
    QFETCH(int, rows);
    QFETCH(bool, more);
    SearchRequest request;
    request.frm = naive_datetime(QDate(2024, 3, 5), QTime(0, 0));
    request.to = naive_datetime(QDate(2024, 3, 6), QTime(0, 0));
    request.channel = channel;
    request.channels = channels;
    request.max_rows = max;
    request.event_id = parse_event_id_filter(event_id).filter;
    const std::atomic_bool not_cancelled{false};

    const SearchOutcome window =
        run_search_pipeline(request, platform_search_source(_store), not_cancelled);
    QCOMPARE(window.kind, SearchOutcome::Kind::Rows);
    QCOMPARE(window.rows.size(), qsizetype{rows});
    QCOMPARE(window.more_match, more);

    qsizetype streamed_rows = 0;
    const StreamOutcome streamed =
        stream_search(request, _store.get(), not_cancelled, [&streamed_rows](EventRow&&) {
            ++streamed_rows;
            return true;
        });
    QCOMPARE(streamed.kind, SearchOutcome::Kind::Rows);
    QCOMPARE(streamed_rows, qsizetype{rows});
    QCOMPARE(streamed.rows, qint64{rows});
    QCOMPARE(streamed.more_match, more);
}

// A search the flag stopped says nothing of what it did not read.
void MoreMatchTest::cancelledSearchTellsNothing() {
    SearchRequest request;
    request.frm = naive_datetime(QDate(2024, 3, 5), QTime(0, 0));
    request.to = naive_datetime(QDate(2024, 3, 6), QTime(0, 0));
    request.channel = QStringLiteral("Security");
    request.max_rows = 5;
    std::atomic_bool cancelled{false};
    const StreamOutcome streamed =
        stream_search(request, _store.get(), cancelled, [&cancelled](EventRow&&) {
            cancelled = true;
            return true;
        });
    QVERIFY(streamed.cancelled);
    QVERIFY(!streamed.more_match);

    // The window's channel reader runs to its cap whatever the flag says; it looks no further
    // once the flag is set.
    request.channel = "Advanced: " + QString::fromStdString(kSysmon);
    request.max_rows = 7;
    const std::atomic_bool set{true};
    const SearchOutcome window = run_search_pipeline(request, platform_search_source(_store), set);
    QCOMPARE(window.rows.size(), qsizetype{7});
    QVERIFY(!window.more_match);
}

int main(int argc, char** argv) {
    // Local and UTC wall clocks agree here, whatever zone the machine is set to.
    test_support::use_time_zone("UTC");
    QCoreApplication app(argc, argv);
    MoreMatchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_more_match.moc"
