// The widget-free parts of the event views: the optional columns, the field lines of an event
// and the XML layout.

#include <QtTest>

#include "results/event_field_list.h"
#include "results/table_columns.h"
#include "sources/event_content_xml.h"
#include "support/event_xml.h"
#include "support/results_fixtures.h"

using namespace ravelstone;
using sources::EventField;

// Registers the list type with Qt's meta-type system, so that the data rows of
// withColumnKeepsTableOrder can hold it through addColumn and give it back through QFETCH.
Q_DECLARE_METATYPE(ravelstone::ColumnFields)

namespace {

// The row's own texts are fixed and the user is empty, so differences between two such rows come
// only from the content parsed out of xml. Content is a shared pointer to const: copies of a row
// share it, and resetting one copy's pointer leaves the others alone.
EventRow row_with(const std::string& xml) {
    EventRow row = test::make_row("2024-03-05 13:07:09", "Security", "Information", 4624,
                                  "Microsoft-Windows-Security-Auditing", "m", "");
    row.Content =
        std::make_shared<const platform::EventContent>(sources::content_from_event_xml(xml));
    return row;
}

// The record ID is 2^32 + 5, so a value cut to 32 bits would show up as 5. data() takes the value
// first and the name second. Process ID and keywords are not set here; the values that cells() and
// fieldLines() expect for them are the builder's defaults.
std::string sample_xml() {
    return test::EventXml()
        .provider("Microsoft-Windows-Security-Auditing")
        .id(4624)
        .record(4294967301ull)
        .channel("Security")
        .user("S-1-5-18")
        .data("SYSTEM", "TargetUserName")
        .data("5", "LogonType")
        .xml();
}

}  // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row.
class EventFieldListTest final : public QObject {
    Q_OBJECT
private slots:
    // Pins the order as well as the set, since the optional columns stand in this order whatever
    // order they are switched on in.
    void choicesFollowTheFieldTable() {
        QStringList labels;
        for (const EventField field : column_choices()) {
            labels << QString(sources::field_info(field).label);
        }
        QCOMPARE(labels, QStringList({"Computer", "Record ID", "Keywords", "Task", "Opcode",
                                      "Process ID", "Thread ID", "User SID", "Event data"}));
    }

    void withColumnKeepsTableOrder_data() {
        QTest::addColumn<ColumnFields>("shown");
        // The field travels as an int and is cast back in the test, so only the list type has to
        // be declared a meta type.
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("on");
        QTest::addColumn<ColumnFields>("expected");
        QTest::newRow("first") << ColumnFields{} << int(EventField::ThreadID) << true
                               << ColumnFields{EventField::ThreadID};
        // Computer is switched on after Thread ID and still comes first: the place follows the
        // field table, not the order of the calls.
        QTest::newRow("placed before a later one")
            << ColumnFields{EventField::ThreadID} << int(EventField::Computer) << true
            << ColumnFields{EventField::Computer, EventField::ThreadID};
        QTest::newRow("twice is once") << ColumnFields{EventField::Task} << int(EventField::Task)
                                       << true << ColumnFields{EventField::Task};
        QTest::newRow("removed") << ColumnFields{EventField::Computer, EventField::Task}
                                 << int(EventField::Computer) << false
                                 << ColumnFields{EventField::Task};
        // Version is an event field but not one of column_choices(), so switching it on leaves the
        // list empty.
        QTest::newRow("not a column")
            << ColumnFields{} << int(EventField::Version) << true << ColumnFields{};
    }
    void withColumnKeepsTableOrder() {
        QFETCH(ColumnFields, shown);
        QFETCH(int, field);
        QFETCH(bool, on);
        QTEST(with_column(shown, EventField(field), on), "expected");
    }

    void columnsAndHeaders() {
        // The seven fixed columns take indexes 0 to 6, so the first optional column shown is 7 and
        // the second 8. A field that is not shown has no index.
        const ColumnFields shown{EventField::RecordID, EventField::EventData};
        QCOMPARE(column_of(shown, EventField::RecordID), std::optional<int>(7));
        QCOMPARE(column_of(shown, EventField::EventData), std::optional<int>(8));
        QCOMPARE(column_of(shown, EventField::Task), std::nullopt);
        QCOMPARE(headers_with({}), QStringList({"Time", "Channel", "Level", "Event ID", "User",
                                                "Provider", "Message"}));
        QCOMPARE(headers_with(shown).mid(7), QStringList({"Record ID", "Event data"}));
        QCOMPARE(column_keys(shown), QStringList({"RecordID", "EventData"}));
        // Unknown keys, fields that are no column and repeats are dropped; case is ignored.
        QCOMPARE(columns_from_keys({"eventdata", "Nonsense", "Version", "RecordID", "RecordID"}),
                 shown);
    }

    void cells() {
        const EventRow row = row_with(sample_xml());
        // A cell carries its displayed text and, for numeric fields, a number beside it. The text
        // alone would sort "1000" before "9".
        const ColumnCell record = column_cell(row, EventField::RecordID);
        QCOMPARE(record.text, QStringLiteral("4294967301"));
        QCOMPARE(record.number, std::optional<quint64>(4294967301ull));
        const ColumnCell data = column_cell(row, EventField::EventData);
        QCOMPARE(data.text, QStringLiteral("TargetUserName: SYSTEM \u00b7 LogonType: 5"));
        QCOMPARE(data.number, std::nullopt);
        QCOMPARE(column_cell(row, EventField::ProcessID).number, std::optional<quint64>(712));
        // Here the event has content but no user SID, which gives the same empty cell as a row
        // with no content at all, checked below.
        const ColumnCell missing =
            column_cell(row_with(test::EventXml().xml()), EventField::UserSID);
        QVERIFY(missing.text.isEmpty());
        QCOMPARE(missing.number, std::nullopt);

        EventRow bare = row;
        bare.Content.reset();
        QVERIFY(column_cell(bare, EventField::RecordID).text.isEmpty());
        QCOMPARE(column_cell(bare, EventField::RecordID).number, std::nullopt);
    }

    void fieldLines() {
        const EventFieldList list = event_field_list(row_with(sample_xml()));
        // The first six lines come from the row's own texts and stay even when empty, as User does
        // here. The lines after them come from the content and appear only with a value.
        QCOMPARE(list.system.mid(0, 6),
                 (QList<FieldLine>{{"Time", "2024-03-05 13:07:09"},
                                   {"Channel", "Security"},
                                   {"Level", "Information"},
                                   {"Event ID", "4624"},
                                   {"Provider", "Microsoft-Windows-Security-Auditing"},
                                   {"User", ""}}));
        QVERIFY(list.system.contains(FieldLine{"Record ID", "4294967301"}));
        QVERIFY(list.system.contains(FieldLine{"User SID", "S-1-5-18"}));
        QVERIFY(list.system.contains(FieldLine{"Keywords", "0x8080000000000000 Classic"}));
        for (const FieldLine& line : list.system.mid(6)) {
            QVERIFY2(!line.value.isEmpty(), qPrintable(line.name));  // only what the event has
            // Event data has a list of its own, so it must not turn up among the system lines as
            // well.
            QVERIFY(line.name != QStringLiteral("Event data"));
        }
        QCOMPARE(list.data, (QList<FieldLine>{{"TargetUserName", "SYSTEM"}, {"LogonType", "5"}}));

        EventRow bare = row_with(sample_xml());
        bare.Content.reset();
        const EventFieldList basic = event_field_list(bare);
        QCOMPARE(basic.system.size(), 6);
        QVERIFY(basic.data.isEmpty());

        // Attributes of UserData elements are lines of their own, after their element's.
        const EventFieldList capi2 = event_field_list(
            row_with(test::EventXml()
                         .id(70)
                         .extra("<UserData><PrivateKey><EventAuxInfo ProcessName='mimikatz.exe'/>"
                                "</PrivateKey></UserData>")
                         .xml()));
        QCOMPARE(capi2.data, (QList<FieldLine>{{"EventAuxInfo", ""},
                                               {"EventAuxInfo/@ProcessName", "mimikatz.exe"}}));
    }

    void indentation_data() {
        // Children go on lines of their own, two spaces deeper per level, while an element without
        // child elements stays on one line with its text.
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nested, text on the element's line")
            << "<E a='1'><S><P N='x'/><I>7</I></S><D><Data Name='n'>v  </Data></D></E>"
            << "<E a='1'>\n  <S>\n    <P N='x'/>\n    <I>7</I>\n  </S>\n  <D>\n"
               "    <Data Name='n'>v  </Data>\n  </D>\n</E>";
        QTest::newRow("empty element on one line") << "<E><Data Name='n'></Data></E>"
                                                   << "<E>\n  <Data Name='n'></Data>\n</E>";
        // White space alone between tags is layout and is replaced; the spaces around x belong to
        // a text and survive.
        QTest::newRow("layout replaced, text kept") << "<E>\n\t<A> x </A>\n</E>"
                                                    << "<E>\n  <A> x </A>\n</E>";
        // The > in the attribute must not end the tag, and the brackets in the comment and the
        // CDATA section must not change the depth.
        QTest::newRow("markup inside quotes, comments and CDATA")
            << "<E a='>'><!-- <x> --><A><![CDATA[<b>]]></A></E>"
            << "<E a='>'>\n  <!-- <x> -->\n  <A><![CDATA[<b>]]></A>\n</E>";
        QTest::newRow("declaration") << "<?xml version='1.0'?><E/>"
                                     << "<?xml version='1.0'?>\n<E/>";
        // Input that stops early is laid out as far as it goes; no closing tags are made up for
        // it.
        QTest::newRow("cut short") << "<E><A>t"
                                   << "<E>\n  <A>t";
        QTest::newRow("empty") << ""
                               << "";
    }
    void indentation() {
        QFETCH(QString, xml);
        QTEST(indented_xml(xml.toStdString()), "expected");
    }

    // Nothing but layout changes: the text without the added white space is the event's.
    void indentationKeepsEverythingElse() {
        const std::string xml = sample_xml();
        QString compact = indented_xml(xml);
        // Each added break is a line feed plus spaces, so this removes exactly the layout. It
        // works because the sample has no line breaks of its own, which would be lost here too.
        compact.replace(QRegularExpression(QStringLiteral("\n *")), QString());
        QCOMPARE(compact, QString::fromStdString(xml));
    }
};

QTEST_MAIN(EventFieldListTest)
#include "test_event_field_list.moc"
