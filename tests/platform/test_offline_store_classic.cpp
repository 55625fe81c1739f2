// The classic view of the offline log store: what OpenEventLog/ReadEventLog would give.
#include <QTemporaryDir>
#include <QtTest>

#include "platform/offline/offline_store.h"
#include "support/event_xml.h"

using ravelstone::platform::ClassicRecord;
using ravelstone::platform::OfflineLogStore;
using ravelstone::platform::ReadBatch;
using ravelstone::platform::ReadOutcome;
using ravelstone::test::EventXml;
using ravelstone::test::write_log;
using ravelstone::test::write_raw_log;

namespace {

// Reads a log to its end; QVERIFY-style failure shows up as an empty optional.
std::optional<std::vector<ClassicRecord>> read_all(
    OfflineLogStore& store, const std::string& name,
    std::vector<std::size_t>* batch_sizes = nullptr) {
    // A log that cannot be opened, a failed read and a log that never ends all give an empty
    // optional. A log without records gives an empty vector instead, so callers can tell the two
    // apart.
    auto open = store.open_classic_log("localhost", name);
    if (!open.log) {
        return std::nullopt;
    }
    std::vector<ClassicRecord> records;
    // Stops a reader that never reports the end of the log; the test then fails on the empty
    // optional rather than hanging.
    for (int guard = 0; guard < 100000; ++guard) {
        ReadBatch batch = open.log->read_next();
        if (batch.outcome == ReadOutcome::EndOfLog) {
            return records;
        }
        if (batch.outcome == ReadOutcome::Failed) {
            return std::nullopt;
        }
        // The size is noted before the records are moved into the combined list.
        if (batch_sizes) {
            batch_sizes->push_back(batch.records.size());
        }
        for (auto& r : batch.records) {
            records.push_back(std::move(r));
        }
    }
    return std::nullopt;
}

}  // namespace

// The slots are independent tests. Those with a _data partner run once per row, and the partner
// runs before init(), so it may only build rows and not use dir_.
class OfflineStoreClassicTest final : public QObject {
    Q_OBJECT
private slots:
    // Every test starts from an empty store folder.
    void init() {
        // Assigning a new QTemporaryDir destroys the old one and removes its folder together with
        // the logs of the previous test or row.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void recordFields() {
        // One event with every part that a classic record takes over. Provider and source name are
        // equal here; sourceAndStrings checks which of the two wins.
        QVERIFY(write_log(dir(), "System",
                          {EventXml()
                               .provider("Service Control Manager")
                               .source_name("Service Control Manager")
                               .qualifiers("16384")
                               .id(7036)
                               .time("2024-03-05T13:07:09.1234567Z")
                               .user("S-1-5-18")
                               .data("Windows Update", "param1")
                               .data("running", "param2")
                               .message("The Windows Update service entered the running state.")}));
        OfflineLogStore store(dir().toStdString());
        const auto records = read_all(store, "System");
        QVERIFY(records);
        QCOMPARE(records->size(), std::size_t(1));
        const ClassicRecord& r = records->front();
        // The fraction .1234567 is dropped, since the classic time counts whole seconds.
        QCOMPARE(r.time_generated, std::int64_t(1709644029));  // 2024-03-05 13:07:09 UTC
        // The qualifiers form the upper 16 bits and the event ID the lower ones: 16384 is 0x4000
        // and 7036 is 0x1B7C, together 0x40001B7C.
        QCOMPARE(r.event_id, (16384u << 16) | 7036u);
        // Level and keywords are not set above, so this is the type that follows from the
        // builder's defaults.
        QCOMPARE(r.event_type, std::uint16_t(4));
        QCOMPARE(r.source, std::string("Service Control Manager"));
        // Only the values of the Data elements are kept, in document order; the names param1 and
        // param2 have no place in a classic record.
        QCOMPARE(r.strings, (std::vector<std::string>{"Windows Update", "running"}));
        QCOMPARE(r.user_sid, std::optional<std::string>("S-1-5-18"));
    }

    // The two audit bits in the keywords decide first: bit 53 gives type 8 and bit 52 gives type
    // 16. Without them the level decides: 1 and 2 give 1, 3 gives 2, 4 and above give 4, and 0
    // gives 0.
    void eventType_data() {
        QTest::addColumn<int>("level");         // -1: no Level element
        QTest::addColumn<QString>("keywords");  // empty: no Keywords element
        QTest::addColumn<int>("type");
        QTest::newRow("level 0") << 0 << "0x8000000000000000" << 0;
        // This mask has 14 hex digits and sets bit 55 alone, which is neither audit bit, so the
        // level is what counts here and in the next four rows.
        QTest::newRow("level 1 critical") << 1 << "0x80000000000000" << 1;
        QTest::newRow("level 2 error") << 2 << "0x80000000000000" << 1;
        QTest::newRow("level 3 warning") << 3 << "0x80000000000000" << 2;
        QTest::newRow("level 4 information") << 4 << "0x80000000000000" << 4;
        QTest::newRow("level 5 verbose") << 5 << "0x80000000000000" << 4;
        // Levels above 5 are defined by the provider and fall back to the information type.
        QTest::newRow("provider level 16") << 16 << "0x0" << 4;
        QTest::newRow("audit success") << 0 << "0x8020000000000000" << 8;
        QTest::newRow("audit failure") << 0 << "0x8010000000000000" << 16;
        // The level alone would give an error, type 1; the audit bit overrides it.
        QTest::newRow("audit success beats level 2") << 2 << "0x0020000000000000" << 8;
        QTest::newRow("audit failure beats level 4") << 4 << "0x0010000000000000" << 16;
        QTest::newRow("no keywords") << 3 << "" << 2;
        // A missing Level element is handled like level 0.
        QTest::newRow("no level") << -1 << "0x80000000000000" << 0;
        // The hex prefix is accepted with a capital X too. If the number were not read, the level
        // would give 4 instead of 16.
        QTest::newRow("keywords in capitals") << 4 << "0X8010000000000000" << 16;
    }
    void eventType() {
        QFETCH(int, level);
        QFETCH(QString, keywords);
        QFETCH(int, type);
        EventXml event;
        // An empty optional makes the builder leave the element out, which is not the same as
        // writing it with the value 0 or with empty text.
        event.level(level < 0 ? std::nullopt : std::optional<int>(level));
        event.keywords(keywords.isEmpty() ? std::nullopt
                                          : std::optional<std::string>(keywords.toStdString()));
        QVERIFY(write_log(dir(), "Security", {event}));
        OfflineLogStore store(dir().toStdString());
        const auto records = read_all(store, "Security");
        QVERIFY(records);
        QCOMPARE(records->size(), std::size_t(1));
        // Both sides are cast to int because QCOMPARE wants matching types.
        QCOMPARE(int(records->front().event_type), type);
    }

    // The expected value is qualifiers * 65536 + id, with a missing attribute counting as 0. The
    // ID is passed as text so that a row can contain blanks.
    void eventId_data() {
        QTest::addColumn<QString>("qualifiers");  // empty: no attribute
        QTest::addColumn<QString>("id");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("no qualifiers") << ""
                                       << "4625" << quint32(4625);
        QTest::newRow("qualifiers 16384") << "16384"
                                          << "7036" << quint32(0x40001B7C);
        // 49152 is 0xC000, so bit 31 of the result is set. The value has to stay unsigned, or it
        // would turn negative.
        QTest::newRow("top bit set") << "49152"
                                     << "1" << quint32(0xC0000001);
        // Zero is a valid event ID and must not be mistaken for a missing one.
        QTest::newRow("qualifiers 0") << "0"
                                      << "0" << quint32(0);
        QTest::newRow("padded id text") << ""
                                        << " 42 " << quint32(42);
    }
    void eventId() {
        QFETCH(QString, qualifiers);
        QFETCH(QString, id);
        QFETCH(quint32, expected);
        EventXml event;
        event.id_text(id.toStdString());
        // An empty column leaves the attribute out altogether instead of writing qualifiers=""
        // into the event.
        if (!qualifiers.isEmpty()) {
            event.qualifiers(qualifiers.toStdString());
        }
        QVERIFY(write_log(dir(), "Application", {event}));
        OfflineLogStore store(dir().toStdString());
        const auto records = read_all(store, "Application");
        QVERIFY(records);
        QCOMPARE(records->size(), std::size_t(1));
        QCOMPARE(records->front().event_id, expected);
    }

    void timeGenerated_data() {
        QTest::addColumn<QString>("systemTime");
        QTest::addColumn<qint64>("seconds");
        // Cut off, not rounded: even .9999999 stays in the same second.
        QTest::newRow("fraction dropped") << "2024-03-05T13:07:09.9999999Z" << qint64(1709644029);
        QTest::newRow("no zone is UTC") << "2024-03-05T13:07:09" << qint64(1709644029);
        // 15:07:09.5 at +02:00 is 13:07:09.5 UTC, so after the offset and the fraction are removed
        // the result equals that of the first two rows.
        QTest::newRow("offset") << "2024-03-05T15:07:09.5+02:00" << qint64(1709644029);
        // Zero seconds is a proper time here, not a sign that the time could not be read.
        QTest::newRow("epoch") << "1970-01-01T00:00:00.000Z" << qint64(0);
        // 19782 days of 86400 seconds, which comes out right only if the day after 28 February is
        // counted in a leap year.
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << qint64(1709164800);
    }
    void timeGenerated() {
        QFETCH(QString, systemTime);
        QFETCH(qint64, seconds);
        QVERIFY(write_log(dir(), "System", {EventXml().time(systemTime.toStdString())}));
        OfflineLogStore store(dir().toStdString());
        const auto records = read_all(store, "System");
        QVERIFY(records);
        QCOMPARE(records->size(), std::size_t(1));
        QCOMPARE(records->front().time_generated, seconds);
    }

    void sourceAndStrings() {
        // Three events for three questions: a provider name alone, a source name beside it, and a
        // mix of strings. The literal with the sharp s is split before the "e" because a hex
        // escape takes in all hex digits that follow and would swallow the letter.
        QVERIFY(
            write_log(dir(), "Application",
                      {EventXml().provider("Microsoft-Windows-Security-Auditing"),
                       EventXml().provider("Provider Name").source_name("Legacy Source").record(2),
                       EventXml()
                           .record(3)
                           .data("")
                           .data("<b> & 'c'")
                           .data("Gr\xC3\xBC\xC3\x9F"
                                 "e \xE2\x9C\x93")
                           .extra("<UserData><Data>not an insertion string</Data></UserData>")}));
        OfflineLogStore store(dir().toStdString());
        const auto records = read_all(store, "Application");
        QVERIFY(records);
        QCOMPARE(records->size(), std::size_t(3));
        // The log is read newest first, so index 2 is the first event written and index 0 the
        // last.
        QCOMPARE((*records)[2].source, std::string("Microsoft-Windows-Security-Auditing"));
        // The source name takes precedence over the provider name when both are there.
        QCOMPARE((*records)[1].source, std::string("Legacy Source"));
        // The empty string keeps its place, since insertion strings are referred to by position.
        // Escaped markup comes back as plain characters, the UTF-8 bytes are unchanged, and the
        // Data element inside UserData is not counted.
        QCOMPARE((*records)[0].strings, (std::vector<std::string>{"", "<b> & 'c'",
                                                                  "Gr\xC3\xBC\xC3\x9F"
                                                                  "e \xE2\x9C\x93"}));
        QVERIFY((*records)[2].strings.empty());
        // An event without a user gives an empty optional, not an empty string.
        QCOMPARE((*records)[0].user_sid, std::optional<std::string>());
    }

    // Records come newest first, in batches of at most 64, then the end of the log, for good.
    void batchesAndEndOfLog() {
        // 150 is 64 + 64 + 22, so the test sees two full batches and a partly filled last one.
        std::vector<EventXml> events;
        for (int i = 1; i <= 150; ++i) {
            // The event ID repeats the record number, because the ID is what the loop below
            // collects to check the order.
            events.push_back(EventXml().record(std::uint64_t(i)).id(std::uint32_t(i)));
        }
        QVERIFY(write_log(dir(), "System", events));
        OfflineLogStore store(dir().toStdString());
        auto open = store.open_classic_log("localhost", "System");
        QVERIFY(open.log);
        std::vector<std::size_t> sizes;
        std::vector<std::uint32_t> ids;
        for (;;) {
            ReadBatch batch = open.log->read_next();
            QVERIFY(batch.outcome != ReadOutcome::Failed);
            if (batch.outcome == ReadOutcome::EndOfLog) {
                break;
            }
            sizes.push_back(batch.records.size());
            for (const auto& r : batch.records) {
                ids.push_back(r.event_id);
            }
        }
        QCOMPARE(sizes, (std::vector<std::size_t>{64, 64, 22}));
        QCOMPARE(ids.size(), std::size_t(150));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Index 0 must hold 150 and index 149 must hold 1; a record lost or repeated where two
            // batches meet would shift everything after it.
            QCOMPARE(ids[i], std::uint32_t(150 - i));
        }
        // Asking again after the end must neither fail nor start over.
        QCOMPARE(open.log->read_next().outcome, ReadOutcome::EndOfLog);
    }

    void emptyLogEndsAtOnce() {
        // Two kinds of empty log: a file of zero bytes, and a root element without events. Both
        // must open normally, and the end comes with the first read rather than with an empty
        // batch before it.
        QVERIFY(write_raw_log(dir(), "System", ""));
        QVERIFY(write_raw_log(dir(), "Security", "<Events xmlns='x'>\n</Events>\n"));
        OfflineLogStore store(dir().toStdString());
        for (const char* name : {"System", "Security"}) {
            auto open = store.open_classic_log("localhost", name);
            QVERIFY(open.log);
            QCOMPARE(open.log->read_next().outcome, ReadOutcome::EndOfLog);
        }
    }

    // The two logs hold different event IDs, so the ID that comes back tells which file was
    // opened: 1000 stands for Application, 2000 for System.
    void unknownNameOpensApplication() {
        QVERIFY(write_log(dir(), "Application", {EventXml().id(1000)}));
        QVERIFY(write_log(dir(), "System", {EventXml().id(2000)}));
        OfflineLogStore store(dir().toStdString());
        const auto records = read_all(store, "NoSuchLog");
        QVERIFY(records);
        QCOMPARE(records->size(), std::size_t(1));
        QCOMPARE(records->front().event_id, 1000u);
        // Log names compare without regard to case, as the event log service compares them.
        const auto system = read_all(store, "system");
        QVERIFY(system);
        QCOMPARE(system->front().event_id, 2000u);
    }

    // The fallback needs an Application log. Without one the call fails with a message, and it
    // does not settle for the System log that is there.
    void openFailsWithoutApplication() {
        QVERIFY(write_log(dir(), "System", {EventXml()}));
        OfflineLogStore store(dir().toStdString());
        auto open = store.open_classic_log("localhost", "NoSuchLog");
        QVERIFY(!open.log);
        QVERIFY(!open.error.empty());
    }

    // The System log exists, so the server name alone decides. "localhost" is accepted in any
    // case, while another machine's name is refused rather than answered from the local folder.
    void remoteServerFails() {
        QVERIFY(write_log(dir(), "System", {EventXml()}));
        OfflineLogStore store(dir().toStdString());
        QVERIFY(store.open_classic_log("LOCALHOST", "System").log);
        QVERIFY(!store.open_classic_log("fileserver01", "System").log);
    }

    // Events a classic record cannot be made of are passed over; the others are still read.
    void unreadableEventsAreSkipped_data() {
        // Each row is the complete text of one event that lacks something a classic record needs,
        // or is not well-formed XML.
        QTest::addColumn<QString>("bad");
        QTest::newRow("no System") << QString::fromStdString(EventXml().without_system().xml());
        QTest::newRow("no TimeCreated") << QString::fromStdString(
            EventXml().system_xml("<Provider Name='P'/><EventID>1</EventID>").xml());
        QTest::newRow("no EventID") << QString::fromStdString(
            EventXml()
                .system_xml("<Provider Name='P'/><TimeCreated SystemTime='2024-01-01T00:00:00Z'/>")
                .xml());
        QTest::newRow("EventID not a number")
            << QString::fromStdString(EventXml().id_text("x1").xml());
        QTest::newRow("bad time") << QString::fromStdString(EventXml().time("yesterday").xml());
        // The builder escapes the ampersand, so the replacement turns it back into a reference to
        // an entity that is declared nowhere.
        QTest::newRow("undeclared entity")
            << QString::fromStdString(EventXml().data("&bogus;").xml())
                   .replace("&amp;bogus;", "&bogus;");
        // This event has all the needed elements, so the namespace is the only reason to pass it
        // over.
        QTest::newRow("other namespace")
            << "<Event xmlns='urn:other'><System><Provider Name='P'/><EventID>1</EventID>"
               "<TimeCreated SystemTime='2024-01-01T00:00:00Z'/></System></Event>";
        QTest::newRow("no namespace")
            << QString::fromStdString(EventXml().without_namespace().xml());
        // Two attributes of the same name break the rules of XML, so a parser stops inside this
        // event. Reading still has to pick up again at the next one.
        QTest::newRow("duplicate attribute") << "<Event xmlns='" +
                                                    QString(ravelstone::test::kEventNs) +
                                                    "' a='1' a='2'><System/></Event>";
    }
    void unreadableEventsAreSkipped() {
        QFETCH(QString, bad);
        // The bad event stands between two good ones, so the test fails if reading stops at it
        // from either direction.
        const std::string content = EventXml().id(1).xml() + "\n" + bad.toStdString() + "\n" +
                                    EventXml().id(3).xml() + "\n";
        QVERIFY(write_raw_log(dir(), "System", content));
        OfflineLogStore store(dir().toStdString());
        const auto records = read_all(store, "System");
        QVERIFY(records);
        // A skipped event leaves no trace: no empty record takes its place, and the read does not
        // report a failure.
        QCOMPARE(records->size(), std::size_t(2));
        QCOMPARE((*records)[0].event_id, 3u);
        QCOMPARE((*records)[1].event_id, 1u);
    }

    // Handles are independent: two readers of one log each see all of it.
    void handlesAreIndependent() {
        QVERIFY(write_log(dir(), "System", {EventXml().id(1), EventXml().id(2)}));
        OfflineLogStore store(dir().toStdString());
        // Both handles are opened before either is read. Reading the first to its last record must
        // not move the position of the second.
        auto a = store.open_classic_log("localhost", "System");
        auto b = store.open_classic_log("localhost", "System");
        QCOMPARE(a.log->read_next().records.size(), std::size_t(2));
        QCOMPARE(b.log->read_next().records.size(), std::size_t(2));
    }

private:
    QString dir() const { return dir_->path(); }
    std::unique_ptr<QTemporaryDir> dir_;
};

// Supplies a main() with QCoreApplication, so no display is needed; the .moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(OfflineStoreClassicTest)
#include "test_offline_store_classic.moc"
