// The channel view of the offline log store: what EvtQuery/EvtNext/EvtRender and the channel
// enumeration would give.
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "platform/offline/offline_store.h"
#include "support/event_xml.h"

using ravelstone::platform::EnumOutcome;
using ravelstone::platform::NextOutcome;
using ravelstone::platform::OfflineLogStore;
using ravelstone::platform::QueryError;
using ravelstone::test::EventXml;
using ravelstone::test::kEventNs;
using ravelstone::test::write_log;
using ravelstone::test::write_raw_log;

namespace {

// Bits 52 and 53 of the Keywords mask. The band() rows paste them in as decimal text, because
// QString::arg prints a quint64 in base 10; the first becomes 4503599627370496.
constexpr quint64 kAuditFailure = 0x0010000000000000ull;
constexpr quint64 kAuditSuccess = 0x0020000000000000ull;

// The Security fixture, oldest first; record IDs 1..7.
std::vector<EventXml> security_events() {
    // Shared base for records 1 to 5. Keywords are left to the caller, so records 3 to 5 keep
    // whatever the builder writes by default; the band() rows rely on that default having neither
    // audit bit set.
    auto audit = [](std::uint64_t record, std::uint32_t id, const char* time) {
        return EventXml()
            .record(record)
            .id(id)
            .level(0)
            .time(time)
            .channel("Security")
            .provider("Microsoft-Windows-Security-Auditing");
    };
    // The times sit on the edges that the range rows probe: record 3 is half a second after record
    // 2, and record 5 is 100 ns after record 4. Record 7 is written with a +02:00 offset and means
    // 22:00 UTC of the evening before, so it is still the newest. Records 6 and 7 name no provider
    // and take the builder's default, which the Provider row expects to be Service Control
    // Manager. Changing any value here shifts the expected lists in query_data.
    return {
        audit(1, 4624, "2024-03-05T12:00:00.0000000Z")
            .keywords("0x8020000000000000")
            .data("alice", "TargetUserName"),
        audit(2, 4625, "2024-03-05T13:07:09.0000000Z").keywords("0x8010000000000000"),
        audit(3, 4625, "2024-03-05T13:07:09.5000000Z"),
        audit(4, 4625, "2024-03-05T14:07:09.0000000Z"),
        audit(5, 4625, "2024-03-05T14:07:09.0000001Z"),
        EventXml()
            .record(6)
            .id(7036)
            .level(4)
            .time("2024-03-05T15:00:00.0000000Z")
            .channel("Security"),
        EventXml().record(7).id(1).level(2).time("2024-03-06T00:00:00+02:00").channel("Security"),
    };
}

// Writes the first '.' of the SystemTime as a character reference.
std::string with_character_reference(std::string xml) {
    // The search starts at the attribute, so a dot earlier in the text is left alone. The input
    // must have a fraction in its time: without a dot, find returns npos and replace throws
    // std::out_of_range.
    const auto at = xml.find('.', xml.find("SystemTime="));
    return xml.replace(at, 1, "&#46;");
}

// Gives the digits of the first EventRecordID, or an empty string when there is no match, which
// run() would show as a gap between commas.
QString record_of(const std::string& xml) {
    // Static, so the pattern is compiled once and reused for each rendered event.
    static const QRegularExpression re("<EventRecordID>(\\d+)</EventRecordID>");
    return re.match(QString::fromStdString(xml)).captured(1);
}

// Record IDs of every event the query delivers, in delivery order, as "5,4,3".
QString run(OfflineLogStore& store, const std::string& channel, const std::string& xpath,
            QueryError* error = nullptr) {
    // The outcome is folded into one string so that a single QCOMPARE covers acceptance, record
    // IDs and order. The words returned for trouble cannot be mistaken for a list of numbers, and
    // an empty string means the query was accepted but matched nothing.
    auto result = store.query_channel(channel, xpath);
    // Copied before the check for a missing query, so the caller gets the reason for a refusal as
    // well.
    if (error) {
        *error = result.error;
    }
    if (!result.query) {
        return "refused";
    }
    QStringList ids;
    // Bounds the loop, so a query that never reports End fails the comparison with "endless"
    // instead of hanging the test run.
    for (int guard = 0; guard < 10000; ++guard) {
        auto batch = result.query->next(10);
        if (batch.outcome == NextOutcome::End) {
            return ids.join(',');
        }
        if (batch.outcome == NextOutcome::Failed) {
            return "failed";
        }
        // Events are rendered one by one after the batch arrives. One that cannot be rendered
        // leaves a "?" in its place, so the order and number of the others stay visible.
        for (const auto& event : batch.events) {
            const auto rendered = event->render_xml();
            ids << (rendered.ok ? record_of(rendered.xml) : "?");
        }
    }
    return "endless";
}

}  // namespace

// Qt Test runs each private slot as a test and pairs a slot with the one of the same name ending
// in _data. The _data slots run before init() for their test, so they must not touch dir_.
class OfflineStoreChannelTest final : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and before each data row. Replacing the pointer destroys the previous
    // QTemporaryDir, which deletes its folder, so no log file carries over from one row to the
    // next.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    // The records column holds what run() returns: IDs newest first, the reverse of the order in
    // which the fixture is written. An empty string there means an accepted query without matches,
    // not a refusal.
    void query_data() {
        QTest::addColumn<QString>("xpath");
        QTest::addColumn<QString>("records");
        const QString all = "7,6,5,4,3,2,1";
        QTest::newRow("star") << "*" << all;
        // No text at all selects the same events as a star.
        QTest::newRow("empty text") << "" << all;
        QTest::newRow("Event selector") << "Event" << all;
        QTest::newRow("event id") << "*[System[EventID=4625]]"
                                  << "5,4,3,2";
        // A literal without a zone counts as UTC and one without a fraction as a whole second.
        // Records 2 and 4 lie exactly on the bounds and are included; record 5, at
        // 14:07:09.0000001, is 100 ns past the upper one and drops out.
        QTest::newRow("reader query with id")
            << "*[System[EventID=4625 and TimeCreated[@SystemTime>='2024-03-05T13:07:09'] and "
               "TimeCreated[@SystemTime<='2024-03-05T14:07:09']]]"
            << "4,3,2";
        QTest::newRow("reader query without id")
            << "*[System[TimeCreated[@SystemTime>='2024-03-05T13:07:09'] and "
               "TimeCreated[@SystemTime<='2024-03-05T14:07:09']]]"
            << "4,3,2";
        // The strict comparison leaves out record 2, which has exactly this time, but keeps record
        // 3 at 13:07:09.5. Comparing whole seconds would lose record 3.
        QTest::newRow("after, fraction counts")
            << "*[System[TimeCreated[@SystemTime>'2024-03-05T13:07:09.0000000Z']]]"
            << "7,6,5,4,3";
        QTest::newRow("before") << "*[System[TimeCreated[@SystemTime<'2024-03-05T13:07:09']]]"
                                << "1";
        // Record 7 is stored as midnight at +02:00, the same instant as 22:00 UTC. The texts
        // differ even in the day, so this row passes only if times are compared as instants.
        QTest::newRow("instant equal across zones")
            << "*[System[TimeCreated[@SystemTime='2024-03-05T22:00:00Z']]]"
            << "7";
        // 23:00 at +02:00 is 21:00 UTC: record 7 at 22:00 UTC is later, record 6 at 15:00 UTC is
        // not.
        QTest::newRow("literal with offset")
            << "*[System[TimeCreated[@SystemTime>='2024-03-05T23:00:00+02:00']]]"
            << "7";
        // With the operands swapped the operator must be read the other way round: the literal is
        // at or after the event's time, which holds for record 2 by equality and for record 1.
        QTest::newRow("literal on the left")
            << "*[System[TimeCreated['2024-03-05T13:07:09'>=@SystemTime]]]"
            << "2,1";
        QTest::newRow("path to the attribute")
            << "*[System/TimeCreated/@SystemTime>='2024-03-05T15:00:00']"
            << "7,6";
        QTest::newRow("not equal") << "*[System[EventID!=4625]]"
                                   << "7,6,1";
        // The lower bound is strict, so record 1 with ID 4624 is out; the upper one is inclusive,
        // so record 6 with ID 7036 is in.
        QTest::newRow("numeric range") << "*[System[EventID>4624 and EventID<=7036]]"
                                       << "6,5,4,3,2";
        QTest::newRow("or in parentheses") << "*[System[(EventID=1 or EventID=4624)]]"
                                           << "7,1";
        QTest::newRow("or of paths") << "*[System[EventID=4625] or System[EventID=7036]]"
                                     << "6,5,4,3,2";
        // Read as EventID=1 or (EventID=4625 and Level=4). The 4625 events have level 0, so only
        // record 7 is left. Grouping the "or" first would demand level 4 of record 7 too, which
        // has level 2, and nothing would match.
        QTest::newRow("and binds tighter than or")
            << "*[System[EventID=1 or EventID=4625 and Level=4]]"
            << "7";
        QTest::newRow("level") << "*[System[Level=2]]"
                               << "7";
        QTest::newRow("child path") << "*[System/EventID=7036]"
                                    << "6";
        QTest::newRow("attribute in nested predicate")
            << "*[System[Provider[@Name='Service Control Manager']]]"
            << "7,6";
        QTest::newRow("double quotes")
            << "*[System[Provider/@Name=\"Microsoft-Windows-Security-Auditing\"]]"
            << "5,4,3,2,1";
        // The inner predicate picks the Data element by its name, then the text of that element is
        // compared with the literal.
        QTest::newRow("named data") << "*[EventData[Data[@Name='TargetUserName']='alice']]"
                                    << "1";
        QTest::newRow("data text") << "*[EventData/Data='alice']"
                                   << "1";
        // A nonzero result of band() counts as true. Record 2 carries 0x8010000000000000, which
        // shares bit 52 with the mask; record 1 carries 0x8020000000000000 and does not.
        QTest::newRow("band audit failure")
            << QString("*[System[band(Keywords,%1)]]").arg(kAuditFailure) << "2";
        // Also covers a capital letter in the function name and a blank after the comma.
        QTest::newRow("band audit success")
            << QString("*[System[Band(Keywords, %1)]]").arg(kAuditSuccess) << "1";
        // Predicates in a row must all hold: the first leaves 5,4,3,2 and the second cuts that to
        // the events from 14:00 on.
        QTest::newRow("two predicates")
            << "*[System[EventID=4625]][System[TimeCreated[@SystemTime>='2024-03-05T14:00:00']]]"
            << "5,4";
        QTest::newRow("Event with predicate") << "Event[System[EventID=7036]]"
                                              << "6";
        // The star stands for any child of System; children without a SystemTime attribute simply
        // do not match.
        QTest::newRow("wildcard step") << "*[System[*[@SystemTime>='2024-03-05T15:00:00']]]"
                                       << "7,6";
        QTest::newRow("wildcard attribute") << "*[System[TimeCreated[@*>='2024-03-05T15:00:00']]]"
                                            << "7,6";
        // The minus belongs to the number, so the query is valid and finds nothing. The
        // "subtraction" row in refused_data covers the minus as an operator.
        QTest::newRow("negative number") << "*[System[EventID=-1]]"
                                         << "";
        QTest::newRow("string compare") << "*[System[EventID='4625']]"
                                        << "5,4,3,2";
        // Computer is not set in the fixture, so this row depends on the builder's default of
        // WS01.
        QTest::newRow("several children")
            << "*[System[Computer='WS01' and Channel='Security']]" << all;
        // timediff() gives the age of the event in milliseconds against the current clock, and
        // 86400000 is 24 * 60 * 60 * 1000, one day. The fixture has fixed times in the past, so no
        // event is that young, and the next row, the exact opposite, must return all of them.
        QTest::newRow("timediff, old events") << "*[System[TimeCreated[timediff(@SystemTime) <= "
                                                 "86400000]]]"
                                              << "";
        QTest::newRow("timediff, all older than a day")
            << "*[System[TimeCreated[timediff(@SystemTime) > 86400000]]]" << all;
        QTest::newRow("white space") << " * [ System [ EventID = 7036 ] ] "
                                     << "6";
        // A name that occurs in no event is not an error; the predicate is false for each event.
        QTest::newRow("missing element") << "*[Foo]"
                                         << "";
        // A time and a plain number do not compare: the result is false for each event, and the
        // query is still accepted.
        QTest::newRow("time compared with a number") << "*[System[TimeCreated[@SystemTime>5]]]"
                                                     << "";
    }
    void query() {
        QFETCH(QString, xpath);
        QFETCH(QString, records);
        // Each row writes the fixture again, because init() has just supplied an empty folder.
        QVERIFY(write_log(dir(), "Security", security_events()));
        OfflineLogStore store(dir().toStdString());
        QCOMPARE(run(store, "Security", xpath.toStdString()), records);
    }

    // Each row must be turned down when the query is opened, not give an empty result later.
    // Several are valid XPath 1.0, such as not(), position(), the union and the arithmetic, but
    // lie outside the subset that the channel query language accepts.
    void refused_data() {
        QTest::addColumn<QString>("xpath");
        // The first step has to select the event itself, by star or by the name Event; an element
        // inside the event cannot be selected.
        QTest::newRow("selector is a child") << "System";
        QTest::newRow("path selector") << "Event/System";
        QTest::newRow("unclosed predicate") << "*[System[EventID=4625]";
        QTest::newRow("extra bracket") << "*[System[EventID=4625]]]";
        QTest::newRow("double equals") << "*[System[EventID==4625]]";
        QTest::newRow("dangling and") << "*[System[EventID=4625 and]]";
        QTest::newRow("position predicate") << "*[1]";
        QTest::newRow("position function") << "*[System[position()=1]]";
        QTest::newRow("not function") << "*[System[not(EventID=1)]]";
        QTest::newRow("descendant axis") << "//Event";
        QTest::newRow("parent step") << "*[System/../EventID=1]";
        QTest::newRow("union") << "*[System[EventID=4625 | EventID=1]]";
        QTest::newRow("arithmetic") << "*[System[EventID=1+1]]";
        QTest::newRow("subtraction") << "*[System[EventID=2-1]]";
        // The quote is never closed, so the three brackets belong to the string and the predicates
        // stay open as well.
        QTest::newRow("unterminated string") << "*[System[Provider[@Name='x]]]";
        QTest::newRow("attribute with a child") << "*[System[@Name/x]]";
        // query_channel takes a bare XPath expression, so the XML form of a query counts as
        // invalid text.
        QTest::newRow("structured query")
            << "<QueryList><Query Id='0'><Select Path='System'>*</Select></Query></QueryList>";
        QTest::newRow("named axis") << "*[child::System]";
        QTest::newRow("chained comparison") << "*[System[EventID<2<3]]";
        QTest::newRow("empty predicate") << "*[]";
        QTest::newRow("band with one argument") << "*[System[band(Keywords)]]";
        // The 200 brackets are balanced and each step is a plain name, so the depth alone is the
        // reason for the refusal. A limit of this kind keeps a recursive parser from running out
        // of stack.
        QTest::newRow("nesting beyond reason")
            << "*" + QString("[a").repeated(200) + QString("]").repeated(200);
    }
    // Opens the query directly instead of through run(), because the message has to be checked
    // along with the error code.
    void refused() {
        QFETCH(QString, xpath);
        QVERIFY(write_log(dir(), "Security", security_events()));
        OfflineLogStore store(dir().toStdString());
        auto result = store.query_channel("Security", xpath.toStdString());
        QVERIFY(!result.query);
        QCOMPARE(result.error, QueryError::InvalidQuery);
        QVERIFY(!result.message.empty());
    }

    // A missing channel must be told apart from bad query text, so the XPath here is the simplest
    // valid one.
    void channelNotFound() {
        QVERIFY(write_log(dir(), "Security", security_events()));
        OfflineLogStore store(dir().toStdString());
        auto result = store.query_channel("Microsoft-Windows-Sysmon/Operational", "*");
        QVERIFY(!result.query);
        QCOMPARE(result.error, QueryError::ChannelNotFound);
        // The classic fallback to Application does not apply to channels.
        QVERIFY(write_log(dir(), "Application", {EventXml()}));
        QCOMPARE(store.query_channel("NoSuchChannel", "*").error, QueryError::ChannelNotFound);
    }

    void channelPathWithSlash() {
        QVERIFY(write_log(dir(), "Microsoft-Windows-Sysmon/Operational",
                          {EventXml().record(9).channel("Microsoft-Windows-Sysmon/Operational")}));
        // A slash cannot be part of a file name, so the channel path is stored with %4 in its
        // place. The check pins the name on disk, which the store has to derive from the channel
        // path in the same way.
        QVERIFY(QFile::exists(dir() + "/Microsoft-Windows-Sysmon%4Operational.xml"));
        OfflineLogStore store(dir().toStdString());
        QCOMPARE(run(store, "Microsoft-Windows-Sysmon/Operational", "*"), QString("9"));
        // Channel names are matched without regard to case, even when the file was written with
        // capitals.
        QCOMPARE(run(store, "microsoft-windows-sysmon/operational", "*"), QString("9"));
    }

    // next(n) gives up to n events, then End for good; zero room is a failure.
    void batches() {
        // 25 events asked for in tens give two full batches and a rest of five, so a partly filled
        // batch is covered too.
        std::vector<EventXml> events;
        for (int i = 1; i <= 25; ++i) {
            events.push_back(EventXml().record(std::uint64_t(i)));
        }
        QVERIFY(write_log(dir(), "System", events));
        OfflineLogStore store(dir().toStdString());
        auto result = store.query_channel("System", "*");
        QVERIFY(result.query);
        // The failed call must not use up events: the loop below still has to receive all 25.
        QCOMPARE(result.query->next(0).outcome, NextOutcome::Failed);
        std::vector<std::size_t> sizes;
        for (;;) {
            auto batch = result.query->next(10);
            // QVERIFY returns from the test when it fails, so a reader that keeps failing cannot
            // hold the loop open.
            QVERIFY(batch.outcome != NextOutcome::Failed);
            if (batch.outcome == NextOutcome::End) {
                break;
            }
            sizes.push_back(batch.events.size());
        }
        QCOMPARE(sizes, (std::vector<std::size_t>{10, 10, 5}));
        QCOMPARE(result.query->next(10).outcome, NextOutcome::End);
        // One match for a request of ten: the short batch still comes as Events, and End follows
        // only on the next call. A caller can therefore handle the events without checking for the
        // end at the same time.
        auto single = store.query_channel("System", "*[System[EventRecordID=25]]");
        auto batch = single.query->next(10);
        QCOMPARE(batch.outcome, NextOutcome::Events);
        QCOMPARE(batch.events.size(), std::size_t(1));
        QCOMPARE(single.query->next(10).outcome, NextOutcome::End);
    }

    void renderAsStored() {
        const auto events = security_events();
        // One event uses single quotes and the other double quotes. Rendering by parsing and
        // writing the XML anew would make them alike, so the exact comparison below shows that the
        // stored text is passed on.
        std::vector<EventXml> mixed{events[0], EventXml(events[1]).double_quotes()};
        QVERIFY(write_log(dir(), "Security", mixed));
        OfflineLogStore store(dir().toStdString());
        auto result = store.query_channel("Security", "*");
        auto batch = result.query->next(10);
        QCOMPARE(batch.events.size(), std::size_t(2));
        // Delivery is newest first, hence the crossed indexes: the first event delivered is the
        // last one written.
        QCOMPARE(batch.events[0]->render_xml().xml, mixed[1].xml());
        QCOMPARE(batch.events[1]->render_xml().xml, mixed[0].xml());
        QVERIFY(batch.events[1]->render_xml().ok);
    }

    // An event that takes its namespace from the root element gets the declaration written
    // into its own start tag, so the rendered text stands on its own.
    void renderAddsInheritedNamespace() {
        // The root declares both a default namespace and the prefix x. Record 1 depends on both,
        // while record 2 has its own default namespace and lacks only the prefix. The comment
        // between the root and the first event must not disturb the reading.
        const std::string content =
            "<?xml version='1.0' encoding='UTF-8'?>\n"
            "<Events xmlns='" +
            std::string(kEventNs) +
            "' xmlns:x=\"urn:extra\">\n"
            "<!-- exported -->\n" +
            EventXml().record(1).without_namespace().extra("<x:Note>n</x:Note>").xml() + "\n" +
            EventXml().record(2).xml() + "\n</Events>\n";
        QVERIFY(write_raw_log(dir(), "System", content));
        OfflineLogStore store(dir().toStdString());
        auto batch = store.query_channel("System", "*").query->next(10);
        QCOMPARE(batch.events.size(), std::size_t(2));
        const std::string own = batch.events[0]->render_xml().xml;
        // The event's own default declaration stays; only the prefix is added.
        const std::string plain_own = EventXml().record(2).xml();
        // "<Event" is six characters long, so substr(0, 6) and substr(6) split the text right
        // behind the element name, where the added declaration is expected.
        QCOMPARE(own, plain_own.substr(0, 6) + " xmlns:x=\"urn:extra\"" + plain_own.substr(6));
        const std::string inherited = batch.events[1]->render_xml().xml;
        const std::string plain =
            EventXml().record(1).without_namespace().extra("<x:Note>n</x:Note>").xml();
        // Both declarations are expected here, the default one first and then the prefix, with the
        // rest of the event unchanged.
        QCOMPARE(inherited, "<Event xmlns='" + std::string(kEventNs) + "' xmlns:x=\"urn:extra\"" +
                                plain.substr(6));
        // A fresh reader per event proves that the text can be parsed without the root element
        // around it.
        for (const auto& event : batch.events) {
            QXmlStreamReader reader(QByteArray::fromStdString(event->render_xml().xml));
            QVERIFY(reader.readNextStartElement());
            QCOMPARE(reader.namespaceUri().toString(), QString(kEventNs));
            // Reading goes on to the end because a prefix without a declaration, such as the one
            // on x:Note, shows up as an error only when the reader gets there. An error also ends
            // the loop, so hasError() has to be asked afterwards.
            while (!reader.atEnd()) {
                reader.readNext();
            }
            QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        }
    }

    // Events whose time the index cannot pin down are still judged by the query itself.
    void timeQueriesOnUnusualEvents() {
        const std::string in_range = "2024-03-05T13:30:00Z";
        const std::string out_of_range = "2024-01-01T00:00:00Z";
        // Record 1 hides the dot of its time behind a character reference. Record 2 has two
        // TimeCreated elements, the first outside the range and the second inside. Record 3 has
        // none, and record 4 is an ordinary event outside the range.
        const std::string content =
            with_character_reference(EventXml().record(1).time("2024-03-05T13:30:00.5Z").xml()) +
            "\n" +
            EventXml()
                .record(2)
                .system_xml("<Provider Name='P'/><EventID>1</EventID><TimeCreated SystemTime='" +
                            out_of_range + "'/><TimeCreated SystemTime='" + in_range +
                            "'/><EventRecordID>2</EventRecordID>")
                .xml() +
            "\n" +
            EventXml()
                .record(3)
                .system_xml(
                    "<Provider Name='P'/><EventID>1</EventID>"
                    "<EventRecordID>3</EventRecordID>")
                .xml() +
            "\n" + EventXml().record(4).time(out_of_range).xml() + "\n";
        QVERIFY(write_raw_log(dir(), "System", content));
        OfflineLogStore store(dir().toStdString());
        const std::string range =
            "*[System[TimeCreated[@SystemTime>='2024-03-05T13:00:00'] and "
            "TimeCreated[@SystemTime<='2024-03-05T14:00:00']]]";
        // Record 2 qualifies because a predicate holds as soon as one matching element satisfies
        // it, and its second TimeCreated does. Record 3 has no time to compare and is left out.
        QCOMPARE(run(store, "System", range), QString("2,1"));
        // The order is that of the file in reverse, not that of the times: record 4 comes first
        // although its time is earlier than that of record 1.
        QCOMPARE(run(store, "System", "*"), QString("4,3,2,1"));
        QCOMPARE(run(store, "System", "*[System[EventID=1]]"), QString("3,2"));
    }

    void enumeration() {
        for (const char* channel : {"System", "Application", "Microsoft-Windows-Sysmon/Operational",
                                    "Microsoft-Windows-PowerShell/Operational", "lowercase"}) {
            QVERIFY(write_log(dir(), channel, {EventXml()}));
        }
        // Two decoys: a file with another extension, and below it a folder whose name does end in
        // .xml. Neither may be listed as a channel.
        QFile notes(dir() + "/notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        QVERIFY(QDir(dir()).mkdir("Folder.xml"));
        OfflineLogStore store(dir().toStdString());
        auto open = store.open_channel_enum();
        QVERIFY(open.channels);
        std::vector<std::string> paths;
        for (;;) {
            auto step = open.channels->next();
            QVERIFY(step.outcome != EnumOutcome::Failed);
            if (step.outcome == EnumOutcome::End) {
                break;
            }
            paths.push_back(step.path);
        }
        // The paths are sorted by character code, so "lowercase" comes after the names with
        // capitals, and %4 in a file name is turned back into a slash.
        QCOMPARE(paths, (std::vector<std::string>{
                            "Application", "Microsoft-Windows-PowerShell/Operational",
                            "Microsoft-Windows-Sysmon/Operational", "System", "lowercase"}));
        QCOMPARE(open.channels->next().outcome, EnumOutcome::End);
    }

    // A store folder that does not exist counts as a store without channels: the enumeration opens
    // and ends at once instead of failing.
    void enumerationOfMissingFolder() {
        OfflineLogStore store((dir() + "/absent").toStdString());
        auto open = store.open_channel_enum();
        QVERIFY(open.channels);
        QCOMPARE(open.channels->next().outcome, EnumOutcome::End);
    }

private:
    // Valid only after init(), which creates the object behind dir_.
    QString dir() const { return dir_->path(); }
    std::unique_ptr<QTemporaryDir> dir_;
};

// Uses QCoreApplication, so the test runs without a display. The .moc file has to be included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(OfflineStoreChannelTest)
#include "test_offline_store_channel.moc"
