// The sieve that a platform applies as it decodes events must pass over only events the readers
// would drop: every search gives the same rows whether the platform takes the sieve or not. Run
// over hand-written events whose fields the platform cannot read as the reader does (namespaces,
// child elements, blanks), a generated .evtx store large enough to be read ahead on workers, and
// the shared real samples.
#include <QtTest>

#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include "platform/event_content.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/offline_store.h"
#include "platform/offline/sieve_fields.h"
#include "row_comparison.h"
#include "support/demo_tool.h"
#include "support/event_xml.h"
#include "support/evtx_samples.h"
#include "support/store_reading.h"
#include "support/test_prerequisite.h"

using ravelstone::test::EventXml;
using namespace ravelstone::test::rows;

namespace {

// Events whose fields the platform cannot read as the reader does, beside plain ones.
std::vector<EventXml> awkward_events() {
    // Minutes are padded to two digits, so at(1) gives 2024-03-05T12:01:00.0000000Z and each event
    // has a time of its own. The events built with system_xml spell out their own TimeCreated with
    // the same minute; keep the two in step when adding one.
    const auto at = [](int minute) {
        return EventXml().time(QStringLiteral("2024-03-05T12:%1:00.0000000Z")
                                   .arg(minute, 2, 10, QLatin1Char('0'))
                                   .toStdString());
    };
    // The words that criteria_table() searches for sit partly where the reader must not find them.
    // In minutes 4 to 6 "disk full" stands only in a foreign Provider element or an xml:
    // attribute, while the reader's provider is "Other". A sieve that took the wrong one would
    // judge the event by a text the reader never sees. An event added here is used by both
    // treeContentIsTheXmlContent() and awkwardEventsGiveTheSameRows().
    return {
        at(1).provider("Plain Provider").message("disk is full").level(2),
        at(2).provider("Other").message("all is well").level(4),
        // The reader reads only the text before a child element.
        at(3).provider("Other").extra("<RenderingInfo Culture='en-US'><Message>disk "
                                      "<b>full</b> later</Message></RenderingInfo>"),
        // Elements of another namespace are not the reader's.
        at(4).system_xml("<Provider Name='Other'/><Provider xmlns='urn:x' Name='disk full'/>"
                         "<EventID>7</EventID><Level>2</Level>"
                         "<TimeCreated SystemTime='2024-03-05T12:04:00.0000000Z'/>"
                         "<Computer>h</Computer>"),
        at(5).system_xml("<Provider xmlns='urn:x' Name='disk full'/><Provider Name='Other'/>"
                         "<EventID>7</EventID><Level xmlns='urn:x'>9</Level><Level>4</Level>"
                         "<TimeCreated SystemTime='2024-03-05T12:05:00.0000000Z'/>"
                         "<Computer>h</Computer>"),
        // Attributes in the xml: namespace are not plain ones.
        at(6).system_xml("<Provider xml:Name='disk full' Name='Other'/>"
                         "<EventID>7</EventID><Level>4</Level>"
                         "<TimeCreated SystemTime='2024-03-05T12:06:00.0000000Z'/>"),
        // A level written with blanks or a sign is still read.
        at(7).provider("Disk").system_xml("<Provider Name='Disk'/><EventID>7</EventID>"
                                          "<Level> +2 </Level>"
                                          "<TimeCreated SystemTime='2024-03-05T12:07:00.0Z'/>"),
        at(8).provider("Disk").system_xml("<Provider Name='Disk'/><EventID>7</EventID>"
                                          "<Level>0002</Level>"
                                          "<TimeCreated SystemTime='2024-03-05T12:08:00.0Z'/>"),
        // No Provider name at all, and a query spanning message and provider.
        at(9)
            .system_xml("<Provider/><EventID>7</EventID><Level>3</Level>"
                        "<TimeCreated SystemTime='2024-03-05T12:09:00.0Z'/>")
            .message("disk"),
        at(10).provider("full stop").message("disk").level(3),
        at(11).provider("Disk").level(0).data("admin", "TargetUserName").data("3", "LogonType"),
        at(12).provider("DISK").message("\xC3\x84rger \xE2\x84\xAA").level(1),
        // Data whose items the reader reads by rules of its own.
        at(13).provider("Disk").extra(
            "<EventData><Data Name='A'>plain</Data><Data></Data><Data Name='B'>x<i>inner</i>y"
            "</Data><Binary>00FF</Binary></EventData>"),
        at(14).provider("Disk").extra(
            "<UserData><Payload><Outer><Inner>deep</Inner><Leaf>v</Leaf></Outer>"
            "<Mixed>a<Sub>b</Sub>c</Mixed></Payload><Second><Only>1</Only></Second></UserData>"),
        at(15).system_xml("<Provider Name='Disk'/><EventID Qualifiers=' 0x10 '>7</EventID>"
                          "<Level>4</Level><Task>x1</Task><Keywords> 0xff </Keywords>"
                          "<TimeCreated SystemTime='2024-03-05T12:15:00.0Z'/>"
                          "<EventRecordID>\xC2\xA0"
                          "15</EventRecordID>"
                          "<Execution ProcessID='4' ThreadID=''/><Computer>one</Computer>"
                          "<Computer>tw<x/>o</Computer><Security UserID='S-1-5-18'/>"),
        // Attributes are data items: of plain names, which the platform reads from its tree,
        // and prefixed, which only the XML tells.
        at(16).provider("Disk").extra(
            "<UserData><Op ProcessName='mimikatz.exe'><Result code='0x1'/></Op></UserData>"),
        at(17).provider("Disk").extra(
            "<UserData><Op xmlns:x='urn:x' x:Tool='mimikatz'/></UserData>"),
    };
}

// Each row gives a name, the text, the levels, the event-data terms and the event IDs, in that
// order. No row states which events it should find, since the check is agreement between two
// searches. Many rows aim at one event: "B=xy" at minute 13, whose item is x, a child element,
// then y; "Mixed=ac" at minute 14; "Qualifiers=16" at minute 15, written there as 0x10 between
// blanks; "disk  other", with two blanks, at minute 3, whose message ends in a blank before its
// child element.
const std::vector<Criteria>& criteria_table() {
    // Built on the first call and kept, so the returned reference stays valid while the table is
    // used again for each channel.
    static const std::vector<Criteria> cases{
        {"nothing", {}, {}, {}, {}},
        {"five levels", {}, kFiveLevels, {}, {}},
        {"errors only", {}, {QStringLiteral("Error")}, {}, {}},
        {"level 0 by its number", {}, {QStringLiteral("0")}, {}, {}},
        {"text in a message", QStringLiteral("disk full"), {}, {}, {}},
        {"text across message and provider", QStringLiteral("disk full stop"), {}, {}, {}},
        {"text before a child element", QStringLiteral("disk  other"), {}, {}, {}},
        {"text in any case", QStringLiteral("DISK"), {}, {}, {}},
        {"text folded beyond ASCII", QStringLiteral("\u00e4rger k"), {}, {}, {}},
        {"ASCII text in a field beyond ASCII", QStringLiteral("rger k"), {}, {}, {}},
        {"text found nowhere", QStringLiteral("no-such-text"), {}, {}, {}},
        {"text and levels", QStringLiteral("disk"), kFiveLevels, {}, {}},
        {"data term", {}, {}, QStringLiteral("TargetUserName=admin"), {}},
        {"bare data word", {}, {}, QStringLiteral("logon"), {}},
        {"data and text", QStringLiteral("disk"), {}, QStringLiteral("LogonType=3"), {}},
        {"event ids", {}, {}, {}, QStringLiteral("7,4624-4700,-4634")},
        {"unnamed item", {}, {}, QStringLiteral("2=\"\""), {}},
        {"own text of an item", {}, {}, QStringLiteral("B=xy"), {}},
        {"UserData path", {}, {}, QStringLiteral("Outer/Inner=deep Mixed=ac"), {}},
        {"System fields", {}, {}, QStringLiteral("Computer=two Task~x"), {}},
        {"record id beyond ASCII blanks", {}, {}, QStringLiteral("RecordID=15"), {}},
        {"process and qualifiers", {}, {}, QStringLiteral("ProcessID=4 Qualifiers=16"), {}},
        {"attributes", {}, {}, QStringLiteral("@ProcessName=MIMIKATZ.EXE Result/@code=0x1"), {}},
        {"prefixed attribute", {}, {}, QStringLiteral("@x:Tool~mimi"), {}},
        {"attribute word", {}, {}, QStringLiteral("mimikatz"), {}},
        {"the file", {}, {}, QStringLiteral("File~.xml"), {}},
        {"everything", QStringLiteral("e"), kFiveLevels, QStringLiteral("e"),
         QStringLiteral("1-10000")},
    };
    return cases;
}

}  // namespace

// Qt Test runs each private slot as a test. The object holds no fields and each slot sets up its
// own events or store, so a slot can run alone or in another order.
class RowSieveTest final : public QObject {
    Q_OBJECT
private slots:
    void treeContentIsTheXmlContent();
    void awkwardEventsGiveTheSameRows();
    void generatedStoreGivesTheSameRows();
    void realSamplesGiveTheSameRows();
    void nothingMatchingHandsNothingOn();
};

// Where the platform reads an event's content from its parsed tree, it reads what the readers
// read from the XML text.
void RowSieveTest::treeContentIsTheXmlContent() {
    // Texts come from two places: the hand-written events and the records rendered from the sample
    // files. When no sample file is named, the second loop adds nothing and the hand-written
    // events are still compared.
    std::vector<std::string> texts;
    for (const EventXml& event : awkward_events()) {
        texts.push_back(event.xml());
    }
    for (const std::string& file : ravelstone::test::evtx_sample_files()) {
        std::vector<ravelstone::test::RenderedRecord> records;
        std::string error;
        ravelstone::test::rendered_records(file, records, error);
        for (auto& record : records) {
            // The records live only for this pass of the outer loop, so their XML can be moved out
            // instead of copied.
            texts.push_back(std::move(record.xml));
        }
    }
    // One tree serves all the texts, so each parse has to replace what the one before it left. A
    // remnant of an earlier event in the content would show up as a difference below.
    platform::offline::EventTree tree;
    // Counts the events that were really compared. Without the check on it after the loop, a
    // sieve_fields() that declined every event would pass unnoticed. For the 17 hand-written
    // events alone, at least 9 must be compared, as 9 * 2 > 17 but 8 * 2 is not.
    std::size_t compared = 0;
    for (const std::string& xml : texts) {
        std::string error;
        QVERIFY2(platform::offline::parse_event_xml(xml, tree, error), error.c_str());
        platform::EventContent from_tree;
        // The call fills from_tree and tells through its content flag whether the tree was enough
        // to read the event's content. A false flag is no failure: the event is passed over here
        // because from_tree is then not to be relied on, as with a prefixed attribute that only
        // the XML tells.
        if (!platform::offline::sieve_fields(xml, tree, &from_tree).content) {
            continue;
        }
        // The content read from the text also carries the XML itself. That field is cleared
        // because the comparison covers the whole content, and the tree side is expected to leave
        // it empty.
        platform::EventContent from_text = sources::content_from_event_xml(xml);
        from_text.xml.clear();
        // QVERIFY would report only the failed expression, so the XML of the differing event is
        // printed first.
        if (from_tree != from_text) {
            qWarning() << xml.c_str();
        }
        QVERIFY(from_tree == from_text);
        ++compared;
    }
    // Most real events have plain names; the hand-written ones above mostly too.
    QVERIFY(compared * 2 > texts.size());
}

// The same events go into both logs, because the channel name decides which reader is used: a
// plain "System" goes through the classic reader, a name with "Advanced: " before it through the
// other.
void RowSieveTest::awkwardEventsGiveTheSameRows() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(ravelstone::test::write_log(dir.path(), "System", awkward_events()));
    QVERIFY(ravelstone::test::write_log(dir.path(), "Test/Operational", awkward_events()));
    // The store is declared after the temporary directory and so is destroyed before it, which
    // keeps the files in place for as long as the store exists. It is also opened only once both
    // logs are written.
    platform::OfflineLogStore store(dir.path().toStdString());
    for (const QString& channel :
         {QStringLiteral("System"), QStringLiteral("Advanced: Test/Operational")}) {
        compare(store, channel, criteria_table(), 100);
        // A failed check inside compare() returns only from compare(), not from this slot. Asking
        // here stops at the first channel that differs, instead of repeating the failure for the
        // next.
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

void RowSieveTest::generatedStoreGivesTheSameRows() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The demo tool writes the store into the temporary directory. Its seed is fixed, so that a
    // difference found in one run can be looked for again in the next.
    const auto run = ravelstone::test_support::run_tool(
        {QStringLiteral("--out"), dir.path(), QStringLiteral("--events"), QStringLiteral("20000"),
         QStringLiteral("--format"), QStringLiteral("evtx"), QStringLiteral("--seed"),
         QStringLiteral("3")});
    // Stops here if the tool failed, before a missing or partial store is searched and two equally
    // empty results are taken for agreement.
    QCOMPARE(run.exit_code, 0);
    platform::OfflineLogStore store(dir.path().toStdString());
    // These rows are chosen for generated events, unlike criteria_table(). The row with a text
    // found nowhere also sets levels, so an event may pass by its level and must still be dropped
    // for its text.
    const std::vector<Criteria> cases{
        {"five levels", {}, kFiveLevels, {}, {}},
        {"warnings", {}, {QStringLiteral("Warning")}, {}, {}},
        {"text", QStringLiteral("service"), {}, {}, {}},
        {"text found nowhere", QStringLiteral("no-such-text"), kFiveLevels, {}, {}},
        {"data term", {}, {}, QStringLiteral("LogonType=3"), {}},
        {"data word", {}, {}, QStringLiteral("admin"), {}},
    };
    // Security and System are each searched twice, by their plain name and as "Advanced: ", so the
    // same log goes through both readers.
    for (const QString& channel :
         {QStringLiteral("System"), QStringLiteral("Security"), QStringLiteral("Application"),
          QStringLiteral("Advanced: Security"), QStringLiteral("Advanced: System")}) {
        compare(store, channel, cases, 5000);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

void RowSieveTest::realSamplesGiveTheSameRows() {
    const std::string folder = ravelstone::test::evtx_sample_folder();
    // An empty folder name means the samples are not at hand. This is settled before a store is
    // opened on the path.
    RAVELSTONE_NEED(!folder.empty(), "the shared .evtx samples");
    platform::OfflineLogStore store(folder);
    const QStringList channels = ravelstone::test::channel_names(store);
    // With no channel the loop below would compare nothing and still pass.
    QVERIFY(!channels.isEmpty());
    // The last row names an attribute by path, fileRef of a Certificate element, and asks with ~
    // for a part of its value.
    const std::vector<Criteria> cases{
        {"five levels", {}, kFiveLevels, {}, {}},
        {"provider text", QStringLiteral("security"), {}, {}, {}},
        {"data word", {}, {}, QStringLiteral("lsass"), {}},
        {"data term", {}, {}, QStringLiteral("LogonType=3"), {}},
        {"attribute term", {}, {}, QStringLiteral("Certificate/@fileRef~3caf"), {}},
    };
    // The names come from the store without a prefix; adding "Advanced: " sends each of them to
    // the reader that is not the classic one.
    for (const QString& channel : channels) {
        compare(store, QStringLiteral("Advanced: ") + channel, cases, 100000);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    // The classic reader reads collected logs whole too, its sieve included.
    for (const QString& log : {QStringLiteral("Security"), QStringLiteral("System")}) {
        compare(store, log, cases, 100000);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

// The point of the sieve: a search that keeps nothing costs the reader nothing per event.
void RowSieveTest::nothingMatchingHandsNothingOn() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<EventXml> events;
    for (int k = 0; k < 500; ++k) {
        // Record numbers start at 1, so the 500 events carry 1 to 500 and no two share a number.
        events.push_back(EventXml().record(std::uint64_t(k + 1)).message("disk is full"));
    }
    QVERIFY(ravelstone::test::write_log(dir.path(), "System", events));
    QVERIFY(ravelstone::test::write_log(dir.path(), "Test/Operational", events));
    platform::OfflineLogStore store(dir.path().toStdString());
    // The text occurs nowhere in "disk is full", so every one of the 500 events can be dropped.
    const Criteria nowhere{"nowhere", QStringLiteral("no-such-text"), {}, {}, {}};
    for (const QString& channel :
         {QStringLiteral("System"), QStringLiteral("Advanced: Test/Operational")}) {
        // Here the platform takes the sieve. The records and events handed on are added up, so the
        // check holds whichever of the two a reader asks for. Each search has a CountingPlatform
        // of its own, and so starts counting from nothing.
        CountingPlatform sieved(store, true);
        QVERIFY(search(sieved, channel, nowhere, 100).isEmpty());
        QCOMPARE(sieved.handed.records + sieved.handed.events, 0L);
        // The counterpart without the sieve. It shows that the zero above comes from the sieve and
        // not from a log that was never read: all 500 events of the one channel searched are
        // handed on, though the search again keeps none.
        CountingPlatform plain(store, false);
        QVERIFY(search(plain, channel, nowhere, 100).isEmpty());
        QCOMPARE(plain.handed.records + plain.handed.events, 500L);
    }
}

// Supplies a main() without a GUI application. The .moc include after it is needed because the
// Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(RowSieveTest)
#include "test_row_sieve.moc"
