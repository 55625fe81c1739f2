// What an event says beyond its row: System fields and data read from rendered XML and from
// classic records, and the field table's texts.
#include <QtTest>

#include "platform/event_platform.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/tree_content.h"
#include "sources/event_content_xml.h"
#include "sources/event_fields.h"
#include "support/fuzz_inputs.h"

using namespace ravelstone;
using platform::DataItem;
using platform::EventContent;

// Qt Test stores table cells as QVariant, so this vector type must be a known metatype before
// addColumn and QFETCH can use it. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(std::vector<DataItem>)

namespace {

// Puts `inner` inside an Event root whose default namespace also covers the elements of `inner`.
// There is a single arg() call, so a percent sign and digit inside `inner` stay as they are.
QString wrapped_event(const QString& inner) {
    return QStringLiteral(
               "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'>%1</Event>")
        .arg(inner);
}

// An event whose UserData payload holds `depth` elements, one inside the other, each named by
// `name_length` letters, around `leaves` leaves <L0>v</L0> … .
std::string deep_user_data(int depth, int name_length, int leaves) {
    QString open;
    QString close;
    for (int k = 0; k < depth; ++k) {
        // The letter follows the depth and starts again at 'a' after 26 levels. deep_path()
        // repeats this rule, so the two must change together.
        const QString name(name_length, QChar(u'a' + k % 26));
        open += u'<' + name + u'>';
        // End tags are prepended so that the innermost element closes first: depth 2 with length 3
        // gives <aaa><bbb> … </bbb></aaa>.
        close.prepend(QStringLiteral("</") + name + u'>');
    }
    QString inner;
    for (int k = 0; k < leaves; ++k) {
        // One arg() call fills both places of %1, so start and end tag carry the same number.
        inner += QStringLiteral("<L%1>v</L%1>").arg(k);
    }
    return wrapped_event(QStringLiteral("<System><Computer>H</Computer></System><UserData>"
                                        "<Payload xmlns='urn:p'>") +
                         open + inner + close + QStringLiteral("</Payload></UserData>"))
        .toStdString();
}

// The path of leaf `k` of deep_user_data().
std::string deep_path(int depth, int name_length, int k) {
    // Payload is left out because items are named from below the payload element. Depth 2, length
    // 3 and k 0 give "aaa/bbb/L0".
    std::string path;
    for (int d = 0; d < depth; ++d) {
        path += std::string(static_cast<std::size_t>(name_length), static_cast<char>('a' + d % 26));
        path += '/';
    }
    return path + "L" + std::to_string(k);
}

}  // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the rows for the slot of
// the same name without that ending. The tests build event XML or a classic record in memory, turn
// it into an EventContent and compare its fields. Where an EventTree is built as well, its items
// must equal those read straight from the XML, so a change to how one reading names or orders
// items has to be made in the other too.
class EventContentTest final : public QObject {
    Q_OBJECT
private slots:
    void systemFields() {
        const QString xml = wrapped_event(QStringLiteral(
            "<System><Provider Name='P'/><EventID Qualifiers='16384'>7036</EventID>"
            "<Version>2</Version><Level>4</Level><Task>12544</Task><Opcode>0</Opcode>"
            "<Keywords>0x8020000000000000</Keywords>"
            "<TimeCreated SystemTime='2024-03-05T14:07:09.1234567Z'/>"
            "<EventRecordID>98765</EventRecordID>"
            "<Correlation ActivityID='{a1b2c3d4-0000-0000-0000-000000000001}'/>"
            "<Execution ProcessID='636' ThreadID='4120'/><Channel>Security</Channel>"
            "<Computer>FS03.corp.example</Computer><Security UserID='S-1-5-18'/></System>"));
        const EventContent c = sources::content_from_event_xml(xml.toStdString());
        QCOMPARE(c.computer, std::string("FS03.corp.example"));
        QCOMPARE(c.record_id, std::optional<std::uint64_t>(98765));
        // The top bit is set, so the hexadecimal text has to be read as an unsigned 64-bit number.
        QCOMPARE(c.keywords, std::optional<std::uint64_t>(0x8020000000000000ull));
        QCOMPARE(c.task, std::optional<std::uint32_t>(12544));
        // A zero in the XML is a value, not an absence: the optional holds 0 here, whereas a
        // missing element leaves it empty.
        QCOMPARE(c.opcode, std::optional<std::uint32_t>(0));
        QCOMPARE(c.version, std::optional<std::uint32_t>(2));
        QCOMPARE(c.qualifiers, std::optional<std::uint32_t>(16384));
        QCOMPARE(c.process_id, std::optional<std::uint32_t>(636));
        QCOMPARE(c.thread_id, std::optional<std::uint32_t>(4120));
        QCOMPARE(c.user_sid, std::string("S-1-5-18"));
        QCOMPARE(c.activity_id, std::string("{a1b2c3d4-0000-0000-0000-000000000001}"));
        QCOMPARE(c.xml, xml.toStdString());
        // The number is followed by the names of the bits that have one. Bit 53 gives "Audit
        // Success"; bit 63 is set too but adds no text.
        QCOMPARE(sources::field_text(c, sources::EventField::Keywords),
                 QStringLiteral("0x8020000000000000 Audit Success"));
        QCOMPARE(sources::field_text(c, sources::EventField::RecordID), QStringLiteral("98765"));
        // A field the event does not have gives empty text rather than "0".
        QVERIFY(sources::field_text(EventContent{}, sources::EventField::Task).isEmpty());
    }

    void dataItems_data() {
        // The column names and types must match the QFETCH lines in dataItems(), which look them
        // up by name at run time.
        QTest::addColumn<QString>("payload");
        QTest::addColumn<std::vector<DataItem>>("items");
        QTest::newRow("named, in document order")
            << QStringLiteral(
                   "<EventData><Data Name='SubjectUserSid'>S-1-5-18</Data>"
                   "<Data Name='CommandLine'>wmic shadowcopy delete</Data>"
                   "<Data Name='Empty'/></EventData>")
            << std::vector<DataItem>{{"SubjectUserSid", "S-1-5-18"},
                                     {"CommandLine", "wmic shadowcopy delete"},
                                     {"Empty", ""}};
        // The number is the element's position among all Data elements, named ones included, so
        // the third one is "3" although it is only the second without a name.
        QTest::newRow("unnamed numbered by position, binary")
            << QStringLiteral(
                   "<EventData><Data>first</Data><Data Name='N'>x</Data><Data>third</Data>"
                   "<Binary>0A0B</Binary></EventData>")
            << std::vector<DataItem>{
                   {"1", "first"}, {"N", "x"}, {"3", "third"}, {"Binary", "0A0B"}};
        // LogFileCleared itself is not part of the paths. Outer has children and so gives no item
        // of its own, while the empty leaf Other gives one with an empty value.
        QTest::newRow("UserData leaves by path below the payload element")
            << QStringLiteral(
                   "<UserData><LogFileCleared xmlns='http://manifests.microsoft.com/win/2004/08/"
                   "windows/eventlog'><SubjectUserName>admmig</SubjectUserName>"
                   "<Outer><Inner>v</Inner><Other/></Outer></LogFileCleared></UserData>")
            << std::vector<DataItem>{
                   {"SubjectUserName", "admmig"}, {"Outer/Inner", "v"}, {"Outer/Other", ""}};
        // A carriage return written as a character reference escapes the line-end normalisation of
        // XML, so it must arrive as "\r". The CDATA text joins the text before it in one value.
        QTest::newRow("character references and CDATA kept")
            << QStringLiteral(
                   "<EventData><Data Name='T'>a&#13;&lt;b<![CDATA[&c]]></Data></EventData>")
            << std::vector<DataItem>{{"T", "a\r<b&c"}};
        // The null QString adds nothing after System, so the event has neither EventData nor
        // UserData and the list stays empty.
        QTest::newRow("no payload") << QString() << std::vector<DataItem>{};
        // Attributes are items: after their element's own item, before its children's.
        QTest::newRow("UserData attributes by their element's path")
            << QStringLiteral(
                   "<UserData><CertVerify><Certificate fileRef='a.cer' subjectName='CA'>"
                   "<Subject><CN>x</CN></Subject><KeyID computed='false' hash='AB'/>"
                   "</Certificate></CertVerify></UserData>")
            << std::vector<DataItem>{
                   {"Certificate/@fileRef", "a.cer"},        {"Certificate/@subjectName", "CA"},
                   {"Certificate/Subject/CN", "x"},          {"Certificate/KeyID", ""},
                   {"Certificate/KeyID/@computed", "false"}, {"Certificate/KeyID/@hash", "AB"}};
        // The payload element's path is empty, so its attribute is named "@ProcessName" with no
        // slash before it.
        QTest::newRow("the payload element's attributes")
            << QStringLiteral(
                   "<UserData><Event70 ProcessName='mimikatz.exe'><Op>1</Op></Event70>"
                   "</UserData>")
            << std::vector<DataItem>{{"@ProcessName", "mimikatz.exe"}, {"Op", "1"}};
        // Data's Name is used up as the item's name and does not come back as "X/@Name".
        // EventData's own Name is an ordinary attribute and becomes "@Name". The unnamed second
        // Data passes its number on to its attribute: "2/@Length".
        QTest::newRow("EventData, Data and Binary attributes; Data's Name names the item")
            << QStringLiteral(
                   "<EventData Name='Template'><Data Name='X' Type='string'>v</Data>"
                   "<Data Length='1'>w</Data><Binary Kind='raw'>0A</Binary></EventData>")
            << std::vector<DataItem>{
                   {"@Name", "Template"}, {"X", "v"},       {"X/@Type", "string"},  {"2", "w"},
                   {"2/@Length", "1"},    {"Binary", "0A"}, {"Binary/@Kind", "raw"}};
        // An XML name cannot begin with "@", so the path of an attribute can never equal that of a
        // child element.
        QTest::newRow("an attribute and a child element of one name stay apart")
            << QStringLiteral(
                   "<UserData><P><Item Name='attribute'><Name>element</Name></Item></P>"
                   "</UserData>")
            << std::vector<DataItem>{{"Item/@Name", "attribute"}, {"Item/Name", "element"}};
        // A literal line break in an attribute would be normalised to a space, but one written as
        // &#10; stays a line break.
        QTest::newRow("attribute values as a reader reads them")
            << QStringLiteral("<UserData><P><Item v='a&amp;b&#10;c&apos;'/></P></UserData>")
            << std::vector<DataItem>{{"Item", ""}, {"Item/@v", "a&b\nc'"}};
        // The xmlns:x declaration is not an attribute in this sense and gives no item. The name
        // keeps the prefix as written, not the namespace it stands for.
        QTest::newRow("a prefixed attribute keeps its prefix")
            << QStringLiteral("<UserData><P xmlns:x='urn:x'><Item x:kind='k'/></P></UserData>")
            << std::vector<DataItem>{{"Item", ""}, {"Item/@x:kind", "k"}};
    }

    void dataItems() {
        QFETCH(QString, payload);
        QFETCH(std::vector<DataItem>, items);
        // System always comes before the payload, so the computer check below also shows that no
        // payload disturbs the System fields.
        const EventContent c = sources::content_from_event_xml(
            wrapped_event(QStringLiteral("<System><Computer>H</Computer></System>") + payload)
                .toStdString());
        QCOMPARE(c.data, items);
        QCOMPARE(c.computer, std::string("H"));
        // The store's tree of the event, where its names let it stand for the text, gives the
        // same items.
        platform::offline::EventTree tree;
        std::string error;
        QVERIFY2(platform::offline::parse_event_xml(c.xml, tree, error), error.c_str());
        EventContent from_tree;
        // When names_plain() is false the comparison is skipped, and the row then checks only the
        // XML reading and that the tree parses.
        if (tree.names_plain()) {
            QVERIFY(platform::offline::content_from_tree(tree, from_tree));
            QCOMPARE(from_tree.data, items);
        }
    }

    void hostileOrBrokenXmlGivesWhatWasReadSafely() {
        // A DTD is never honoured; text cut off keeps what came before the cut.
        const EventContent dtd = sources::content_from_event_xml(
            "<!DOCTYPE e [<!ENTITY x 'boom'>]><Event xmlns='http://schemas.microsoft.com/win/"
            "2004/08/events/event'><EventData><Data Name='a'>&x;</Data></EventData></Event>");
        // The whole item is missing, not just the entity's text: nothing after the DTD is taken as
        // data.
        QVERIFY(dtd.data.empty());
        const EventContent cut = sources::content_from_event_xml(
            wrapped_event(QStringLiteral("<System><Computer>H</Computer></System>"))
                .toStdString()
                .substr(0, 120));
        QCOMPARE(cut.computer, std::string("H"));
    }

    // UserData leaves are named by their paths while the event's items stay within their
    // budget, then by their own names: a few leaves deep below long names cannot make names of
    // many times the event's size. The event's tree gives the same items.
    void userDataNamesStayWithinTheBudget_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("name_length");
        QTest::addColumn<int>("leaves");
        QTest::addColumn<int>("full_names");
        QTest::newRow("real event") << 3 << 12 << 20 << 20;
        // A full path here has 20 * 501 + 2 = 10022 characters or a little more, so 300 of them
        // would take about 3 MB from a document of about 24 KB. The 6 depends on the constants of
        // DataItemBudget and on the document's size; change it along with them.
        QTest::newRow("deep below long names") << 20 << 500 << 300 << 6;
    }

    void userDataNamesStayWithinTheBudget() {
        QFETCH(int, depth);
        QFETCH(int, name_length);
        QFETCH(int, leaves);
        QFETCH(int, full_names);
        const std::string xml = deep_user_data(depth, name_length, leaves);
        // Only the row whose names must shorten gets here; the real event has 20 leaves and 20
        // full names. An empty result means success, any other text becomes the failure message.
        // The check is given this exact document, so a change to deep_user_data() reaches it too.
        if (leaves > full_names) {
            const std::string why = ravelstone::test::check_fuzz_input(
                "event_xml", "hostile-long-user-data-paths", xml);
            QVERIFY2(why.empty(), why.c_str());
        }
        const EventContent c = sources::content_from_event_xml(xml);
        // Running out of budget shortens names but drops no item: there is still one for each
        // leaf.
        QCOMPARE(c.data.size(), static_cast<std::size_t>(leaves));
        std::size_t bytes = 0;
        for (int k = 0; k < leaves; ++k) {
            const DataItem& item = c.data[static_cast<std::size_t>(k)];
            QCOMPARE(item.value, std::string("v"));
            // The switch happens once. Leaves before full_names have their whole path, and all
            // later ones have just their own name, such as "L6".
            QCOMPARE(item.name,
                     k < full_names ? deep_path(depth, name_length, k) : "L" + std::to_string(k));
            bytes += item.name.size() + item.value.size();
        }
        // Names and values both count, and the allowance grows with the size of the event's XML.
        QVERIFY(bytes <=
                platform::DataItemBudget::kBase + platform::DataItemBudget::kPerByte * xml.size());

        platform::offline::EventTree tree;
        std::string error;
        QVERIFY2(platform::offline::parse_event_xml(xml, tree, error), error.c_str());
        EventContent from_tree;
        QVERIFY(platform::offline::content_from_tree(tree, from_tree));
        // Equal names mean that the tree reading switches to short names at the very same leaf, so
        // both must count bytes alike.
        QCOMPARE(from_tree.data, c.data);
    }

    // Attributes of leaves deep below long names count towards the same budget: their paths
    // give way to "@name" as the leaves' give way to their own names, in both readings.
    void attributeNamesStayWithinTheBudget() {
        QString open;
        QString close;
        for (int k = 0; k < 20; ++k) {
            // Twenty levels stay within 'a' to 't', so the letter needs no wrapping here.
            const QString name(500, QChar(u'a' + k));
            open += u'<' + name + u'>';
            close.prepend(QStringLiteral("</") + name + u'>');
        }
        QString leaves;
        for (int k = 0; k < 300; ++k) {
            leaves += QStringLiteral("<L%1 a='v' b='w'/>").arg(k);
        }
        const std::string xml =
            wrapped_event(QStringLiteral("<System><Computer>H</Computer></System><UserData><P>") +
                          open + leaves + close + QStringLiteral("</P></UserData>"))
                .toStdString();
        const EventContent c = sources::content_from_event_xml(xml);
        // Each of the 300 leaves gives three items, in this order: its own empty one, then @a,
        // then @b.
        QCOMPARE(c.data.size(), std::size_t{900});
        std::size_t bytes = 0;
        for (const DataItem& item : c.data) {
            bytes += item.name.size() + item.value.size();
        }
        QVERIFY(bytes <=
                platform::DataItemBudget::kBase + platform::DataItemBudget::kPerByte * xml.size());
        // Item 1 is the first leaf's @a, still with its full path: 20 * 501 + 5 = 10025
        // characters.
        QVERIFY(c.data[1].name.size() > 10000 && c.data[1].name.ends_with("/L0/@a"));
        QCOMPARE(c.data.back(), (DataItem{"@b", "w"}));
        // The last leaf's three items start at index 897. By then the budget is spent, so the leaf
        // is plain "L299" and its attributes lose even the leaf's name.
        QCOMPARE(c.data[c.data.size() - 3], (DataItem{"L299", ""}));

        platform::offline::EventTree tree;
        std::string error;
        QVERIFY2(platform::offline::parse_event_xml(xml, tree, error), error.c_str());
        // Required here, unlike in dataItems(), so the comparison with the tree cannot be skipped.
        QVERIFY(tree.names_plain());
        EventContent from_tree;
        QVERIFY(platform::offline::content_from_tree(tree, from_tree));
        QCOMPARE(from_tree.data, c.data);
    }

    void rowKeepsTheXmlPackedAndReadsItBack() {
        const std::string xml =
            wrapped_event(QStringLiteral("<System><Computer>H</Computer></System><EventData>"
                                         "<Data Name='CommandLine'>wmic shadowcopy delete</Data>"
                                         "<Data>x</Data></EventData>"))
                .toStdString();
        const EventContent full = sources::content_from_event_xml(xml);
        const EventContent packed = sources::packed_for_row(full);
        // The packed form holds the XML only in packed_xml. The items are dropped because they can
        // be read again from it, while System fields such as the computer stay directly readable.
        QVERIFY(packed.xml.empty() && packed.data.empty() && !packed.packed_xml.empty());
        QCOMPARE(packed.computer, full.computer);
        QCOMPARE(sources::event_xml(packed), xml);
        QCOMPARE(sources::event_data(packed), full.data);
        // event_data() takes both forms, so callers need not know whether a content was packed.
        QCOMPARE(sources::event_data(full), full.data);
        QCOMPARE(sources::field_text(packed, sources::EventField::EventData),
                 QStringLiteral("CommandLine: wmic shadowcopy delete \u00b7 2: x"));
        // Content without XML (classic records) is kept whole.
        EventContent classic;
        classic.data = {{"1", "a"}};
        // With no XML to rebuild the items from, emptying data would lose them.
        QCOMPARE(sources::packed_for_row(classic), classic);
    }

    void classicRecord() {
        platform::ClassicRecord record;
        // The upper 16 bits of a classic event id are its qualifiers: 0xC0000000 shifted right by
        // 16 is 0xC000, checked below. The lower 16 bits hold 7036.
        record.event_id = 0xC0000000u | 7036;
        record.strings = {"Print Spooler", "stopped"};
        record.user_sid = "S-1-5-18";
        record.record_number = 4711;
        record.computer = "WS01";
        const EventContent c = sources::content_from_classic_record(record);
        // Classic strings have no names and are numbered from 1, like unnamed Data elements.
        QCOMPARE(c.data, (std::vector<DataItem>{{"1", "Print Spooler"}, {"2", "stopped"}}));
        QCOMPARE(c.record_id, std::optional<std::uint64_t>(4711));
        QCOMPARE(c.qualifiers, std::optional<std::uint32_t>(0xC000));
        QCOMPARE(c.computer, std::string("WS01"));
        QCOMPARE(c.user_sid, std::string("S-1-5-18"));
        QVERIFY(c.xml.empty());
        QCOMPARE(sources::event_data_line(c), QStringLiteral("1: Print Spooler \u00b7 2: stopped"));

        // A record of collected logs, with its XML, carries what the XML says, its file too.
        const std::string xml =
            wrapped_event(
                QStringLiteral("<System><EventRecordID>12</EventRecordID><Computer>DC01</Computer>"
                               "</System><UserData><LogFileCleared><SubjectUserName>admmig"
                               "</SubjectUserName></LogFileCleared></UserData>"))
                .toStdString();
        // The record keeps its strings, number 4711 and computer WS01, yet the result must equal
        // the content read from the XML alone, with record 12 and computer DC01.
        record.xml = xml;
        record.file = std::make_shared<const std::string>("host1/Security.evtx");
        EventContent whole = sources::content_from_event_xml(xml);
        // The file is not in the XML, so it is the one field set by hand before comparing.
        whole.file = "host1/Security.evtx";
        QCOMPARE(sources::content_from_classic_record(record), whole);
        QCOMPARE(whole.data, (std::vector<DataItem>{{"SubjectUserName", "admmig"}}));
    }

    void fieldKeys() {
        // The lower-case key finds Computer, so case does not matter here.
        QCOMPARE(sources::field_by_key(u"computer"),
                 std::optional<sources::EventField>(sources::EventField::Computer));
        QCOMPARE(sources::field_by_key(u"RecordID"),
                 std::optional<sources::EventField>(sources::EventField::RecordID));
        // Names of event data are not keys of this table; the lookup returns an empty optional for
        // them.
        QVERIFY(!sources::field_by_key(u"TargetUserName"));
        QStringList columns;
        for (const auto& info : sources::event_fields()) {
            if (info.column) {
                columns << info.label;
            }
        }
        // Labels come in the order of the field table, so adding, moving or renaming a column
        // there means changing this list.
        QCOMPARE(columns, (QStringList{"Computer", "Record ID", "Keywords", "Task", "Opcode",
                                       "Process ID", "Thread ID", "User SID", "Event data"}));
        // 0x0090000000000000 has bits 52 and 55 set: the lower one gives "Audit Failure", the
        // higher one "Classic", in that order.
        QCOMPARE(sources::keywords_text(0x0090000000000000ull),
                 QStringLiteral("0x0090000000000000 Audit Failure Classic"));
    }
};

// Makes a main() with a QCoreApplication, so the tests run without a display. The moc file has to
// be included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(EventContentTest)
#include "test_event_content.moc"
