// The direct event parser against the general XML reader it stands in for: for the same bytes
// it must build the same tree, or leave the event to the general reader.
#include <QtTest>

#include <string>

#include "platform/offline/event_tree.h"
#include "platform/offline/fast_event_parser.h"
#include "sources/event_content_xml.h"
#include "sources/event_xml.h"
#include "support/event_tree_dump.h"
#include "support/event_xml.h"
#include "support/fuzz_inputs.h"

using ravelstone::platform::offline::EventTree;
using ravelstone::platform::offline::FastParse;
using ravelstone::platform::offline::parse_event_xml;
using ravelstone::platform::offline::parse_event_xml_fast;
using ravelstone::platform::offline::parse_event_xml_reference;
using ravelstone::test::EventXml;

namespace {

// What becomes of an event's bytes.
enum Outcome {
    Direct = 0,    // the direct parser takes it
    Deferred = 1,  // the direct parser leaves it to the general reader, which accepts it
    Refused = 2,   // not a readable event
};

// Holding the namespace as a std::string lets the helpers below join literals to it with +. They
// put it between single quotes, so its value must not contain one.
const std::string kNs = ravelstone::test::kEventNs;

using ravelstone::test::dump;

// An event whose EventData holds `inner` as written.
std::string with_data(const std::string& inner) {
    // `inner` goes in unescaped and unchecked, so a row can close EventData itself or leave a tag
    // open, and the fixed tail then decides how the document ends.
    return "<Event xmlns='" + kNs + "'><System><EventID>1</EventID></System><EventData>" + inner +
           "</EventData></Event>";
}

// An event whose root start tag carries `attributes` after its namespace declaration.
std::string with_attributes(const std::string& attributes) {
    // The namespace declaration is itself an attribute, so the root carries one more than the
    // caller passes. Rows that test the attribute limit have to allow for it.
    return "<Event xmlns='" + kNs + "' " + attributes + "><System/></Event>";
}

// `depth` elements, one inside the other.
std::string nested(int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) {
        xml += "<a>";
    }
    for (int i = 0; i < depth; ++i) {
        xml += "</a>";
    }
    return xml;
}

// `count` attributes a0='0' a1='1' … (or named by another prefix), each after a blank.
std::string attributes(int count, const std::string& prefix = "a") {
    std::string out;
    for (int i = 0; i < count; ++i) {
        // The leading blank lets the result follow a tag name directly: a count of 2 after "<Data"
        // gives "<Data a0='0' a1='1'". With the prefix "xmlns:p" the same code writes namespace
        // declarations p0, p1 and so on.
        out += " " + prefix + std::to_string(i) + "='" + std::to_string(i) + "'";
    }
    return out;
}

// `count` elements, one inside the other, each declaring a default namespace.
std::string declaring(int count) {
    std::string open;
    std::string close;
    for (int i = 0; i < count; ++i) {
        // Each level declares a different URI, urn:0, urn:1 and so on, and all of them are in
        // scope at the innermost element. The event's own root declaration comes on top of
        // `count`.
        open += "<a xmlns='urn:" + std::to_string(i) + "'>";
        close += "</a>";
    }
    return open + close;
}

// Events made to cost the XML readers time quadratic in their size, kept as fuzz inputs
// (fuzz/crashes/event_xml/hostile-<name>).
struct HostileEvent {
    // Points at a string literal, so it stays valid after the vector that held the entry is gone.
    const char* name;
    std::string xml;
};

std::vector<HostileEvent> hostile_events() {
    // 60 elements, one inside the other, each declaring 60 prefixes, around 2,000 elements
    // whose prefix was declared first: each is looked up among all 3,600.
    std::string declared;
    for (int i = 0; i < 60; ++i) {
        // The underscore keeps the prefixes of different levels apart: p1_11 and p11_1 would both
        // be p111 without it, and an inner level would redeclare an outer prefix instead of adding
        // one. Each D has only 60 attributes, so it is the total over all levels that grows large.
        declared += "<D" + attributes(60, "xmlns:p" + std::to_string(i) + "_") + ">";
    }
    for (int i = 0; i < 2000; ++i) {
        declared += "<p0_0:z/>";
    }
    for (int i = 0; i < 60; ++i) {
        declared += "</D>";
    }
    // In the first event one element has 5,000 distinct attributes, so a check for repeats that
    // compares them pairwise makes about 12.5 million comparisons before it can finish. The names
    // and the bytes built here are both passed to check_fuzz_input, so changing either affects the
    // match with the kept inputs.
    return {
        {"many-attributes",
         EventXml().extra("<UserData><X" + attributes(5000) + "/></UserData>").xml()},
        {"many-namespace-declarations",
         EventXml().extra("<UserData>" + declared + "</UserData>").xml()},
    };
}

struct Parsed {
    bool ok = false;
    std::string tree;
};

// Gives the expected result for a row. The error text is dropped and a refused event gets an empty
// dump, so callers must test `ok` before they compare trees.
Parsed reference(const std::string& xml) {
    EventTree tree;
    std::string error;
    const bool ok = parse_event_xml_reference(xml, tree, error);
    return {ok, ok ? dump(tree) : std::string()};
}

}  // namespace

// Qt Test runs a slot named X_data before X and then calls X once for each row it added, so the
// paired names must stay in step.
class OfflineEventParserTest final : public QObject {
    Q_OBJECT
private slots:
    void agreesWithReference_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("outcome");
        auto row = [](const char* name, const std::string& xml, Outcome outcome) {
            // The bytes travel as a QByteArray, which keeps invalid UTF-8 and control characters
            // as they are. The outcome is cast to int because the column was declared as int and
            // QFETCH must ask for the same type.
            QTest::newRow(name) << QByteArray::fromStdString(xml) << int(outcome);
        };
        row("exported event", EventXml().data("a").data("b", "Name").message("m").xml(), Direct);
        row("double quotes", EventXml().double_quotes().user("S-1-5-18").xml(), Direct);
        row("escaped text and attributes",
            EventXml().provider("<a & 'b' \"c\">").data("x < y & z > \"q\" 'r'").xml(), Direct);
        row("non-ASCII text",
            EventXml()
                .provider("Caf\xC3\xA9")
                .data("\xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD")
                .xml(),
            Direct);
        row("C1 control and line separator", with_data("<Data>\xC2\x85\xE2\x80\xA8</Data>"),
            Direct);
        // A carriage return written as &#13; has to survive as itself, while a literal one is
        // turned into a line feed. The direct parser must therefore normalise line ends before it
        // decodes references, or keep the two apart.
        row("character references",
            with_data("<Data>&#65;&#x42;&#x00e9;&#8364;&#x1F600;&#9;&#10;&#13;</Data>"), Direct);
        row("references in attributes",
            with_attributes("a='&#9;&#10;&#13;&#65;' b=\"&amp;&lt;&gt;&quot;&apos;\""), Direct);
        // XML turns literal white space in an attribute into blanks, with \r\n counting as one, so
        // this value reads as "x y z w v". The row above has the same characters as references,
        // which stay as they are.
        row("white space in attributes", with_attributes("a='x\ty\nz\r\nw\rv'"), Direct);
        // Both \r\n and a lone \r become one line feed, so the text reads as a, b, c and d on
        // separate lines followed by two line feeds: one for the lone \r, one for the \r\n.
        row("line ends in text", with_data("<Data>a\r\nb\rc\nd\r\r\n</Data>"), Direct);
        // Neither "]]" nor "]>" ends the section, only the unbroken "]]>". Line ends are
        // normalised inside CDATA too, and the tail has to join the same text.
        row("CDATA", with_data("<Data><![CDATA[<x> & ]] ]>\r\n\xC3\xA9]]>tail</Data>"), Direct);
        row("empty CDATA", with_data("<Data><![CDATA[]]></Data>"), Direct);
        row("nested values", with_data("<Data>a<b>c<d/>e</b>f</Data><Data/>"), Direct);
        row("spaces inside tags", with_data("<Data  Name = 'x' >v</Data ><Data\n/>"), Direct);
        row("tag ends and brackets in text", with_data("<Data>a > b ]] ] ></Data>"), Direct);
        row("namespace declared again", with_data("<Data xmlns='" + kNs + "'>v</Data>"), Direct);
        // Dots, dashes, digits and underscores are allowed inside a name but take a different path
        // from plain letters.
        row("names with digits, dots and dashes", with_data("<a.b-c_1 x.y-z_2='1'/>"), Direct);
        row("namespace written with a reference",
            "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/even&#116;'/>", Direct);
        row("other default namespace", with_data("<Data xmlns='urn:other'>v</Data>"), Direct);
        row("empty default namespace", with_data("<Data xmlns=''>v</Data>"), Direct);
        // The value closes the EventData that with_data opened and opens an empty one at the end,
        // so that the fixed tail still matches.
        row("UserData in its own namespace",
            with_data("<Data>x</Data></EventData><UserData><LogFileCleared xmlns='urn:x'><A>1</A>"
                      "</LogFileCleared></UserData><EventData>"),
            Direct);
        row("self-closing root", "<Event xmlns='" + kNs + "'/>", Direct);
        row("space before the root's end", "<Event xmlns='" + kNs + "' ></Event\t>", Direct);

        // From here to the noncharacter row the reference accepts the event and the direct parser
        // turns it down. If the direct parser learns to take one of these, its row has to move to
        // Direct, because the test checks for the exact outcome.
        row("namespace declared twice", with_attributes("xmlns='" + kNs + "'"), Deferred);
        row("comment", with_data("<Data>a<!-- c -->b</Data>"), Deferred);
        row("processing instruction", with_data("<Data>a<?pi x?>b</Data>"), Deferred);
        row("prefixed element", with_data("<p:Data xmlns:p='urn:x'>v</p:Data>"), Deferred);
        row("prefixed root", "<e:Event xmlns:e='" + kNs + "'><e:System/></e:Event>", Deferred);
        row("xml:space attribute", with_data("<Data xml:space='preserve'> v </Data>"), Deferred);
        // The literal is split because a \x escape takes in every hex digit that follows: \xA9e
        // would be read as one number.
        row("non-ASCII name",
            with_data("<Donn\xC3\xA9"
                      "e>v</Donn\xC3\xA9"
                      "e>"),
            Deferred);
        row("character reference with leading zeros", with_data("<Data>&#0000000000065;</Data>"),
            Deferred);
        row("DEL", with_data("<Data>\x7F</Data>"), Deferred);
        // These bytes are U+FDD0, which Unicode reserves as a noncharacter but XML still permits,
        // unlike U+FFFE and U+FFFF in the refused rows.
        row("noncharacter", with_data("<Data>\xEF\xB7\x90</Data>"), Deferred);

        // XML reserves this namespace and the one in the next row, and neither may be declared as
        // the default.
        row("XML namespace as the default",
            with_data("<Data xmlns='http://www.w3.org/XML/1998/namespace'/>"), Refused);
        row("xmlns namespace as the default",
            with_data("<Data xmlns='http://www.w3.org/2000/xmlns/'/>"), Refused);
        row("undeclared entity", with_data("<Data>&nbsp;</Data>"), Refused);
        row("undeclared entity in an attribute", with_attributes("a='&foo;'"), Refused);
        row("unterminated reference", with_data("<Data>a & b</Data>"), Refused);
        row("empty character reference", with_data("<Data>&#;</Data>"), Refused);
        row("upper-case X reference", with_data("<Data>&#X41;</Data>"), Refused);
        row("reference to NUL", with_data("<Data>&#0;</Data>"), Refused);
        row("reference to a control", with_data("<Data>&#1;</Data>"), Refused);
        row("reference to a surrogate", with_data("<Data>&#xD800;</Data>"), Refused);
        row("reference beyond Unicode", with_data("<Data>&#x110000;</Data>"), Refused);
        row("reference to FFFE", with_data("<Data>&#xFFFE;</Data>"), Refused);
        row("DTD", "<!DOCTYPE Event [<!ENTITY e 'x'>]><Event xmlns='" + kNs + "'>&e;</Event>",
            Refused);
        row("]]> in text", with_data("<Data>a]]>b</Data>"), Refused);
        row("< in an attribute", with_attributes("a='<'"), Refused);
        row("repeated attribute", with_attributes("a='1' a='2'"), Refused);
        row("attributes not separated", with_attributes("a='1'b='2'"), Refused);
        row("unquoted attribute", with_attributes("a=1"), Refused);
        row("unterminated attribute", "<Event xmlns='" + kNs + "' a='1></Event>", Refused);
        row("mismatched end tag", with_data("<Data>v</Date>"), Refused);
        row("unclosed element", with_data("<Data>v"), Refused);
        row("end tag without start", with_data("</Data>"), Refused);
        row("second root", "<Event xmlns='" + kNs + "'/><Event xmlns='" + kNs + "'/>", Refused);
        row("text after the root", "<Event xmlns='" + kNs + "'/>x", Refused);
        // This row and the next two are well-formed XML. They are refused because the root must be
        // an Event in the event namespace.
        row("no namespace", "<Event><System/></Event>", Refused);
        row("wrong root name", "<Evant xmlns='" + kNs + "'/>", Refused);
        row("wrong namespace", "<Event xmlns='urn:other'/>", Refused);
        row("unterminated CDATA", with_data("<Data><![CDATA[v</Data>"), Refused);
        // Split like the name above, since b is a hex digit and would join the escape.
        row("control character",
            with_data("<Data>a\x01"
                      "b</Data>"),
            Refused);
        row("invalid UTF-8", with_data("<Data>\xFF</Data>"), Refused);
        row("truncated UTF-8", with_data("<Data>\xC3</Data>"), Refused);
        // C0 AF is a two-byte spelling of "/", which UTF-8 allows only as one byte. The next row
        // spells the surrogate U+D800 in three bytes, which is equally invalid.
        row("overlong UTF-8", with_data("<Data>\xC0\xAF</Data>"), Refused);
        row("encoded surrogate", with_data("<Data>\xED\xA0\x80</Data>"), Refused);
        row("encoded FFFF", with_data("<Data>\xEF\xBF\xBF</Data>"), Refused);
        row("invalid UTF-8 in an attribute", with_attributes("a='\xFE'"), Refused);
        // An element's attributes and an event's namespace declarations within the limits
        // (xml_bounds.h) and past them; markup that merely looks like attributes counts none.
        row("256 attributes", with_attributes(attributes(255)), Direct);
        // The root's namespace declaration counts as well, so 255 more make 256 and pass, and 256
        // more make 257 and are refused.
        row("257 attributes", with_attributes(attributes(256)), Refused);
        row("257 attributes below the root", with_data("<Data" + attributes(257) + "/>"), Refused);
        row("257 attributes after a comment", with_data("<!-- c --><Data" + attributes(257) + "/>"),
            Refused);
        // With 41 attributes the element is well within the limit, so the refusal has to come from
        // the second a7.
        row("many attributes, one repeated", with_data("<Data" + attributes(40) + " a7='x'/>"),
            Refused);
        row("attributes in CDATA", with_data("<Data><![CDATA[<x" + attributes(300) + ">]]></Data>"),
            Direct);
        row("attributes in a comment", with_data("<!-- <x" + attributes(300) + "> -->"), Deferred);
        // The 600 equals signs are far past the limit of 256, so counting "=" characters instead
        // of real attributes would wrongly refuse this event.
        row("equals signs in values and text",
            with_data("<Data Name='" + std::string(300, '=') + "'>" + std::string(300, '=') +
                      "</Data>"),
            Direct);
        // The root's own declaration makes the 64th. The next row adds one more and is refused.
        row("64 namespace declarations", with_data(declaring(63)), Direct);
        row("65 namespace declarations", with_data(declaring(64)), Refused);
        // 65 attributes are within the attribute limit, so it is the count of declarations that
        // refuses this one.
        row("65 prefixed declarations", with_data("<Data" + attributes(65, "xmlns:p") + "/>"),
            Refused);
        // Event and EventData add two levels, so this event is 102 deep and the next one 202.
        row("nested deeply", with_data(nested(100)), Direct);
        row("nested too deeply", with_data(nested(200)), Refused);
    }

    void agreesWithReference() {
        QFETCH(QByteArray, xml);
        QFETCH(int, outcome);
        const std::string bytes = xml.toStdString();
        const Parsed expected = reference(bytes);
        // The reference is checked first, so a row with a wrong outcome fails here before the
        // direct parser is blamed. For the "comment" row the reference must succeed, the direct
        // parser must not, and the combined path must still build the reference's tree.
        QCOMPARE(expected.ok, outcome != Refused);

        EventTree tree;
        const FastParse fast = parse_event_xml_fast(bytes, tree);
        QCOMPARE(fast == FastParse::Parsed, outcome == Direct);
        // The tree is looked at only after Parsed. What a deferred parse leaves in it is not
        // checked.
        if (fast == FastParse::Parsed) {
            QCOMPARE(dump(tree), expected.tree);
        }

        // The combined path, into a tree that held another event before.
        EventTree reused;
        std::string error;
        // Fills the tree first, so anything left from the earlier event would show up in the dump
        // compared below. On Deferred rows this also covers whatever the direct attempt wrote
        // before the general reader took over.
        QVERIFY(parse_event_xml(EventXml().data("earlier").xml(), reused, error));
        QCOMPARE(parse_event_xml(bytes, reused, error), expected.ok);
        if (expected.ok) {
            QCOMPARE(dump(reused), expected.tree);
        } else {
            QVERIFY(!error.empty());
        }
    }

    // Past the attribute limits every reader of event XML refuses the event, the ones on the
    // general reader before it reads a tag.
    void hostileEventsAreRefused_data() {
        QTest::addColumn<int>("row");
        for (std::size_t k = 0; k < hostile_events().size(); ++k) {
            // The row carries an index, and the test function builds the list again to fetch the
            // event.
            QTest::newRow(hostile_events()[k].name) << static_cast<int>(k);
        }
    }

    void hostileEventsAreRefused() {
        QFETCH(int, row);
        // Taken as a copy because the vector is a temporary: a reference to its element would
        // dangle after this statement.
        const HostileEvent hostile = hostile_events()[static_cast<std::size_t>(row)];
        const std::string why = ravelstone::test::check_fuzz_input(
            "event_xml", std::string("hostile-") + hostile.name, hostile.xml);
        // An empty string means the check passed. Otherwise the text is the reason and is shown as
        // the failure message.
        QVERIFY2(why.empty(), why.c_str());
        EventTree tree;
        std::string error;
        QVERIFY(!parse_event_xml(hostile.xml, tree, error));
        // Looking for this word shows that the event was refused over its attributes and not for
        // some unrelated error. Rewording the message in the parser breaks this check.
        QVERIFY2(error.find("attributes") != std::string::npos, error.c_str());
        QVERIFY(!ravelstone::sources::parse_event_xml(hostile.xml));
        const auto content = ravelstone::sources::content_from_event_xml(hostile.xml);
        QVERIFY(content.data.empty());
        QVERIFY(content.computer.empty());
        // A refused event yields no fields, but its raw text is still handed back unchanged.
        QCOMPARE(content.xml, hostile.xml);
    }

    // Every single-byte change of an ordinary event: whatever the direct parser accepts, the
    // general reader accepts too and reads the same.
    void mutatedEventsAgree() {
        // The base mixes escaped text, a two-byte character, a named value and a \r\n, so that the
        // changes land in many kinds of markup.
        const std::string base = EventXml()
                                     .provider("P & Q")
                                     .user("S-1-5-18")
                                     .data("caf\xC3\xA9 <1>", "Name")
                                     .message("line\r\nnext")
                                     .xml();
        // Some entries are longer than one byte, so a single position can also gain a whole
        // reference, a CDATA opening or its end. The lone \xC3 and \x80 make UTF-8 sequences that
        // are cut short or have no start.
        const std::string replacements[] = {
            "<",    ">",     "&",         "'",   "\"",   "/", "=",           "\r",
            "\t",   " ",     ";",         "]",   "x",    ":", "\x01",        "\xC3",
            "\x80", "&#65;", "<![CDATA[", "]]>", "&lt;", "#", "\xE2\x82\xAC"};
        int direct = 0;
        for (std::size_t at = 0; at < base.size(); ++at) {
            // Each position gives 47 variants: one with the byte removed, then for each of the 23
            // replacements one that overwrites the byte and one that inserts before it. Nothing is
            // added after the last byte.
            std::vector<std::string> variants{base.substr(0, at) + base.substr(at + 1)};
            for (const auto& r : replacements) {
                variants.push_back(base.substr(0, at) + r + base.substr(at + 1));
                variants.push_back(base.substr(0, at) + r + base.substr(at));
            }
            for (const auto& variant : variants) {
                EventTree tree;
                if (parse_event_xml_fast(variant, tree) != FastParse::Parsed) {
                    // A variant the direct parser turns down is skipped without asking the
                    // reference, so this test does not notice if it defers more than it needs to.
                    continue;
                }
                ++direct;
                const Parsed expected = reference(variant);
                if (!expected.ok || dump(tree) != expected.tree) {
                    // QFAIL returns from the function, so the first variant that differs is
                    // printed and ends the run.
                    QFAIL(qPrintable(QString::fromStdString("differs on: " + variant)));
                }
            }
        }
        // Without this the test would pass even if the direct parser turned down every variant and
        // nothing was compared.
        QVERIFY(direct > 0);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc file has to be
// included after the class because a Q_OBJECT class defined in a .cpp file needs its generated
// code in the same file.
QTEST_GUILESS_MAIN(OfflineEventParserTest)
#include "test_offline_event_parser.moc"
