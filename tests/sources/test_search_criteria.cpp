// The Event ID list and the event-data terms as pure units: what a text reads as, what it
// keeps, why it is refused, and the query clauses written for the event service.
#include <QtTest>

#include <memory>

#include "search/search_text.h"
#include "sources/data_filter.h"
#include "sources/event_id_filter.h"

using ravelstone::platform::DataItem;
using ravelstone::platform::EventContent;
using ravelstone::sources::DataFilter;
using ravelstone::sources::DataTerm;
using ravelstone::sources::EventIdFilter;
using Ids = QList<qint64>;

// Qt Test keeps the cells of its data tables as QVariant, so a type used in addColumn() and QFETCH
// must be known to the meta-type system. Declaring DataTerm also covers the QList<DataTerm>
// columns.
Q_DECLARE_METATYPE(Ids)
Q_DECLARE_METATYPE(ravelstone::sources::DataTerm)

namespace {

// A logon event as both readers decode one: named data, then System fields.
EventContent logon() {
    // The one event that all rows of dataMatches_data() are judged against. A change to a value
    // here can turn the expected result of several rows.
    EventContent c;
    c.computer = "FS03";
    c.record_id = 12;
    // The filter compares keywords by their text: the row "keywords text" finds "audit success" in
    // what this number stands for.
    c.keywords = 0x8020000000000000ull;
    c.process_id = 712;
    c.user_sid = "S-1-5-18";
    // The names cover the forms an item's name can take: a plain name, a path of UserData
    // elements, the position of an unnamed item, and Binary. The command line holds quotes of its
    // own, for the row that searches for a quoted word.
    c.data = {{"TargetUserName", "Admin"},
              {"LogonType", "3"},
              {"CommandLine", "vssadmin.exe Delete Shadows /all \"quiet\""},
              {"Outer/Inner", "deep value"},
              {"1", "first unnamed"},
              {"Binary", "00FF"}};
    return c;
}

// Picked around the edges of the ranges used below: 4669 and 4681 lie just outside 4670-4680, 4670
// and 4680 are its ends and 4675 is inside. 0 and 4294967295 are the ends of a 32-bit field. The
// order matters too, as eventIdText() collects the kept IDs in this order and compares whole
// lists.
const QList<qint64> kProbe{0, 4624, 4625, 4634, 4669, 4670, 4675, 4680, 4681, 5000, 4294967295};

}  // namespace

// A slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once for each row. The two must keep their names paired, or the test finds no rows.
class SearchCriteriaTest final : public QObject {
    Q_OBJECT
private slots:
    void eventIdText_data();
    void eventIdText();
    void eventIdClause_data();
    void eventIdClause();
    void dataTerms_data();
    void dataTerms();
    void dataRefused_data();
    void dataRefused();
    void dataMatches_data();
    void dataMatches();
    void noContentPassesOnlyWithoutTerms();
    void dataPrefilter_data();
    void dataPrefilter();
};

// Which of kProbe each text keeps; a refused text keeps everything (no filter) and says why.
void SearchCriteriaTest::eventIdText_data() {
    // The column names and types have to agree with the QFETCH lines in eventIdText(); a mismatch
    // shows up only when the test runs.
    QTest::addColumn<QString>("text");
    QTest::addColumn<Ids>("kept");
    QTest::addColumn<bool>("refused");
    const Ids all = kProbe;
    QTest::newRow("empty: no filter") << "" << all << false;
    QTest::newRow("one number, as before") << " 4625 " << Ids{4625} << false;
    QTest::newRow("lone minus number leaves that one out")
        << "-4634" << Ids{0, 4624, 4625, 4669, 4670, 4675, 4680, 4681, 5000, 4294967295} << false;
    // The sign has to decide here, not the value: read as a plain number, -0 is 0, and the filter
    // would keep only the one ID it should leave out.
    QTest::newRow("lone minus zero leaves 0 out")
        << " -0 " << Ids{4624, 4625, 4634, 4669, 4670, 4675, 4680, 4681, 5000, 4294967295} << false;
    // A plus sign is accepted before a lone number, but the row "sign in a list item refused"
    // shows that it is an error inside a list.
    QTest::newRow("plus sign, one number") << "+4625" << Ids{4625} << false;
    QTest::newRow("largest single number") << "4294967295" << Ids{4294967295} << false;
    QTest::newRow("list") << "4624,4625" << Ids{4624, 4625} << false;
    QTest::newRow("blanks around items") << " 4624 ,  4625 " << Ids{4624, 4625} << false;
    QTest::newRow("range, both ends in") << "4670-4680" << Ids{4670, 4675, 4680} << false;
    QTest::newRow("blanks inside a range") << "4670 - 4680" << Ids{4670, 4675, 4680} << false;
    // The first three items keep 4624, 4625, 4670, 4675 and 4680 of the probes; the exclusion then
    // takes 4675 out again, although the range holds it.
    QTest::newRow("Windows' example")
        << "4624,4625,4670-4680,-4675" << Ids{4624, 4625, 4670, 4680} << false;
    // With nothing listed to keep, the filter starts from all IDs. 4624 goes, and the range takes
    // 4670, 4675 and 4680.
    QTest::newRow("exclusions alone keep the rest")
        << "-4624,-4670-4680" << Ids{0, 4625, 4634, 4669, 4681, 5000, 4294967295} << false;
    QTest::newRow("one exclusion written as a list")
        << "-4634," << Ids{0, 4624, 4625, 4669, 4670, 4675, 4680, 4681, 5000, 4294967295} << false;
    QTest::newRow("empty items skipped") << "4624,,4625," << Ids{4624, 4625} << false;
    QTest::newRow("whole 32-bit field") << "0,4294967295" << Ids{0, 4294967295} << false;
    // Twenty items are the most a list may hold. This row and the next stand on either side of
    // that limit, and 4625 comes last so that the twentieth item is seen to count.
    QTest::newRow("exactly 20 items")
        << "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,4625" << Ids{4625} << false;
    QTest::newRow("21 items refused")
        << "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,4625" << all << true;
    QTest::newRow("beyond 32 bits refused in a list") << "4624,4294967296" << all << true;
    QTest::newRow("single number beyond 32 bits refused") << "4294967296" << all << true;
    // Too large even for a 64-bit conversion, so the number cannot be read at all and then
    // compared with the limit. It must be refused all the same, not wrapped or taken for another
    // ID.
    QTest::newRow("single number beyond 64 bits refused") << "99999999999999999999" << all << true;
    QTest::newRow("signed number beyond 32 bits refused") << "+4294967296" << all << true;
    QTest::newRow("lone exclusion beyond 32 bits refused") << "-4294967296" << all << true;
    QTest::newRow("lone exclusion beyond 64 bits refused")
        << "-99999999999999999999" << all << true;
    // The ends are not swapped for the user; a range written from high to low is an error.
    QTest::newRow("backwards range refused") << "4680-4670" << all << true;
    QTest::newRow("word in a list refused") << "4624,abc" << all << true;
    QTest::newRow("sign in a list item refused") << "4624,+4625" << all << true;
    QTest::newRow("open range refused") << "4670-" << all << true;
    // Empty items are skipped between others, but a text that has commas and no item at all is
    // refused. Only a blank text means no filter.
    QTest::newRow("commas only refused") << ", ," << all << true;
    QTest::newRow("letters, as before") << "46x" << all << true;
}

void SearchCriteriaTest::eventIdText() {
    QFETCH(QString, text);
    QFETCH(Ids, kept);
    QFETCH(bool, refused);
    const ravelstone::EventIdFilterParse parsed = ravelstone::parse_event_id_filter(text);
    // An error text is the sign of a refusal. The filter is usable even then and matches every ID,
    // which is why the loop below runs for refused rows too.
    QCOMPARE(!parsed.error.isEmpty(), refused);
    Ids seen;
    for (const qint64 id : kProbe) {
        if (parsed.filter.matches(id)) {
            seen.append(id);
        }
    }
    QCOMPARE(seen, kept);
}

void SearchCriteriaTest::eventIdClause_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clause");
    // No filter gives an empty clause, so a caller has nothing to add to its query.
    QTest::newRow("none") << ""
                          << "";
    QTest::newRow("one") << "4625"
                         << "EventID=4625";
    // The trailing comma makes this a list, yet the clause is the same as for the lone number,
    // without brackets.
    QTest::newRow("one in a list form") << "4625,"
                                        << "EventID=4625";
    // The kept items are joined with "or" inside brackets, since "and" binds tighter than "or" in
    // XPath; without them the exclusions would apply to the last kept item only. An excluded range
    // is written as its opposite: not within 5000-5010 becomes below 5000 or above 5010, again in
    // brackets.
    QTest::newRow("kept and left out")
        << "4624,4625,4670-4680,-4634,-5000-5010"
        << "(EventID=4624 or EventID=4625 or (EventID>=4670 and EventID<=4680)) and "
           "EventID!=4634 and (EventID<5000 or EventID>5010)";
    QTest::newRow("one range") << "4670-4680"
                               << "(EventID>=4670 and EventID<=4680)";
    QTest::newRow("one left out") << "-4634"
                                  << "EventID!=4634";
    // With exclusions alone there is no group of kept items, and the conditions are joined with
    // "and" in the order written.
    QTest::newRow("left out only") << "-4634,-4624"
                                   << "EventID!=4634 and EventID!=4624";
}

void SearchCriteriaTest::eventIdClause() {
    QFETCH(QString, text);
    QFETCH(QString, clause);
    const ravelstone::EventIdFilterParse parsed = ravelstone::parse_event_id_filter(text);
    // The table holds accepted texts only. A refused one would leave a filter without conditions,
    // and its clause would say nothing.
    QVERIFY(parsed.error.isEmpty());
    QCOMPARE(parsed.filter.xpath_clause(), clause);
}

void SearchCriteriaTest::dataTerms_data() {
    using K = DataTerm::Kind;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<DataTerm>>("terms");
    QTest::newRow("empty") << "  " << QList<DataTerm>{};
    // Blanks part the terms, = asks for the whole value and ~ for a part of it. A word without an
    // operator has no name and is looked for anywhere.
    QTest::newRow("three kinds") << "TargetUserName=admin LogonType=3 CommandLine~wmic svchost"
                                 << QList<DataTerm>{{K::Equals, "TargetUserName", "admin"},
                                                    {K::Equals, "LogonType", "3"},
                                                    {K::Contains, "CommandLine", "wmic"},
                                                    {K::Anywhere, {}, "svchost"}};
    QTest::newRow("quoted value with blanks")
        << "CommandLine~\"shadowcopy delete\""
        << QList<DataTerm>{{K::Contains, "CommandLine", "shadowcopy delete"}};
    // The value ends in three quotes: the first two stand for one quote in the text, the third
    // closes the value. What remains is: say "hi".
    QTest::newRow("doubled quote inside quotes")
        << "CommandLine~\"say \"\"hi\"\"\""
        << QList<DataTerm>{{K::Contains, "CommandLine", "say \"hi\""}};
    QTest::newRow("quoted bare words")
        << "\"two words\"  x"
        << QList<DataTerm>{{K::Anywhere, {}, "two words"}, {K::Anywhere, {}, "x"}};
    // Quotes make an empty value deliberate. Without them, a name and an operator with nothing
    // after them are refused, as dataRefused_data() shows.
    QTest::newRow("empty quoted value") << "Name=\"\"" << QList<DataTerm>{{K::Equals, "Name", ""}};
    QTest::newRow("quoted value that begins with an operator")
        << "Name=\"=x\" Other~\"~y\""
        << QList<DataTerm>{{K::Equals, "Name", "=x"}, {K::Contains, "Other", "~y"}};
    QTest::newRow("quoted word of a blank") << "\" \"" << QList<DataTerm>{{K::Anywhere, {}, " "}};
    // Only the first operator splits a term. After Hashes~ the rest, with its own = and ~, is the
    // value as it stands.
    QTest::newRow("operators inside a value")
        << "Hashes~SHA256=AB~C" << QList<DataTerm>{{K::Contains, "Hashes", "SHA256=AB~C"}};
    QTest::newRow("path names and positions")
        << "Outer/Inner=v 1~x"
        << QList<DataTerm>{{K::Equals, "Outer/Inner", "v"}, {K::Contains, "1", "x"}};
    // A tab and a no-break space part terms just as a blank does.
    QTest::newRow("tabs and non-ASCII")
        << "\tUser=Jürgen\u00a0Ä"
        << QList<DataTerm>{{K::Equals, "User", "Jürgen"}, {K::Anywhere, {}, "Ä"}};
}

void SearchCriteriaTest::dataTerms() {
    QFETCH(QString, text);
    QFETCH(QList<DataTerm>, terms);
    const auto parsed = ravelstone::sources::parse_data_filter(text);
    // The filter is there only when the text was accepted, so this has to come before it is
    // dereferenced below. The parser's error is shown when it is not.
    QVERIFY2(parsed.filter, qPrintable(parsed.error));
    QCOMPARE(parsed.filter->terms(), terms);
}

// A refusal names the term (cut when long) and says why.
void SearchCriteriaTest::dataRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("no name") << "LogonType=3 =x"
                             << "Event data term '=x': no name before '='";
    QTest::newRow("no name before ~") << "~x"
                                      << "Event data term '~x': no name before '~'";
    // The blank ends the first term, so LogonType=3 is not taken for its value.
    QTest::newRow("no value")
        << "TargetUserName= LogonType=3"
        << "Event data term 'TargetUserName=': no value (write \"\" for an empty one)";
    QTest::newRow("no value at the end")
        << "a~"
        << "Event data term 'a~': no value (write \"\" for an empty one)";
    // An open quote takes in the blanks after it, so the message quotes the text to its end and
    // not just the first word.
    QTest::newRow("unclosed quote")
        << "CommandLine~\"shadowcopy delete"
        << "Event data term 'CommandLine~\"shadowcopy delete': the quote is not closed";
    QTest::newRow("quote inside a name")
        << "Na\"me=x"
        << "Event data term 'Na\"me=x': a quote may only open a value";
    QTest::newRow("quote inside a value")
        << "Name=ab\"c"
        << "Event data term 'Name=ab\"c': a quote may only open a value";
    QTest::newRow("text after the quote")
        << "Name=\"ab\"c"
        << "Event data term 'Name=\"ab\"c': text after the closing quote";
    QTest::newRow("doubled equals")
        << "LogonType=3 Name==x"
        << "Event data term 'Name==x': '==' is no operator (quote a value that begins with '=')";
    QTest::newRow("contains equals")
        << "Name~=x"
        << "Event data term 'Name~=x': '~=' is no operator (quote a value that begins with '=')";
    QTest::newRow("equals tilde")
        << "Name=~x"
        << "Event data term 'Name=~x': '=~' is no operator (quote a value that begins with '~')";
    // Every text contains the empty one, so such a word would keep every event and filter nothing.
    QTest::newRow("empty quoted word")
        << "LogonType=3 \"\""
        << "Event data term '\"\"': an empty word, which every event holds";
    QTest::newRow("empty quoted word alone")
        << "\"\""
        << "Event data term '\"\"': an empty word, which every event holds";
    // The term is 1102 characters long, over the limit of 1024. The message shows its first 40, x~
    // and 38 letters, followed by an ellipsis.
    QTest::newRow("too long") << "x~" + QString(1100, u'a')
                              << "Event data term 'x~" + QString(38, u'a') +
                                     "…': longer than 1024 characters";
    QString many;
    // Writes t0 to t32, which are 33 terms. The message names t32, the first one beyond the 32
    // allowed.
    for (int i = 0; i < 33; ++i) {
        many += QStringLiteral("t%1 ").arg(i);
    }
    QTest::newRow("33 terms") << many << "Event data term 't32': more than 32 terms";
}

void SearchCriteriaTest::dataRefused() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    const auto parsed = ravelstone::sources::parse_data_filter(text);
    // A refused text gives no filter at all, unlike parse_event_id_filter(), which hands back one
    // that keeps everything.
    QVERIFY(!parsed.filter);
    QCOMPARE(parsed.error, error);
}

void SearchCriteriaTest::dataMatches_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keeps");
    QTest::newRow("whole value, other case") << "TargetUserName=ADMIN" << true;
    QTest::newRow("whole value only") << "TargetUserName=adm" << false;
    QTest::newRow("contains, other case") << "CommandLine~\"delete SHADOWS\"" << true;
    // The outer quotes open and close the value and each doubled quote inside is one quote, so the
    // search is for the word quiet with its quotes around it.
    QTest::newRow("contains with quotes in the value") << "CommandLine~\"\"\"quiet\"\"\"" << true;
    QTest::newRow("all terms must hold") << "LogonType=3 TargetUserName=guest" << false;
    QTest::newRow("every term holds") << "LogonType=3 TargetUserName=admin vssadmin" << true;
    // Names of data items must match in case, while the keys of System fields need not, as the row
    // with "computer=fs03" shows. Values are compared without regard to case in both.
    QTest::newRow("data names are exact") << "targetusername=admin" << false;
    QTest::newRow("unnamed item by position") << "1~UNNAMED" << true;
    QTest::newRow("UserData path") << "Outer/Inner=\"Deep Value\"" << true;
    QTest::newRow("Binary") << "Binary=00ff" << true;
    QTest::newRow("System field, any case of key and value") << "computer=fs03" << true;
    QTest::newRow("another host") << "Computer=FS04" << false;
    QTest::newRow("record id") << "RecordID=12" << true;
    QTest::newRow("keywords text") << "Keywords~\"audit success\"" << true;
    QTest::newRow("bare word in data") << "SHADOWS" << true;
    QTest::newRow("bare word in a System field") << "s-1-5-18" << true;
    // A bare word is also looked for in numeric fields as text; here it finds the process ID.
    QTest::newRow("bare word in a field number") << "712" << true;
    QTest::newRow("bare word is not a name") << "TargetUserName" << false;
    // A part that is empty is contained in any value, so Name~"" asks only whether the item is
    // there. It fails here because the event has no such item, and holds in the next row.
    QTest::newRow("absent item") << "Missing~\"\"" << false;
    QTest::newRow("item present, any value") << "LogonType~\"\"" << true;
    QTest::newRow("empty value wanted") << "LogonType=\"\"" << false;
}

void SearchCriteriaTest::dataMatches() {
    QFETCH(QString, text);
    QFETCH(bool, keeps);
    const auto parsed = ravelstone::sources::parse_data_filter(text);
    QVERIFY2(parsed.filter, qPrintable(parsed.error));
    const EventContent content = logon();
    QCOMPARE(parsed.filter->matches(&content), keeps);
}

void SearchCriteriaTest::noContentPassesOnlyWithoutTerms() {
    // A null pointer stands for an event without content. A filter with no terms asks nothing of
    // it and passes; one with terms cannot be shown to hold and so must refuse.
    QVERIFY(DataFilter().matches(nullptr));
    QVERIFY(!DataFilter({{DataTerm::Kind::Anywhere, {}, "x"}}).matches(nullptr));
    const EventContent empty;
    QVERIFY(!DataFilter({{DataTerm::Kind::Anywhere, {}, "x"}}).matches(&empty));
}

// Only terms the event service compares as the filter does go into the query; a value never
// changes the query's shape.
void SearchCriteriaTest::dataPrefilter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clause");
    // The clause may let through more than the filter keeps, but must not lose an event. An item
    // with child elements therefore passes whatever its value: XPath compares the text of the item
    // and its children together, while the filter reads only the item's own text. The last part
    // looks for the same name in UserData, one level below its top element.
    QTest::newRow("digits") << "LogonType=3"
                            << "(EventData[Data[@Name='LogonType']='3' or "
                               "Data[@Name='LogonType' and *]] or "
                               "UserData[*[LogonType='3']])";
    // In UserData each step of the path becomes a nested element test. In EventData the whole path
    // is compared as a Name, slash included.
    QTest::newRow("UserData path") << "Outer/Inner=42"
                                   << "(EventData[Data[@Name='Outer/Inner']='42' or "
                                      "Data[@Name='Outer/Inner' and *]] or "
                                      "UserData[*[Outer[Inner='42']]])";
    QTest::newRow("apostrophe goes in double quotes")
        << "Name=\"1'2\""
        << "(EventData[Data[@Name='Name']=\"1'2\" or Data[@Name='Name' and *]] or "
           "UserData[*[Name=\"1'2\"]])";
    // The value is 1'"2. An XPath string is closed by the kind of quote that opened it and has no
    // escape, so a value with both kinds cannot be written, and the term is left to the filter.
    QTest::newRow("both quotes: not pushed") << "Name=\"1'\"\"2\""
                                             << "";
    // The filter ignores case, but the query compares letters as written. It would miss "Admin",
    // which the filter keeps, so a value with cased letters stays out.
    QTest::newRow("cased value: not pushed") << "TargetUserName=admin"
                                             << "";
    QTest::newRow("contains: not pushed") << "LogonType~3"
                                          << "";
    QTest::newRow("bare word: not pushed") << "3"
                                           << "";
    QTest::newRow("System field: not pushed") << "RecordID=12"
                                              << "";
    QTest::newRow("position: not pushed") << "1=3"
                                          << "";
    QTest::newRow("Binary: not pushed") << "Binary=00"
                                        << "";
    QTest::newRow("name with other characters: not pushed") << "a]b=3"
                                                            << "";
    // An attribute's item is no element the query could name so.
    QTest::newRow("attribute: not pushed") << "EventAuxInfo/@ProcessId=1234"
                                           << "";
    QTest::newRow("blank around the value: not pushed") << "Name=\" 3\""
                                                        << "";
    // ẞ folds to ß: a query comparing 'ß' as written would miss the items written 'ẞ'.
    QTest::newRow("what another letter folds to: not pushed") << QStringLiteral("K=\u00df") << "";
    QTest::newRow("a letter that folds to another: not pushed") << QStringLiteral("K=\u1e9e") << "";
    // Each term that can be pushed gives a bracketed clause, and the clauses are joined with
    // "and". The bare word between them adds nothing to the query, so events without it still come
    // back and matches() has to drop them.
    QTest::newRow("two terms") << "A=1 x B=2"
                               << "(EventData[Data[@Name='A']='1' or Data[@Name='A' and *]] or "
                                  "UserData[*[A='1']]) and "
                                  "(EventData[Data[@Name='B']='2' or Data[@Name='B' and *]] or "
                                  "UserData[*[B='2']])";
}

void SearchCriteriaTest::dataPrefilter() {
    QFETCH(QString, text);
    QFETCH(QString, clause);
    const auto parsed = ravelstone::sources::parse_data_filter(text);
    QVERIFY2(parsed.filter, qPrintable(parsed.error));
    // The clause is compared character by character, so a change in spacing, quotes or order fails
    // here even where the query would mean the same.
    QCOMPARE(parsed.filter->xpath_prefilter(), clause);
}

// This file has a main() of its own as well, so it is built as a separate test program.
QTEST_GUILESS_MAIN(SearchCriteriaTest)
#include "test_search_criteria.moc"
