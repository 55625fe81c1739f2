// Rows as the command line writes them: CSV lines as the export writes them, JSON lines.
#include <QtTest>

#include <QXmlStreamReader>

#include <nlohmann/json.hpp>

#include "results/row_export.h"
#include "sources/event_content_xml.h"
#include "support/results_fixtures.h"

using namespace ravelstone;
using ravelstone::test::make_row;

// Qt Test runs these slots in declaration order and calls a slot ending in _data first, to fill
// the table for the slot of the same name. Tests compare raw bytes where layout matters (CSV, the
// first JSON test) and parse the output again where content matters.
class RowExportTest final : public QObject {
    Q_OBJECT
private slots:
    void csvHeaderAndLines_data();
    void csvHeaderAndLines();
    void jsonLineHasTheSevenFields();
    void jsonLineCarriesAnyText();
    void jsonLineCarriesTheEventContent();
    void jsonDataKeepsFirstOfEachName();
    void jsonLineOfDeepUserDataIsBounded();
    void csvExtraColumns();
    void xmlDocument();
};

// Every entry pairs a row with the exact bytes expected, closing CR LF included. Note the two
// orders: make_row takes provider, message, user, while the CSV line puts the user before the
// provider, so "SYSTEM", given last, comes out fifth.
void RowExportTest::csvHeaderAndLines_data() {
    QTest::addColumn<EventRow>("row");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << make_row("2024-03-05 14:07:09", "System", "Error", 7,
                                       "Service Control Manager", "stopped", "SYSTEM")
                           << QByteArray(
                                  "2024-03-05 14:07:09,System,Error,7,SYSTEM,"
                                  "Service Control Manager,stopped\r\n");
    // CR and LF each become one space, which is why two blanks stand before "now" and the record
    // stays on one physical line. Quotes inside a field are doubled and the field is wrapped in
    // quotes; the comma alone is enough to wrap "App, Inc.". The ID 4294967295 is 2^32 - 1, which
    // a signed 32-bit integer could not hold. An empty user leaves two commas side by side.
    QTest::newRow("comma, quote, line break, empty user")
        << make_row("2024-03-05 14:07:11", "Microsoft-Windows-Sysmon/Operational", "Warning",
                    4294967295LL, "App, Inc.", "Say \"hi\"\r\nnow", "")
        << QByteArray(
               "2024-03-05 14:07:11,Microsoft-Windows-Sysmon/Operational,Warning,"
               "4294967295,,\"App, Inc.\",\"Say \"\"hi\"\"  now\"\r\n");
    // Leading and trailing blanks are kept and do not cause quoting. The expected bytes are
    // spelled as UTF-8 escapes, so ü must come out as C3 BC whatever the machine's own encoding
    // is.
    QTest::newRow("blanks and non-ASCII stay bare")
        << make_row("2024-03-05 14:07:10", "Application", "Information", 1, "Jürgen", "  東京 🚀  ",
                    "")
        << QByteArray(
               "2024-03-05 14:07:10,Application,Information,1,,J\xc3\xbcrgen,  "
               "\xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x9a\x80  \r\n");
}

// The header does not depend on the row and is compared again for each entry. It writes "Event ID"
// with a blank, unlike the JSON key EventID.
void RowExportTest::csvHeaderAndLines() {
    QFETCH(EventRow, row);
    QCOMPARE(rows_preamble(RowFormat::Csv),
             QByteArray("Time,Channel,Level,Event ID,User,Provider,Message\r\n"));
    QTEST(row_line(row, RowFormat::Csv), "line");
}

// This row has no Content, so the fields taken from it show their empty forms: null for numbers,
// "" for text and {} for Data. The UTC clock is passed in explicitly because the offset in Time
// would otherwise depend on the machine's zone.
void RowExportTest::jsonLineHasTheSevenFields() {
    QCOMPARE(rows_preamble(RowFormat::Jsonl), QByteArray());
    const QByteArray line = row_line(
        make_row("2024-03-05 04:07:09", "Security", "Information", 4624,
                 "Microsoft-Windows-Security-Auditing", "An account was logged on.", "CORP\\alice"),
        RowFormat::Jsonl, {}, sources::DisplayZone::utc());
    // Comparing bytes fixes the key order and the absence of blanks, which a parsed comparison
    // would miss. Inside the raw strings CORP\\alice is the JSON escape for a single backslash;
    // the line end needs an ordinary string, since a raw one would hold a backslash and an n.
    QCOMPARE(line, QByteArray(R"({"Time":"2024-03-05T04:07:09.000+00:00","Channel":"Security",)"
                              R"("Level":"Information","EventID":4624,"User":"CORP\\alice",)"
                              R"("Provider":"Microsoft-Windows-Security-Auditing",)"
                              R"("Message":"An account was logged on.",)"
                              R"("Computer":"","RecordID":null,"Keywords":null,"Task":null,)"
                              R"("Opcode":null,"Version":null,"Qualifiers":null,)"
                              R"("ProcessID":null,"ThreadID":null,"UserSID":"","ActivityID":"",)"
                              R"("Data":{}})"
                              "\n"));
}

void RowExportTest::jsonLineCarriesAnyText() {
    const EventRow row = make_row("2024-12-31 23:59:59", "Microsoft-Windows-PowerShell/Operational",
                                  "7", 4294967295LL, "PowerShell \"core\"",
                                  "line one\r\nline\ttwo \\ Grüße 東京 🚀\u0001", "");
    const QByteArray line = row_line(row, RowFormat::Jsonl, {}, sources::DisplayZone::utc());
    QVERIFY(line.endsWith('\n'));
    // The message holds a line feed of its own, so an unescaped one would make this count 2. A
    // reader that splits the output at line feeds depends on this.
    QCOMPARE(line.count('\n'), 1);
    const nlohmann::json parsed = nlohmann::json::parse(line.toStdString());
    // Seven fields come from the row and twelve from the event content, present even when that
    // content is missing: 7 + 12 = 19.
    QCOMPARE(parsed.size(), std::size_t(19));
    QCOMPARE(parsed["Time"].get<std::string>(), std::string("2024-12-31T23:59:59.000+00:00"));
    QCOMPARE(parsed["Channel"].get<std::string>(), row.Channel.toStdString());
    QCOMPARE(parsed["Level"].get<std::string>(), std::string("7"));
    QVERIFY(parsed["EventID"].is_number_integer());
    QCOMPARE(parsed["EventID"].get<qint64>(), 4294967295LL);
    QCOMPARE(parsed["User"].get<std::string>(), std::string());
    QCOMPARE(parsed["Provider"].get<std::string>(), row.Provider.toStdString());
    // Comparing as QString checks the full round trip through UTF-8 and JSON escapes, including
    // the control character U+0001 at the end.
    QCOMPARE(QString::fromStdString(parsed["Message"].get<std::string>()), row.Message);
}

namespace {

// Builds a row with event content, whose rendered XML is the argument; an empty string means the
// row has none. Fields left unset here, such as the opcode, are meant to stay unset, since a test
// expects null for them. The content is shared as const, so a test that needs a variant copies it,
// changes the copy and attaches a new pointer.
EventRow row_with_content(std::string xml) {
    EventRow row = make_row("2024-03-05 04:07:09", "Security", "Information", 4688,
                            "Microsoft-Windows-Security-Auditing", "S-1-5-21-1-2-3-1111", "");
    platform::EventContent content;
    content.computer = "FS03";
    // Too large for 32 bits, so a narrowing conversion on the way out would show.
    content.record_id = 1234567890123ull;
    // The top bit is set, so the value does not fit a signed 64-bit integer.
    content.keywords = 0x8020000000000000ull;
    content.task = 13312;
    content.process_id = 4;
    content.user_sid = "S-1-5-18";
    content.data = {{"SubjectUserSid", "S-1-5-21-1-2-3-1111"},
                    {"CommandLine", "wmic shadowcopy delete /nointeractive"},
                    {"1", "unnamed"}};
    content.xml = std::move(xml);
    row.Content = std::make_shared<const platform::EventContent>(std::move(content));
    return row;
}

}  // namespace

void RowExportTest::jsonLineCarriesTheEventContent() {
    // The ordered variant is needed because plain nlohmann::json sorts its keys, which would hide
    // the order in which the line was written.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(
        row_line(row_with_content({}), RowFormat::Jsonl).toStdString());
    QCOMPARE(parsed["Computer"].get<std::string>(), std::string("FS03"));
    QVERIFY(parsed["RecordID"].is_number_unsigned());
    QCOMPARE(parsed["RecordID"].get<std::uint64_t>(), 1234567890123ull);
    // Keywords are written as text: the hexadecimal value, then the name that goes with it.
    QCOMPARE(parsed["Keywords"].get<std::string>(),
             std::string("0x8020000000000000 Audit Success"));
    QCOMPARE(parsed["Task"].get<int>(), 13312);
    QVERIFY(parsed["Opcode"].is_null());
    QCOMPARE(parsed["UserSID"].get<std::string>(), std::string("S-1-5-18"));
    // The data in document order, by name.
    std::vector<std::string> names;
    for (const auto& [name, value] : parsed["Data"].items()) {
        names.push_back(name);
    }
    // Sorted keys would put "1" first, so this order can only come from the document.
    QCOMPARE(names, (std::vector<std::string>{"SubjectUserSid", "CommandLine", "1"}));
    QCOMPARE(parsed["Data"]["CommandLine"].get<std::string>(),
             std::string("wmic shadowcopy delete /nointeractive"));
    QVERIFY(!parsed.contains("File"));

    // An event of collected logs names its file, between the System fields and the data.
    EventRow from_file = row_with_content({});
    // Content points to a const object, so the file name is set on a copy.
    platform::EventContent content = *from_file.Content;
    content.file = "host1/Logs/Security.evtx";
    from_file.Content = std::make_shared<const platform::EventContent>(std::move(content));
    std::vector<std::string> keys;
    const nlohmann::ordered_json with_file =
        nlohmann::ordered_json::parse(row_line(from_file, RowFormat::Jsonl).toStdString());
    for (const auto& [key, value] : with_file.items()) {
        keys.push_back(key);
    }
    // The 19 usual fields plus File make 20. Index 18 puts File after ActivityID (17) and before
    // Data (19).
    QCOMPARE(keys.size(), std::size_t(20));
    QCOMPARE(keys[18], std::string("File"));
    QCOMPARE(with_file["File"].get<std::string>(), std::string("host1/Logs/Security.evtx"));
}

void RowExportTest::jsonDataKeepsFirstOfEachName() {
    EventRow row = row_with_content({});
    platform::EventContent content = *row.Content;
    // A=3 and B=5 repeat earlier names and must be dropped, leaving A=1, B=2, C=4. Were they
    // written as duplicate keys, the parser would let the later value win and the comparison would
    // fail.
    content.data = {{"A", "1"}, {"B", "2"}, {"A", "3"}, {"C", "4"}, {"B", "5"}};
    row.Content = std::make_shared<const platform::EventContent>(std::move(content));
    const nlohmann::ordered_json parsed =
        nlohmann::ordered_json::parse(row_line(row, RowFormat::Jsonl).toStdString());
    QCOMPARE(parsed["Data"].dump(), std::string(R"({"A":"1","B":"2","C":"4"})"));
}

// An event of 400 UserData leaves below 24 elements of 400-character names writes a line
// within a multiple of its size, each leaf once in document order.
void RowExportTest::jsonLineOfDeepUserDataIsBounded() {
    std::string open;
    std::string close;
    // Names run from 400 times 'a' to 400 times 'x'. Closing tags are put in front of the earlier
    // ones, so that the innermost element closes first.
    for (int k = 0; k < 24; ++k) {
        const std::string name(400, static_cast<char>('a' + k));
        open += "<" + name + ">";
        close = "</" + name + ">" + close;
    }
    std::string leaves;
    for (int k = 0; k < 400; ++k) {
        leaves += "<L" + std::to_string(k) + ">v</L" + std::to_string(k) + ">";
    }
    const std::string xml =
        "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System/>"
        "<UserData><Payload xmlns='urn:p'>" +
        open + leaves + close + "</Payload></UserData></Event>";
    EventRow row = row_with_content({});
    row.Content =
        std::make_shared<const platform::EventContent>(sources::content_from_event_xml(xml));
    const QByteArray line = row_line(row, RowFormat::Jsonl);
    // The XML is about 25,000 bytes, but the 24 names above a leaf come to 9,600 characters.
    // Writing that whole path for 400 leaves would take 3.84 million, far more than ten times the
    // input, so the limit fails if names grow with depth.
    QVERIFY2(
        static_cast<std::size_t>(line.size()) <= platform::DataItemBudget::kBase + 10 * xml.size(),
        std::to_string(line.size()).c_str());
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(line.toStdString());
    // Later duplicates are dropped, so 400 entries also prove that the shortened names stay
    // distinct.
    QCOMPARE(parsed["Data"].size(), std::size_t{400});
    std::size_t k = 0;
    for (const auto& [name, value] : parsed["Data"].items()) {
        // Only the end of the name is checked, which leaves open how much of the path stands
        // before it. The "L" keeps numbers apart: "L17" does not end in "L7".
        const std::string own = "L" + std::to_string(k++);
        QVERIFY2(name.size() >= own.size() && name.substr(name.size() - own.size()) == own,
                 name.c_str());
    }
}

void RowExportTest::csvExtraColumns() {
    const EventRow row = row_with_content({});
    // Without extra columns, exactly the export's line.
    QCOMPARE(row_line(row, RowFormat::Csv),
             row_line(make_row("2024-03-05 04:07:09", "Security", "Information", 4688,
                               "Microsoft-Windows-Security-Auditing", "S-1-5-21-1-2-3-1111", ""),
                      RowFormat::Csv));
    // The chosen columns follow Message, in the header and in the line alike.
    const ExtraColumns columns{sources::EventField::Computer, sources::EventField::RecordID,
                               sources::EventField::EventData};
    QCOMPARE(rows_preamble(RowFormat::Csv, columns),
             QByteArray("Time,Channel,Level,Event ID,User,Provider,Message,Computer,RecordID,"
                        "EventData\r\n"));
    // EventData becomes one field of "name: value" items joined by a middle dot (C2 B7) between
    // blanks. It holds no comma or quote, so it stays unquoted.
    QCOMPARE(row_line(row, RowFormat::Csv, columns),
             QByteArray("2024-03-05 04:07:09,Security,Information,4688,,"
                        "Microsoft-Windows-Security-Auditing,S-1-5-21-1-2-3-1111,FS03,"
                        "1234567890123,SubjectUserSid: S-1-5-21-1-2-3-1111 \xc2\xb7 CommandLine: "
                        "wmic shadowcopy delete /nointeractive \xc2\xb7 1: unnamed\r\n"));
}

void RowExportTest::xmlDocument() {
    // This rendering starts with its own XML declaration, which XML allows only at the very start
    // of a document. row_line must therefore leave it out, or the reader below stops with an
    // error.
    const std::string rendered =
        "<?xml version=\"1.0\"?><Event xmlns='http://schemas.microsoft.com/win/2004/08/events/"
        "event'><System><Computer>FS03</Computer></System></Event>";
    QByteArray document = rows_preamble(RowFormat::Xml);
    document += row_line(row_with_content(rendered), RowFormat::Xml);
    // A classic row has no rendering of its own: one is built from what it says.
    document += row_line(row_with_content({}), RowFormat::Xml);
    // Preamble, lines and epilogue are well-formed only together and in this order, as two Event
    // elements need a common root.
    document += rows_epilogue(RowFormat::Xml);
    QXmlStreamReader reader(document);
    QStringList events;
    QStringList data;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            if (reader.name() == u"Event") {
                events << reader.namespaceUri().toString();
            } else if (reader.name() == u"Data") {
                data << reader.readElementText();
            }
        }
    }
    // The loop also ends at the first error, so this must be checked before the collected lists
    // mean anything.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[1], QStringLiteral("http://schemas.microsoft.com/win/2004/08/events/event"));
    // The rendered event has no Data element, so these three values come from the built one, in
    // the order of its data.
    QCOMPARE(data, (QStringList{"S-1-5-21-1-2-3-1111", "wmic shadowcopy delete /nointeractive",
                                "unnamed"}));
    QVERIFY(rows_preamble(RowFormat::Jsonl).isEmpty() && rows_epilogue(RowFormat::Csv).isEmpty());
}

// No widgets are used, so the test runs with a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(RowExportTest)
#include "test_row_export.moc"
