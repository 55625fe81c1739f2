// Reading only an event's head (up to its System element) for a query that reads nothing else:
// the head's System is the whole event's, and such queries decide alike on both.
#include <QtTest>

#include <string>
#include <vector>

#include "platform/offline/event_query.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/fast_event_parser.h"
#include "support/event_tree_dump.h"
#include "support/event_xml.h"
#include "support/evtx_samples.h"

using ravelstone::platform::offline::EventQuery;
using ravelstone::platform::offline::EventTree;
using ravelstone::platform::offline::FastParse;
using ravelstone::test::EventXml;
namespace offline = ravelstone::platform::offline;

namespace {

// Joins hand-made edge cases with real records. From each sample file it takes records 0, 7, 14
// and so on, to keep the run short; a file that yields no records adds nothing.
std::vector<std::string> sample_events() {
    std::vector<std::string> texts{
        EventXml().data("x", "A").message("m").xml(),
        EventXml().system_xml("").xml(),
        EventXml().without_system().xml(),
        // Text after System that is not well-formed: the head does not look at it.
        "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
        "<EventID>1</EventID></System><EventData><Data>x</Wrong></EventData></Event>",
        "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System/>"
        "<System><EventID>1</EventID></System></Event>",
    };
    for (const std::string& file : ravelstone::test::evtx_sample_files()) {
        std::vector<ravelstone::test::RenderedRecord> records;
        std::string error;
        ravelstone::test::rendered_records(file, records, error);
        for (std::size_t k = 0; k < records.size(); k += 7) {
            texts.push_back(std::move(records[k].xml));
        }
    }
    return texts;
}

}  // namespace

// Checks the two halves of the shortcut separately: that a query is rightly classed as reading
// only System, and that for such queries the head gives the same System and the same verdict as
// the full parse.
class EventHeadTest final : public QObject {
    Q_OBJECT
private slots:
    void queriesThatReadOnlySystem_data();
    void queriesThatReadOnlySystem();
    void headHoldsTheWholeSystem();
};

void EventHeadTest::queriesThatReadOnlySystem_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("only_system");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("every event") << "*" << true;
    QTest::newRow("time range") << "*[System[TimeCreated[@SystemTime>='2024-01-01T00:00:00']]]"
                                << true;
    QTest::newRow("ids and time")
        << "*[System[(EventID=1 or EventID=2) and TimeCreated[timediff(@SystemTime) <= 5]]]"
        << true;
    QTest::newRow("path into System") << "*[System/Level=2]" << true;
    QTest::newRow("band at the top") << "*[band(System/Keywords, 1)]" << true;
    QTest::newRow("event data") << "*[System[EventID=1] and EventData[Data[@Name='A']='x']]"
                                << false;
    // The wildcard may match any child of the event, EventData included, so the head is not enough
    // even though EventID is usually found in System.
    QTest::newRow("any child") << "*[*[EventID=1]]" << false;
    QTest::newRow("user data") << "*[UserData/*]" << false;
    // The attribute belongs to the Event element itself, which is outside System.
    QTest::newRow("attribute of the event") << "*[@xmlns]" << false;
    // One branch that looks outside System is enough to rule out the head.
    QTest::newRow("either") << "*[System[EventID=1] or EventData]" << false;
}

void EventHeadTest::queriesThatReadOnlySystem() {
    QFETCH(QString, query);
    QFETCH(bool, only_system);
    const auto parsed = EventQuery::parse(query.toStdString(), 0);
    // The query pointer is null when parsing fails, so it is checked before it is used, and the
    // parser's error is shown.
    QVERIFY2(parsed.query, parsed.error.c_str());
    QCOMPARE(parsed.query->reads_only_system(), only_system);
}

void EventHeadTest::headHoldsTheWholeSystem() {
    const std::vector<std::string> queries{
        "*[System[EventID=1]]", "*[System[Level=4 or Level=0]]",
        "*[System[TimeCreated[@SystemTime>='2019-01-01T00:00:00']]]",
        "*[System[Provider[@Name='Microsoft-Windows-Sysmon']]]"};
    std::vector<std::unique_ptr<EventQuery>> parsed;
    for (const std::string& q : queries) {
        parsed.push_back(EventQuery::parse(q, 0).query);
        QVERIFY(parsed.back());
    }
    // Both trees are reused for every sample, so anything left over from the previous event would
    // show up as a difference.
    EventTree head;
    EventTree whole;
    std::size_t compared = 0;
    for (const std::string& xml : sample_events()) {
        std::size_t end = 0;
        // The fast parser may decline a text; that sample is skipped and not counted as a failure.
        if (offline::parse_event_head_fast(xml, head, end) != FastParse::Parsed) {
            continue;
        }
        // The search from end further down relies on this bound.
        QVERIFY(end <= xml.size());
        ++compared;
        std::string error;
        if (!offline::parse_event_xml(xml, whole, error)) {
            continue;  // malformed after its head: the head's verdict stands for nothing kept
        }
        // The search starts where the head stopped, so it finds only later elements. It matches
        // any name that begins with System, which at worst skips a sample.
        if (xml.find("<System", end) != std::string::npos) {
            continue;  // another System after the head: the head is not asked then
        }
        QCOMPARE(ravelstone::test::dump_system(head), ravelstone::test::dump_system(whole));
        for (const auto& query : parsed) {
            // The verdict itself doesn't matter, only that both trees give the same one.
            QCOMPARE(query->matches(head), query->matches(whole));
        }
    }
    // There are five hand-made samples, so more than 5 means that at least one head from a sample
    // file was parsed too. Without this the test could pass having looked at almost nothing.
    QVERIFY(compared > 5);
}

QTEST_GUILESS_MAIN(EventHeadTest)
#include "test_event_head.moc"
