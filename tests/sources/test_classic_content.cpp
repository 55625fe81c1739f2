// Classic rows of collected logs carry their event's whole content, as channel rows do: for the
// same record, in an exported XML log and in an .evtx log, the classic and the channel reader
// give equal content (data by name, UserData and its attributes, System fields, XML, file), the
// data filter and JSON lines find it through either, and the seven columns keep their rules.
// A log whose records come without their XML (as the machine's own classic logs do) asks for it
// by record number, and says so when it cannot have it.
#include <QtTest>

#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/offline/offline_store.h"
#include "results/row_export.h"
#include "search/search_request.h"
#include "search/search_stream.h"
#include "search/search_text.h"
#include "sources/classic_reader.h"
#include "sources/data_filter.h"
#include "sources/event_content_xml.h"
#include "support/event_xml.h"
#include "support/evtx_bytes.h"
#include "support/fake_platform.h"
#include "support/time_zone.h"

using ravelstone::EventRow;
using ravelstone::EventRows;
using ravelstone::platform::DataItem;
using ravelstone::platform::EventContent;
using ravelstone::test::ChunkWriter;
using ravelstone::test::EventXml;
using ravelstone::test::EvtxValue;
using ravelstone::test_support::FakeClassicLog;
using ravelstone::test_support::FakePlatform;
namespace platform = ravelstone::platform;
namespace sources = ravelstone::sources;

using Items = std::vector<DataItem>;
using Ids = QList<qint64>;
// QFETCH and addColumn move values through QVariant, so both aliases must be registered as
// metatypes before any test column can use them.
Q_DECLARE_METATYPE(Items)
Q_DECLARE_METATYPE(Ids)

namespace {

// This executable runs with the local zone set to UTC (see main).
const QDateTime kFrom(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);
// The window is 12:00 to 14:00 UTC. The fixtures fall at 13:00 to 13:03 and the hand-made classic
// records at 13:28 to 13:30, so the time range never decides which rows come back.
const QDateTime kTo(QDate(2024, 3, 5), QTime(14, 0), Qt::UTC);

// An element of a payload, written the same into both kinds of log.
struct El {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<El> children;
};

// Widens byte by byte, which is right for ASCII only. A UTF-8 sequence would become several wrong
// code units, so fixture text must stay ASCII.
std::u16string utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Recurses depth first. The Subject fixture gives <Subject hash='A1B2' name='corp
// CA'>cert</Subject>, and an element with no content still gets both tags. Values and text are
// escaped, names are not, so names must already be valid XML.
std::string xml_of(const El& e) {
    std::string out = "<" + e.name;
    for (const auto& [name, value] : e.attributes) {
        out += " " + name + "='" + ravelstone::test::xml_escaped(value) + "'";
    }
    out += ">" + ravelstone::test::xml_escaped(e.text);
    for (const El& child : e.children) {
        out += xml_of(child);
    }
    return out + "</" + e.name + ">";
}

// The binary twin of xml_of. The flag given to open_element must say whether attributes follow,
// and each open_element is matched by the end_element of the same call, with the children written
// between them.
void write(ChunkWriter& w, const El& e) {
    w.open_element(utf16(e.name), !e.attributes.empty());
    for (std::size_t k = 0; k < e.attributes.size(); ++k) {
        // Each attribute but the last needs the token that announces another one. For Subject,
        // hash goes through the raw 0x46 and name, the last, through attribute().
        if (k + 1 < e.attributes.size()) {
            w.u8(0x46);  // an attribute with more after it
            w.name(utf16(e.attributes[k].first));
        } else {
            w.attribute(utf16(e.attributes[k].first));
        }
        w.text(utf16(e.attributes[k].second));
    }
    w.close_start_tag();
    // Empty text writes no text token at all. EventAuxInfo, with an attribute only, is therefore a
    // closed start tag followed directly by its end.
    if (!e.text.empty()) {
        w.text(utf16(e.text));
    }
    for (const El& child : e.children) {
        write(w, child);
    }
    w.end_element();
}

// One event of the faults' table: a Security event with its payload (EventData or UserData).
struct Fixture {
    // Used twice: as part of the test row's label and as the name handed to ChunkWriter::instance
    // with the event's template, so it has to differ between fixtures.
    const char* name;
    // The tests find an event's row by this number, so no two fixtures may share it.
    std::uint32_t id;
    El payload;
    // In document order, an element before its attributes. An attribute is named by its element's
    // path and @, and one on the element directly under UserData by @ alone, as in @result. The
    // comparison is exact, so order counts.
    Items items;      // the data the event names
    // Empty for UserData events, which have no Data item to take it from.
    QString message;  // the classic row's message: the first Data item
    QString find;     // a data-filter text that finds this event alone
};

// An empty name leaves the Name attribute out altogether. The readers then name the item by its
// position, which is how "Print Spooler" and "stopped" come to be items 1 and 2.
El data(const std::string& name, const std::string& value) {
    El e{"Data", {}, value, {}};
    if (!name.empty()) {
        e.attributes.push_back({"Name", name});
    }
    return e;
}

// The position in this list sets an event's record number and time in both logs. An insertion in
// the middle renumbers the events after it, in both logs alike.
std::vector<Fixture> fixtures() {
    return {
        {"named data (a logon)",
         4624,
         El{"EventData",
            {},
            {},
            {data("SubjectUserSid", "S-1-5-18"), data("TargetUserName", "admin"),
             data("LogonType", "3")}},
         {{"SubjectUserSid", "S-1-5-18"}, {"TargetUserName", "admin"}, {"LogonType", "3"}},
         QStringLiteral("S-1-5-18"),
         QStringLiteral("TargetUserName=admin LogonType=3")},
        {"UserData (the audit log cleared)",
         1102,
         El{"UserData",
            {},
            {},
            {El{"LogFileCleared",
                {},
                {},
                {El{"SubjectUserSid", {}, "S-1-5-21-7-500", {}},
                 El{"SubjectUserName", {}, "admmig", {}}}}}},
         {{"SubjectUserSid", "S-1-5-21-7-500"}, {"SubjectUserName", "admmig"}},
         QString(),
         QStringLiteral("SubjectUserName=ADMMIG")},
        {"attributes in UserData (a private key taken)",
         70,
         El{"UserData",
            {},
            {},
            {El{"CertificatePrivateKey",
                {{"result", "0"}},
                {},
                {El{"EventAuxInfo", {{"ProcessName", "mimikatz.exe"}}, {}, {}},
                 El{"Subject", {{"hash", "A1B2"}, {"name", "corp CA"}}, "cert", {}}}}}},
         {{"@result", "0"},
          {"EventAuxInfo", ""},
          {"EventAuxInfo/@ProcessName", "mimikatz.exe"},
          {"Subject", "cert"},
          {"Subject/@hash", "A1B2"},
          {"Subject/@name", "corp CA"}},
         QString(),
         QStringLiteral("EventAuxInfo/@ProcessName=mimikatz.exe")},
        {"unnamed data and Binary (a classic source)",
         7036,
         El{"EventData",
            {},
            {},
            {data("", "Print Spooler"), data("", "stopped"), El{"Binary", {}, "0A0B", {}}}},
         {{"1", "Print Spooler"}, {"2", "stopped"}, {"Binary", "0A0B"}},
         QStringLiteral("Print Spooler"),
         QStringLiteral("2=stopped Binary=0a0b")},
    };
}

// Event k of the fixtures: record k + 1, written k minutes after 13:00.
std::string system_time(std::size_t k) {
    // The minute is a single digit after a fixed 0, so this holds for k from 0 to 9; k = 2 gives
    // 13:02:00.5. The tick arithmetic in write_evtx_log must give the same instant.
    return "2024-03-05T13:0" + std::to_string(k) + ":00.5000000Z";
}

bool write_xml_log(const QString& folder) {
    std::vector<EventXml> events;
    const std::vector<Fixture> all = fixtures();
    for (std::size_t k = 0; k < all.size(); ++k) {
        // Level 0 together with these keywords is what separates the two readers' Level columns:
        // the classic reader reports Information for an audit success, the channel reader the bare
        // 0.
        events.push_back(EventXml()
                             .provider("Microsoft-Windows-Security-Auditing")
                             .id(all[k].id)
                             .level(0)
                             .keywords("0x8020000000000000")
                             .channel("Security")
                             .record(k + 1)
                             .time(system_time(k))
                             .user("S-1-5-18")
                             .extra(xml_of(all[k].payload)));
    }
    return ravelstone::test::write_log(folder, "Security", events);
}

// The same events as an .evtx log: one template per event, its System's values substituted.
bool write_evtx_log(const QString& folder) {
    ChunkWriter w;
    const std::vector<Fixture> all = fixtures();
    for (std::size_t k = 0; k < all.size(); ++k) {
        // The template lambda captures this by reference, so it has to live until instance()
        // returns.
        const El payload = all[k].payload;
        // The calls nest strictly: the record opens, then the fragment header, the template
        // instance with its values, the end of the fragment, and the end of the record. The record
        // number is k + 1, as in the XML log.
        w.begin_record(k + 1);
        w.fragment_header();
        w.instance(all[k].name,
                   [&payload](ChunkWriter& t) {
                       t.open_event();
                       t.open_element(u"System", false);
                       t.close_start_tag();
                       t.open_element(u"Provider", true);
                       t.attribute(u"Name");
                       t.text(u"Microsoft-Windows-Security-Auditing");
                       t.close_empty_element();
                       // The first argument of a substitution is an index into the value list at
                       // the end of this instance() call, the second its type code. Both must
                       // agree with that list: 0 is the 16-bit id, 1 the file time, 2 the 64-bit
                       // record number.
                       t.substituted_element(u"EventID", 0, 0x06);
                       t.open_element(u"Level", false);
                       t.close_start_tag();
                       t.text(u"0");
                       t.end_element();
                       t.open_element(u"Keywords", false);
                       t.close_start_tag();
                       t.text(u"0x8020000000000000");
                       t.end_element();
                       t.open_element(u"TimeCreated", true);
                       t.attribute(u"SystemTime");
                       // Value 1 counts 600000000 ticks for each minute and 5000000 for the half
                       // second. For k = 2 it is 133541173205000000, which is 13:02:00.5, the same
                       // instant that system_time(2) writes.
                       t.substitution(1, 0x11, false);
                       t.close_empty_element();
                       t.substituted_element(u"EventRecordID", 2, 0x0A);
                       t.open_element(u"Channel", false);
                       t.close_start_tag();
                       t.text(u"Security");
                       t.end_element();
                       t.open_element(u"Computer", false);
                       t.close_start_tag();
                       t.text(u"DC01.corp.example");
                       t.end_element();
                       t.open_element(u"Security", true);
                       t.attribute(u"UserID");
                       t.text(u"S-1-5-18");
                       t.close_empty_element();
                       // Closes System, so that the payload written next is its sibling under
                       // Event; the end_element after the payload closes Event.
                       t.end_element();
                       write(t, payload);
                       t.end_element();
                   },
                   {EvtxValue::u16(static_cast<std::uint16_t>(all[k].id)),
                    // 2024-03-05T13:0k:00.5Z in 100-ns ticks since 1601.
                    EvtxValue::filetime(133541172000000000ull + k * 600000000ull + 5000000ull),
                    EvtxValue::u64(k + 1)});
        w.end_of_fragment();
        w.end_record();
    }
    const ravelstone::test::Bytes file = ravelstone::test::evtx_file({w.finish()});
    QFile out(folder + QStringLiteral("/Security.evtx"));
    // True only if the file opened and every byte was accepted. The QFile closes on return, before
    // any test reads the log.
    return out.open(QIODevice::WriteOnly) && out.write(reinterpret_cast<const char*>(file.data()),
                                                       qint64(file.size())) == qint64(file.size());
}

// Runs one search over the fixed window with no event id filter. An empty data text is parsed like
// any other, and a text that does not parse gives a warning in the test output and no rows. Notes
// are gathered only when the caller passes a list.
EventRows fetch(platform::EventPlatform& on, const QString& channel, const QString& data = {},
                QStringList* notes = nullptr) {
    const std::atomic_bool not_cancelled{false};
    const sources::DataFilterParse terms = sources::parse_data_filter(data);
    if (!terms.filter) {
        qWarning() << terms.error;
        return {};
    }
    return sources::fetch_events(on, kFrom, kTo, channel, std::nullopt, 100, {}, {}, not_cancelled,
                                 *terms.filter, {}, notes);
}

// Compares the low 16 bits, because a classic event id can carry qualifiers above them: 0x40001B7C
// still matches 7036. The result points into rows, so the caller must keep the list in a variable
// while using it; it is null when nothing matches.
const EventRow* row_of(const EventRows& rows, qint64 id) {
    for (const EventRow& row : rows) {
        if ((row.EventID & 0xffff) == id) {
            return &row;
        }
    }
    return nullptr;
}

// Sorted so that comparisons do not depend on the order of the rows. Duplicates stay, so an event
// returned twice fails the comparison. Unlike row_of, this takes the whole EventID without masking
// it.
Ids ids_of(const EventRows& rows) {
    Ids ids;
    for (const EventRow& row : rows) {
        ids.append(row.EventID);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

// QtTest finds the private slots by name: initTestCase runs first, and each slot ending in _data
// fills the table for the slot of the same name. The two log folders are written once and then
// only read.
class ClassicContentTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bothReadersGiveOneContent_data();
    void bothReadersGiveOneContent();
    void dataFilterFindsClassicRows_data();
    void dataFilterFindsClassicRows();
    void jsonLinesCarryTheNamedData();
    void recordsWithoutXmlAskTheirLog();
    void aLogThatCannotTellSaysSo();

private:
    // Owns both log folders and deletes them when the test object is destroyed, so stores opened
    // on them must not outlive it.
    QTemporaryDir dir_;
    QString xml_folder_;
    QString evtx_folder_;
};

// If a check fails here, QtTest runs none of the tests. The _data slots also depend on this one,
// since they read the folder paths it sets.
void ClassicContentTest::initTestCase() {
    QVERIFY(dir_.isValid());
    xml_folder_ = dir_.filePath(QStringLiteral("xml"));
    evtx_folder_ = dir_.filePath(QStringLiteral("evtx"));
    // The folders must exist before the writers run, because opening a QFile for writing does not
    // create its directory.
    QVERIFY(QDir().mkpath(xml_folder_) && QDir().mkpath(evtx_folder_));
    QVERIFY(write_xml_log(xml_folder_));
    QVERIFY(write_evtx_log(evtx_folder_));
}

// Two stores by four fixtures make eight rows. The expected items come from the fixture and not
// from the other store, so each file format is checked against the same independent list.
void ClassicContentTest::bothReadersGiveOneContent_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<Items>("items");
    QTest::addColumn<QString>("message");
    for (const auto& store : {std::pair{"XML", xml_folder_}, std::pair{".evtx", evtx_folder_}}) {
        // Named, not bound: lambdas may not capture structured bindings before C++20's
        // wording reached every compiler.
        const QString kind = QString::fromLatin1(store.first);
        const QString& folder = store.second;
        for (const Fixture& f : fixtures()) {
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(kind, f.name)))
                << folder << qint64(f.id) << f.items << f.message;
        }
    }
}

// The rows of one record through the classic log "Security", "All" and the channel: one
// content, whole; the classic columns as they always were.
void ClassicContentTest::bothReadersGiveOneContent() {
    QFETCH(QString, folder);
    QFETCH(qint64, id);
    QFETCH(Items, items);
    QFETCH(QString, message);
    platform::OfflineLogStore store(folder.toStdString());
    // The "Advanced: " prefix selects the channel reader. A bare log name, or All, goes through
    // the classic reader.
    const EventRows channel_rows = fetch(store, QStringLiteral("Advanced: Security"));
    const EventRow* channel = row_of(channel_rows, id);
    QVERIFY(channel && channel->Content);
    // The channel row is first checked against the fixture, so the equality with the classic row
    // below cannot pass merely because both readers lost the same data.
    QCOMPARE(sources::event_data(*channel->Content), items);
    for (const QString& log : {QStringLiteral("Security"), QStringLiteral("All")}) {
        const EventRows classic_rows = fetch(store, log);
        const EventRow* classic = row_of(classic_rows, id);
        QVERIFY(classic && classic->Content);
        QCOMPARE(*classic->Content, *channel->Content);
        QCOMPARE(sources::event_data(*classic->Content), items);
        QVERIFY(!sources::event_xml(*classic->Content).empty());
        // The content names the file without its folder, and the extension follows the store under
        // test.
        QCOMPARE(classic->Content->file,
                 std::string("Security.") + (folder == xml_folder_ ? "xml" : "evtx"));
        // The seven columns by the classic reader's rules.
        QCOMPARE(classic->Channel, QStringLiteral("Security"));
        QCOMPARE(classic->Level, QStringLiteral("Information"));  // audit success
        QCOMPARE(classic->Message, message);
        QCOMPARE(classic->Provider, QStringLiteral("Microsoft-Windows-Security-Auditing"));
        QCOMPARE(classic->Time, channel->Time);
        QCOMPARE(channel->Level, QStringLiteral("0"));
    }
}

// Two stores by three channel names, each with four fixture filters and three extra cases, make 42
// rows.
void ClassicContentTest::dataFilterFindsClassicRows_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("data");
    QTest::addColumn<Ids>("expected");
    for (const auto& store : {std::pair{"XML", xml_folder_}, std::pair{".evtx", evtx_folder_}}) {
        // Named, not bound: lambdas may not capture structured bindings before C++20's
        // wording reached every compiler.
        const QString kind = QString::fromLatin1(store.first);
        const QString& folder = store.second;
        for (const QString& channel : {QStringLiteral("Security"), QStringLiteral("All"),
                                       QStringLiteral("Advanced: Security")}) {
            // Fills only the first two columns. The caller must stream the other two, the filter
            // text and then the expected ids, in the order the columns were added.
            const auto row = [&](const QString& what) -> QTestData& {
                return QTest::newRow(
                           qPrintable(QStringLiteral("%1, %2: %3").arg(kind, channel, what)))
                       << folder << channel;
            };
            for (const Fixture& f : fixtures()) {
                // Several terms must all hold for the same event. Two of these texts differ from
                // the data in case, ADMMIG for admmig and 0a0b for 0A0B, so they also show that
                // values match regardless of case.
                row(f.find) << f.find << Ids{qint64(f.id)};
            }
            // A term without a name is looked for in the values of all items, including those that
            // come from attributes.
            row(QStringLiteral("a word held by an attribute alone"))
                << QStringLiteral("MIMIKATZ") << Ids{70};
            // EventAuxInfo itself has empty text; the process name belongs to
            // EventAuxInfo/@ProcessName. The term names the element, so nothing may match.
            row(QStringLiteral("an attribute is not its element"))
                << QStringLiteral("EventAuxInfo=mimikatz.exe") << Ids{};
            // The ~ operator asks for a part of the value, so the same text fits both Security.xml
            // and Security.evtx. The ids are listed in ascending order because ids_of sorts.
            row(QStringLiteral("the file"))
                << QStringLiteral("File~security.") << Ids{70, 1102, 4624, 7036};
        }
    }
}

// The data filter's terms test the named content on either reader: the example of the
// filter's own help finds the logon through the classic log.
void ClassicContentTest::dataFilterFindsClassicRows() {
    QFETCH(QString, folder);
    QFETCH(QString, channel);
    QFETCH(QString, data);
    QFETCH(Ids, expected);
    platform::OfflineLogStore store(folder.toStdString());
    // Ids are compared as a complete list, so an extra row fails the case just as a missing one
    // does.
    QCOMPARE(ids_of(fetch(store, channel, data)), expected);
}

void ClassicContentTest::jsonLinesCarryTheNamedData() {
    platform::OfflineLogStore store(evtx_folder_.toStdString());
    const EventRows rows = fetch(store, QStringLiteral("Security"));
    // Event 70 is the one fixture whose data sits in attributes, so its path-like names must
    // survive as JSON keys.
    const EventRow* row = row_of(rows, 70);
    QVERIFY(row);
    const QByteArray line = ravelstone::row_line(*row, ravelstone::RowFormat::Jsonl);
    QVERIFY2(line.contains("\"EventAuxInfo/@ProcessName\":\"mimikatz.exe\""), line.constData());
    QVERIFY2(line.contains("\"File\":\"Security.evtx\""), line.constData());
    // The source here is the binary log, so this XML text was built from its tokens and not copied
    // from a file.
    const QByteArray xml = ravelstone::row_line(*row, ravelstone::RowFormat::Xml);
    QVERIFY2(xml.contains("ProcessName='mimikatz.exe'"), xml.constData());
}

// Records without their XML (the machine's own classic logs) get it from their log by record
// number, only for the rows the other filters keep; a number the log cannot tell keeps the
// record's strings.
void ClassicContentTest::recordsWithoutXmlAskTheirLog() {
    const auto at = [](int minute) {
        return QDateTime(QDate(2024, 3, 5), QTime(13, minute), Qt::UTC).toSecsSinceEpoch();
    };
    std::vector<platform::ClassicRecord> records;
    // Newest first: record 20 is a 4624 at 13:30, record 19 a 4625 at 13:29, record 18 a 4624 at
    // 13:28. All three carry the same strings, so only the id, or XML fetched for them, can tell
    // them apart.
    for (int k = 0; k < 3; ++k) {
        platform::ClassicRecord r = ravelstone::test_support::classic_record(
            at(30 - k), k == 1 ? 4625 : 4624, 8, "Microsoft-Windows-Security-Auditing",
            {"S-1-5-18", "admin", "3"});
        r.record_number = std::uint32_t(20 - k);
        records.push_back(r);
    }
    FakeClassicLog log;
    log.batches = {records};
    // Only record 20 has XML to give. Records 19 and 18 stand for numbers the log does not know,
    // which is not a failure of asking: no content_error is set, and no note may appear.
    log.channel_xml[20] = EventXml()
                              .id(4624)
                              .record(20)
                              .data("S-1-5-18", "SubjectUserSid")
                              .data("admin", "TargetUserName")
                              .data("3", "LogonType")
                              .xml();
    FakePlatform fake;
    fake.set_classic_log("Security", log);

    const EventRows all = fetch(fake, QStringLiteral("Security"));
    QCOMPARE(all.size(), 3);
    QCOMPARE(
        sources::event_data(*all[0].Content),
        (Items{{"SubjectUserSid", "S-1-5-18"}, {"TargetUserName", "admin"}, {"LogonType", "3"}}));
    QVERIFY(!sources::event_xml(*all[0].Content).empty());
    QCOMPARE(all[0].Message, QStringLiteral("S-1-5-18"));  // the record's, as always
    QCOMPARE(sources::event_data(*all[1].Content),
             (Items{{"1", "S-1-5-18"}, {"2", "admin"}, {"3", "3"}}));
    // One lookup for each row, in the order of the records.
    QCOMPARE(fake.content_lookups("Security"), (std::vector<std::uint32_t>{20, 19, 18}));

    QStringList notes;
    // Record 18 has the same strings and id as record 20, but its items are named 1, 2 and 3, so a
    // filter by name keeps record 20 alone.
    const EventRows named = fetch(fake, QStringLiteral("Security"),
                                  QStringLiteral("TargetUserName=admin LogonType=3"), &notes);
    QCOMPARE(ids_of(named), Ids{4624});
    QVERIFY(notes.isEmpty());
    // Only records that pass the other filters are asked for.
    const std::atomic_bool not_cancelled{false};
    // The event id filter leaves record 19 only, and it must be applied before the log is asked.
    sources::fetch_events(fake, kFrom, kTo, QStringLiteral("Security"), std::nullopt, 100, {},
                          std::optional<qint64>(4625), not_cancelled);
    QCOMPARE(fake.content_lookups("Security").back(), std::uint32_t{19});
    // The fake counts lookups over the whole test: three for the plain fetch, three for the data
    // filter, which needs each record's content before it can decide, and one for the fetch by id.
    QCOMPARE(fake.content_lookups("Security").size(), std::size_t{3 + 3 + 1});
}

// When the log's way of asking fails, the rows keep their numbered strings, the log is not
// asked again for every record, and the search says so: through the window's sources and
// through the streamed search of the command line.
void ClassicContentTest::aLogThatCannotTellSaysSo() {
    std::vector<platform::ClassicRecord> records;
    for (int k = 0; k < 3; ++k) {
        platform::ClassicRecord r = ravelstone::test_support::classic_record(
            QDateTime(QDate(2024, 3, 5), QTime(13, 30 - k), Qt::UTC).toSecsSinceEpoch(), 4624, 8,
            "Microsoft-Windows-Security-Auditing", {"S-1-5-18", "admin", "3"});
        r.record_number = std::uint32_t(20 - k);
        records.push_back(r);
    }
    FakeClassicLog log;
    log.batches = {records};
    // Makes the asking itself fail, unlike a record number that is merely unknown, and its text
    // must appear word for word in the note.
    log.content_error = "EvtQuery failed with error 5: Access is denied.";
    FakePlatform fake;
    fake.set_classic_log("Security", log);
    const QString expected_note = QStringLiteral(
        "Security: classic records carry no names here (EvtQuery failed with error 5: Access is "
        "denied.); their data items are numbered 1, 2, … as their insertion strings");

    QStringList notes;
    const EventRows rows =
        fetch(fake, QStringLiteral("Security"), QStringLiteral("TargetUserName=admin"), &notes);
    // Without XML the items are named 1, 2 and 3, so a filter on TargetUserName can match none of
    // them. The note is what tells the user why the result is empty.
    QVERIFY(rows.isEmpty());
    QCOMPARE(notes, QStringList{expected_note});
    // Three records needed content but only one lookup was made: after the first failure the log
    // is not asked again in that search.
    QCOMPARE(fake.content_lookups("Security").size(), std::size_t{1});

    ravelstone::SearchRequest request;
    request.frm = ravelstone::qdatetime_to_datetime(kFrom);
    request.to = ravelstone::qdatetime_to_datetime(kTo);
    request.channel = QStringLiteral("Security");
    request.max_rows = 100;
    const std::atomic_bool not_cancelled{false};
    EventRows streamed;
    // The callback takes each row over by moving it and returns true to keep the stream going.
    const ravelstone::StreamOutcome outcome =
        ravelstone::stream_search(request, &fake, not_cancelled, [&streamed](EventRow&& row) {
            streamed.append(std::move(row));
            return true;
        });
    // This request has no data filter, so all three rows arrive, with numbered items, and the note
    // comes in the outcome instead of through a list passed in.
    QCOMPARE(streamed.size(), 3);
    QCOMPARE(sources::event_data(*streamed[0].Content),
             (Items{{"1", "S-1-5-18"}, {"2", "admin"}, {"3", "3"}}));
    QCOMPARE(outcome.content_notes, QStringList{expected_note});
}

int main(int argc, char** argv) {
    // Set before the application object and any test, so that conversions to local time give the
    // same result on every machine. kFrom and kTo are built before main runs, but they name UTC
    // themselves.
    ravelstone::test_support::use_time_zone("UTC");
    QCoreApplication app(argc, argv);
    ClassicContentTest test;
    // qExec returns the number of failed tests, which becomes the exit code, so zero means that
    // all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_classic_content.moc"
