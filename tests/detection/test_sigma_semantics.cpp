// Sigma's matching semantics on small rules and events: values, wildcards and escapes, lists and
// maps, every value modifier (with the edge cases the format describes), keywords, every
// condition form, System fields and logsources. Each case also runs without needles, which must
// not change its answer.
#include <QtTest>

#include <functional>

#include "detection/content_event.h"
#include "detection_fixtures.h"
#include "sources/event_content_xml.h"

using namespace ravelstone::test::detection;
using det::SystemField;

namespace {

struct Case {
    const char* name;
    std::string detection;
    MapEvent event;
    int expected;  // 1: fires, 0: does not
    // The default takes events of the Security channel, which is where with() puts its events. If
    // one of the two changed alone, rows that expect 1 would stop firing and rows that expect 0
    // would pass for the wrong reason.
    std::string logsource = "{product: windows, service: security}";
};

// Adds the data fields in the order written and does not merge repeated names: {"Name", "a"},
// {"Name", "b"} passes both texts on under Name, which the row on a field held twice needs.
MapEvent with(std::initializer_list<std::pair<const char*, const char*>> data) {
    MapEvent event = event_on("Security", 4688);
    for (const auto& [name, value] : data) {
        event.data(name, value);
    }
    return event;
}

// Only the first line of the body is indented here, so a further line must bring its own spaces:
// four for a second field of the map, eight for a list item. The body "A: '1'\n    B: '2'" thus
// becomes one selection with A and B side by side.
std::string sel(const std::string& body, const std::string& condition = "selection") {
    return "selection:\n    " + body + "\ncondition: " + condition;
}

// Gathers the wrong answers of all rows, so one run names every one of them. QVERIFY2 returns from
// check() alone, not from the slot that called it, so a slot makes check() its last statement:
// code after it would still run after a failure.
void check(const std::vector<Case>& cases) {
    QStringList failures;
    for (const Case& c : cases) {
        const int got = fires(rule_text(c.detection, c.logsource), c.event);
        if (got != c.expected) {
            failures << QStringLiteral("%1: got %2, expected %3")
                            .arg(QString::fromUtf8(c.name))
                            .arg(got)
                            .arg(c.expected);
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
}

}  // namespace

class SigmaSemanticsTest final : public QObject {
    Q_OBJECT
private slots:
    void valuesAndWildcards();
    void listsMapsAndNull();
    void stringModifiers();
    void regularExpressions();
    void encodings();
    void networksNumbersAndFields();
    void keywords();
    void conditions();
    void systemFieldsAndLogsources();
    void theProductsContentAsTheEngineReadsIt();
};

// Backslashes are read three times. C++ halves them, single-quoted YAML keeps them, and Sigma
// reads a pair as one backslash, a single one before * or ? as an escape, and a single one
// elsewhere as itself. So 'C:\\\\*\\cmd.exe' in the source is C:\\*\cmd.exe in the rule: C:\, any
// text, then \cmd.exe. With two backslashes before the star the rule has C:\*\cmd.exe, where the
// star is a plain character.
void SigmaSemanticsTest::valuesAndWildcards() {
    // A value without wildcards must equal the whole text, with ASCII letters in any case. A
    // question mark takes a character, not a byte: the two bytes C3 84 after prog count as one.
    // Numbers are compared as text, so 3 does not match 03 and 0x17 does not match 23. Field
    // names, unlike values, must agree in case: image does not find Image.
    check({
        {"equal in any case", sel("Image: 'C:\\Windows\\cmd.exe'"),
         with({{"Image", "c:\\windows\\CMD.EXE"}}), 1},
        {"equal is the whole text", sel("Image: 'cmd.exe'"), with({{"Image", "c:\\cmd.exe"}}), 0},
        {"star anywhere", sel("Image: '*\\cmd.exe'"), with({{"Image", "C:\\x\\cmd.exe"}}), 1},
        {"star inside", sel("Image: 'C:\\\\*\\cmd.exe'"), with({{"Image", "C:\\a\\b\\cmd.exe"}}),
         1},
        {"star inside: another start", sel("Image: 'C:\\\\*\\cmd.exe'"),
         with({{"Image", "D:\\a\\cmd.exe"}}), 0},
        {"a backslash before a star escapes it", sel("Image: 'C:\\*\\cmd.exe'"),
         with({{"Image", "C:\\a\\cmd.exe"}}), 0},
        {"a backslash before a star: the star itself", sel("Image: 'C:\\*\\cmd.exe'"),
         with({{"Image", "C:*\\cmd.exe"}}), 1},
        {"question mark takes one", sel("Image: 'prog?.exe'"), with({{"Image", "progA.exe"}}), 1},
        {"question mark takes exactly one", sel("Image: 'prog?.exe'"),
         with({{"Image", "progAB.exe"}}), 0},
        {"question mark needs one", sel("Image: 'prog?.exe'"), with({{"Image", "prog.exe"}}), 0},
        {"question mark takes a whole UTF-8 character", sel("Image: 'prog?.exe'"),
         with({{"Image", "prog\xC3\x84.exe"}}), 1},
        {"several stars", sel("CommandLine: '*a*b*c*'"), with({{"CommandLine", "xxAyyBzzC"}}), 1},
        {"stars keep order", sel("CommandLine: '*a*b*c*'"), with({{"CommandLine", "cba"}}), 0},
        {"escaped star is a star", sel("Name: 'a\\*b'"), with({{"Name", "a*b"}}), 1},
        {"escaped star is no wildcard", sel("Name: 'a\\*b'"), with({{"Name", "axxb"}}), 0},
        {"escaped question mark", sel("Name: 'a\\?'"), with({{"Name", "ax"}}), 0},
        {"backslash before a wildcard", sel("Name: 'a\\\\*'"), with({{"Name", "a\\xyz"}}), 1},
        {"three backslashes: backslash and star", sel("Name: 'a\\\\\\*'"), with({{"Name", "a\\*"}}),
         1},
        {"three backslashes: the star is plain", sel("Name: 'a\\\\\\*'"), with({{"Name", "a\\x"}}),
         0},
        {"four backslashes are two", sel("Name: 'a\\\\\\\\b'"), with({{"Name", "a\\\\b"}}), 1},
        {"four backslashes are not one", sel("Name: 'a\\\\\\\\b'"), with({{"Name", "a\\b"}}), 0},
        {"a plain backslash", sel("Name: 'C:\\Temp\\x'"), with({{"Name", "c:\\temp\\X"}}), 1},
        {"a number as written", sel("LogonType: 3"), with({{"LogonType", "3"}}), 1},
        {"a number is text", sel("LogonType: 3"), with({{"LogonType", "03"}}), 0},
        {"hex as written", sel("Status: 0x17"), with({{"Status", "0x17"}}), 1},
        {"hex is not its value", sel("Status: 0x17"), with({{"Status", "23"}}), 0},
        {"a missing field matches no value", sel("Other: x"), with({{"Name", "x"}}), 0},
        {"field names are exact", sel("image: 'a'"), with({{"Image", "a"}}), 0},
        {"a UserData leaf by its own name", sel("Param: 'v'"), with({{"Param", "v"}}), 1},
        {"non-ASCII compares exactly", sel("Name: '\xC3\xA4rger'"),
         with({{"Name", "\xC3\xA4rger"}}), 1},
        {"a field held twice: either text", sel("Name: 'b'"), with({{"Name", "a"}, {"Name", "b"}}),
         1},
    });
}

// A list holds when one item does, a map when each of its fields does. In the rows with a list of
// maps the event has A 1, B 2 and C 3. The first map fails on B 9, so the answer hangs on the
// second, which holds for C 3 and fails for C 4.
void SigmaSemanticsTest::listsMapsAndNull() {
    // null and '' part ways on an absent field: null holds when the field is absent or empty, ''
    // only when it is there and empty. A text such as x fails both. Under not, null asks for a
    // text: in the "not null" row Other is y, so the filter fails and the rule fires.
    check({
        {"a list is any", sel("Name:\n        - a\n        - b"), with({{"Name", "b"}}), 1},
        {"a list is not all", sel("Name:\n        - a\n        - b"), with({{"Name", "c"}}), 0},
        {"a map is all", sel("A: '1'\n    B: '2'"), with({{"A", "1"}, {"B", "2"}}), 1},
        {"a map is not any", sel("A: '1'\n    B: '2'"), with({{"A", "1"}, {"B", "3"}}), 0},
        {"a list of maps is any map",
         "selection:\n    - A: '1'\n      B: '9'\n    - C: '3'\ncondition: selection",
         with({{"A", "1"}, {"B", "2"}, {"C", "3"}}), 1},
        {"a list of maps: none holds",
         "selection:\n    - A: '1'\n      B: '9'\n    - C: '4'\ncondition: selection",
         with({{"A", "1"}, {"B", "2"}, {"C", "3"}}), 0},
        {"null: the field is absent", sel("Other: null"), with({{"Name", "x"}}), 1},
        {"null: the field is empty", sel("Name: null"), with({{"Name", ""}}), 1},
        {"null: the field has a text", sel("Name: null"), with({{"Name", "x"}}), 0},
        {"not null",
         "selection:\n    Name: x\nfilter:\n    Other: null\ncondition: selection "
         "and not filter",
         with({{"Name", "x"}, {"Other", "y"}}), 1},
        {"an empty value: empty", sel("Name: ''"), with({{"Name", ""}}), 1},
        {"an empty value: absent", sel("Other: ''"), with({{"Name", ""}}), 0},
        {"an empty value: a text", sel("Name: ''"), with({{"Name", "x"}}), 0},
        {"a quoted null is text", sel("Name: 'null'"), with({{"Name", "null"}}), 1},
    });
}

void SigmaSemanticsTest::stringModifiers() {
    // windash lets a dash or slash in the value stand for a hyphen, a slash, an en dash, an em
    // dash or a horizontal bar. Each varies on its own, so two dashes give 5 x 5 = 25 spellings,
    // and '-a -b' also finds "/a -b". The dash literals are split before enc because a C++ \x
    // escape takes in every hex digit that follows, and e is one.
    check({
        {"contains", sel("CommandLine|contains: 'ENC'"), with({{"CommandLine", "a -enc b"}}), 1},
        {"contains: nowhere", sel("CommandLine|contains: 'enc'"), with({{"CommandLine", "a"}}), 0},
        {"startswith", sel("Image|startswith: 'C:\\Users\\'"),
         with({{"Image", "c:\\users\\x.exe"}}), 1},
        {"startswith: not at the start", sel("Image|startswith: 'Users'"),
         with({{"Image", "c:\\users"}}), 0},
        {"endswith", sel("Image|endswith: '\\CMD.exe'"), with({{"Image", "c:\\x\\cmd.exe"}}), 1},
        {"endswith: not at the end", sel("Image|endswith: 'cmd'"), with({{"Image", "cmd.exe"}}), 0},
        {"contains keeps inner wildcards", sel("CommandLine|contains: 'a*c'"),
         with({{"CommandLine", "xxabbbcxx"}}), 1},
        {"contains|all: every one",
         sel("CommandLine|contains|all:\n        - ' -a'\n        - ' -b'"),
         with({{"CommandLine", "x -b -a"}}), 1},
        {"contains|all: one missing",
         sel("CommandLine|contains|all:\n        - ' -a'\n        - ' -b'"),
         with({{"CommandLine", "x -a"}}), 0},
        {"all on one value", sel("CommandLine|contains|all: 'x'"), with({{"CommandLine", "x"}}), 1},
        {"cased: same case", sel("Name|cased: 'Abc'"), with({{"Name", "Abc"}}), 1},
        {"cased: other case", sel("Name|cased: 'Abc'"), with({{"Name", "abc"}}), 0},
        {"cased contains", sel("Name|contains|cased: 'Bc'"), with({{"Name", "aBcd"}}), 1},
        {"cased contains: other case", sel("Name|contains|cased: 'Bc'"), with({{"Name", "abcd"}}),
         0},
        {"windash: the dash as written", sel("CommandLine|contains|windash: ' -enc '"),
         with({{"CommandLine", "ps -enc x"}}), 1},
        {"windash: a slash", sel("CommandLine|contains|windash: ' -enc '"),
         with({{"CommandLine", "ps /enc x"}}), 1},
        {"windash: an en dash", sel("CommandLine|contains|windash: ' -enc '"),
         with({{"CommandLine",
                "ps \xE2\x80\x93"
                "enc x"}}),
         1},
        {"windash: an em dash", sel("CommandLine|contains|windash: ' -enc '"),
         with({{"CommandLine",
                "ps \xE2\x80\x94"
                "enc x"}}),
         1},
        {"windash: a horizontal bar", sel("CommandLine|contains|windash: ' -enc '"),
         with({{"CommandLine",
                "ps \xE2\x80\x95"
                "enc x"}}),
         1},
        {"windash: no other character", sel("CommandLine|contains|windash: ' -enc '"),
         with({{"CommandLine", "ps _enc x"}}), 0},
        {"windash: each dash on its own", sel("CommandLine|windash|contains: '-a -b'"),
         with({{"CommandLine", "x /a -b"}}), 1},
        {"windash: from a slash too", sel("CommandLine|windash|contains: '/c'"),
         with({{"CommandLine", "cmd -c x"}}), 1},
    });
}

// An expression is searched for anywhere in the text, in its exact case, and Sigma's wildcards do
// not apply. 'a*' shows the difference: as an expression it matches the empty string and so fires
// on bbb, while as a wildcard pattern it would need a text that starts with a.
void SigmaSemanticsTest::regularExpressions() {
    // The rows for m and s come in pairs on one text, a line break between a and b: '^b' fires
    // only with m and 'a.b' only with s.
    check({
        {"re searches", sel("CommandLine|re: 'a.c'"), with({{"CommandLine", "xxabcxx"}}), 1},
        {"re is case-sensitive", sel("CommandLine|re: 'abc'"), with({{"CommandLine", "ABC"}}), 0},
        {"re anchors", sel("CommandLine|re: '^abc$'"), with({{"CommandLine", "xabc"}}), 0},
        {"re|i", sel("CommandLine|re|i: 'abc'"), with({{"CommandLine", "xABCx"}}), 1},
        {"re: ^ is the text's start", sel("CommandLine|re: '^b'"), with({{"CommandLine", "a\nb"}}),
         0},
        {"re|m: ^ is a line's start", sel("CommandLine|re|m: '^b'"),
         with({{"CommandLine", "a\nb"}}), 1},
        {"re: a dot is no newline", sel("CommandLine|re: 'a.b'"), with({{"CommandLine", "a\nb"}}),
         0},
        {"re|s: a dot is any character", sel("CommandLine|re|s: 'a.b'"),
         with({{"CommandLine", "a\nb"}}), 1},
        {"re: quantifiers and classes", sel("CommandLine|re: '[a-z]{3}[0-9]+\\.exe'"),
         with({{"CommandLine", "run abc123.exe"}}), 1},
        {"re: a list is any", sel("CommandLine|re:\n        - 'zz'\n        - 'b+'"),
         with({{"CommandLine", "abbb"}}), 1},
        {"re: no wildcard meaning", sel("CommandLine|re: 'a*'"), with({{"CommandLine", "bbb"}}), 1},
    });
}

// Modifiers work from left to right: the value becomes UTF-16 bytes where asked, then Base64, and
// the result is compared like other text. Case is therefore ignored even there, and YWJj also
// matches ywjj unless cased is added. utf16 puts a byte order mark in front, which utf16le and
// utf16be do not.
void SigmaSemanticsTest::encodings() {
    // Base64 packs 3 bytes into 4 characters, so a text encodes in three ways, depending on where
    // it starts. base64offset looks for each, less the characters that share bits with other
    // bytes. '/bin/bash' is 9 bytes. Counting from 0, it fills characters 0 to 11 at offset 0; at
    // offset 1 it has bits 8 to 79 and characters 2 to 12 to itself; at offset 2, bits 16 to 87
    // and characters 3 to 13. The "another text" row stops after character 13 and still fires.
    check({
        {"base64", sel("Data|base64: 'abc'"), with({{"Data", "YWJj"}}), 1},
        {"base64 contains", sel("Data|base64|contains: 'abc'"), with({{"Data", "xxYWJjxx"}}), 1},
        {"base64offset at offset 0", sel("Data|base64offset|contains: '/bin/bash'"),
         with({{"Data", "L2Jpbi9iYXNo"}}), 1},
        {"base64offset at offset 1", sel("Data|base64offset|contains: '/bin/bash'"),
         with({{"Data", "eC9iaW4vYmFzaA=="}}), 1},
        {"base64offset at offset 2", sel("Data|base64offset|contains: '/bin/bash'"),
         with({{"Data", "eHkvYmluL2Jhc2g="}}), 1},
        {"base64offset: another text", sel("Data|base64offset|contains: '/bin/bash'"),
         with({{"Data", "eHkvYmluL2Jhc2"}}), 1},
        {"base64offset: not there", sel("Data|base64offset|contains: '/bin/bash'"),
         with({{"Data", "L2Jpbi9zaA=="}}), 0},
        {"utf16le then base64", sel("Data|utf16le|base64: 'cmd'"), with({{"Data", "YwBtAGQA"}}), 1},
        {"wide is utf16le", sel("Data|wide|base64offset|contains: 'cmd'"),
         with({{"Data", "QQB4AGMAbQBkAA=="}}), 1},
        {"utf16le base64offset at each offset", sel("Data|utf16le|base64offset|contains: 'cmd'"),
         with({{"Data", "QQB4AHkAYwBtAGQA"}}), 1},
        {"utf16be", sel("Data|utf16be|base64: 'cmd'"), with({{"Data", "AGMAbQBk"}}), 1},
        {"utf16 with its byte order mark", sel("Data|utf16|base64: 'cmd'"),
         with({{"Data", "//5jAG0AZAA="}}), 1},
        {"base64 is compared in any case by default", sel("Data|base64: 'abc'"),
         with({{"Data", "ywjj"}}), 1},
        {"base64 cased", sel("Data|base64|cased: 'abc'"), with({{"Data", "ywjj"}}), 0},
    });
}

void SigmaSemanticsTest::networksNumbersAndFields() {
    // gt, gte, lt and lte compare values where a plain number compares text: 5.0 is at most 5,
    // 0x10 is 16 and so above 15, and 10 is not below 5 although its text sorts first. A text that
    // is no number does not match. exists counts an empty field as present. fieldref takes its
    // value from another field of the same event and does not match when that field is absent.
    check({
        {"cidr v4 inside", sel("DestinationIp|cidr: '10.0.0.0/8'"),
         with({{"DestinationIp", "10.1.2.3"}}), 1},
        {"cidr v4 outside", sel("DestinationIp|cidr: '10.0.0.0/8'"),
         with({{"DestinationIp", "11.0.0.1"}}), 0},
        {"cidr odd prefix", sel("DestinationIp|cidr: '192.168.0.0/23'"),
         with({{"DestinationIp", "192.168.1.200"}}), 1},
        {"cidr odd prefix outside", sel("DestinationIp|cidr: '192.168.0.0/23'"),
         with({{"DestinationIp", "192.168.2.1"}}), 0},
        {"cidr v6 inside", sel("DestinationIp|cidr: 'fe80::/10'"),
         with({{"DestinationIp", "FE80::1:2"}}), 1},
        {"cidr v6 outside", sel("DestinationIp|cidr: 'fe80::/10'"),
         with({{"DestinationIp", "2001:db8::1"}}), 0},
        {"cidr v6 full", sel("DestinationIp|cidr: '::1/128'"),
         with({{"DestinationIp", "0:0:0:0:0:0:0:1"}}), 1},
        {"cidr: not an address", sel("DestinationIp|cidr: '10.0.0.0/8'"),
         with({{"DestinationIp", "10.0.0.x"}}), 0},
        {"cidr: a list",
         sel("DestinationIp|cidr:\n        - '127.0.0.0/8'\n        - '10.0.0.0/8'"),
         with({{"DestinationIp", "127.0.0.1"}}), 1},
        {"exists: present", sel("Name|exists: true"), with({{"Name", ""}}), 1},
        {"exists: absent", sel("Other|exists: true"), with({{"Name", ""}}), 0},
        {"exists false: absent", sel("Other|exists: false"), with({{"Name", ""}}), 1},
        {"exists false: present", sel("Name|exists: false"), with({{"Name", "x"}}), 0},
        {"gt", sel("Count|gt: 5"), with({{"Count", "6"}}), 1},
        {"gt: equal", sel("Count|gt: 5"), with({{"Count", "5"}}), 0},
        {"gte: equal", sel("Count|gte: 5"), with({{"Count", "5"}}), 1},
        {"lt", sel("Count|lt: 5"), with({{"Count", "4.5"}}), 1},
        {"lt: more", sel("Count|lt: 5"), with({{"Count", "10"}}), 0},
        {"lte: equal", sel("Count|lte: 5"), with({{"Count", "5.0"}}), 1},
        {"gt: a hex field", sel("Count|gt: 15"), with({{"Count", "0x10"}}), 1},
        {"gt: not a number", sel("Count|gt: 5"), with({{"Count", "ten"}}), 0},
        {"gt: negative", sel("Count|lt: 0"), with({{"Count", "-3"}}), 1},
        {"fieldref: equal in any case", sel("TargetUserName|fieldref: SubjectUserName"),
         with({{"SubjectUserName", "Admin"}, {"TargetUserName", "admin"}}), 1},
        {"fieldref: different", sel("TargetUserName|fieldref: SubjectUserName"),
         with({{"SubjectUserName", "Admin"}, {"TargetUserName", "guest"}}), 0},
        {"fieldref: the other is absent", sel("TargetUserName|fieldref: SubjectUserName"),
         with({{"TargetUserName", "guest"}}), 0},
        {"fieldref: cased", sel("TargetUserName|fieldref|cased: SubjectUserName"),
         with({{"SubjectUserName", "Admin"}, {"TargetUserName", "admin"}}), 0},
        {"fieldref contains", sel("CommandLine|fieldref|contains: Image"),
         with({{"Image", "a.exe"}, {"CommandLine", "run A.EXE now"}}), 1},
        {"not fieldref", "selection:\n    A|fieldref: B\ncondition: not selection",
         with({{"A", "1"}, {"B", "2"}}), 1},
    });
}

// A keyword names no field and is looked for anywhere inside the event's data texts, with no need
// of contains. The channel is not one of those texts: the events here are on Security, yet the
// keyword Security finds nothing.
void SigmaSemanticsTest::keywords() {
    // With |all the keywords may lie in different texts: Oab is in A, -ExternalUrl is in B, and
    // the rule fires. An expression is tried on each text by itself: '^ab+$' holds for B, which it
    // would not if x and abbb were joined.
    check({
        {"a keyword anywhere in a data text", "keywords:\n    - 'mimikatz'\ncondition: keywords",
         with({{"A", "x"}, {"B", "run MIMIKATZ.exe"}}), 1},
        {"a keyword list is any",
         "keywords:\n    - 'zz'\n    - 'event::clear'\ncondition: keywords",
         with({{"B", "x event::clear y"}}), 1},
        {"a keyword nowhere", "keywords:\n    - 'mimikatz'\ncondition: keywords",
         with({{"A", "x"}}), 0},
        {"keywords look at data texts only", "keywords:\n    - 'Security'\ncondition: keywords",
         with({{"A", "x"}}), 0},
        {"a keyword with wildcards", "keywords:\n    - 'a*z'\ncondition: keywords",
         with({{"A", "xx a-to-z xx"}}), 1},
        {"keywords |all: each somewhere",
         "keywords:\n    '|all':\n        - 'Oab'\n        - ' -ExternalUrl '\ncondition: keywords",
         with({{"A", "Set-OabVirtualDirectory"}, {"B", "x -externalurl y"}}), 1},
        {"keywords |all: one missing",
         "keywords:\n    '|all':\n        - 'Oab'\n        - ' -ExternalUrl '\ncondition: keywords",
         with({{"A", "Set-OabVirtualDirectory"}}), 0},
        {"a keyword as one value", "keywords: 'secret'\ncondition: keywords",
         with({{"A", "top-secret"}}), 1},
        {"a keyword with a modifier", "keywords:\n    '|re': '^ab+$'\ncondition: keywords",
         with({{"A", "x"}, {"B", "abbb"}}), 1},
    });
}

void SigmaSemanticsTest::conditions() {
    const MapEvent a_only = with({{"A", "1"}});
    const MapEvent a_and_b = with({{"A", "1"}, {"B", "1"}});
    const MapEvent c_only = with({{"C", "1"}});
    // The text ends with a line break so that a row can add its condition straight after it.
    // _hidden serves the rows on them: "all of them" fires on A, B and C without H, and "1 of
    // them" stays silent on H alone, so names with a leading underscore do not count.
    const std::string three =
        "sel_a:\n    A: '1'\nsel_b:\n    B: '1'\nfilter_c:\n    C: '1'\n"
        "_hidden:\n    H: '1'\n";
    // and binds tighter than or. On a_only, "sel_a or sel_b and filter_c" is 1 or (0 and 0) and
    // fires, while with parentheses round the or it is (1 or 0) and 0 and does not. A pattern
    // picks selections by name: sel_* takes sel_a and sel_b, so on a_only "1 of" holds and "all
    // of" fails.
    check({
        {"and", three + "condition: sel_a and sel_b", a_and_b, 1},
        {"and: one missing", three + "condition: sel_a and sel_b", a_only, 0},
        {"or", three + "condition: sel_b or sel_a", a_only, 1},
        {"not", three + "condition: not sel_b", a_only, 1},
        {"and not", three + "condition: sel_a and not sel_b", a_and_b, 0},
        {"or binds less than and", three + "condition: sel_a or sel_b and filter_c", a_only, 1},
        {"parentheses", three + "condition: (sel_a or sel_b) and filter_c", a_only, 0},
        {"not binds more than and", three + "condition: not sel_b and sel_a", a_only, 1},
        {"not of parentheses", three + "condition: not (sel_a or sel_b)", c_only, 1},
        {"double not", three + "condition: not not sel_a", a_only, 1},
        {"1 of a pattern", three + "condition: 1 of sel_*", a_only, 1},
        {"all of a pattern", three + "condition: all of sel_*", a_only, 0},
        {"all of a pattern: all", three + "condition: all of sel_*", a_and_b, 1},
        {"1 of them", three + "condition: 1 of them", c_only, 1},
        {"all of them leaves out _ names", three + "condition: all of them",
         with({{"A", "1"}, {"B", "1"}, {"C", "1"}}), 1},
        {"1 of them leaves out _ names", three + "condition: 1 of them", with({{"H", "1"}}), 0},
        {"a pattern with a star inside", three + "condition: 1 of s*_b", a_and_b, 1},
        {"not 1 of", three + "condition: sel_a and not 1 of filter*", a_only, 1},
        {"not 1 of: a filter holds", three + "condition: sel_a and not 1 of filter*",
         with({{"A", "1"}, {"C", "1"}}), 0},
        {"a list of conditions is any", three + "condition:\n    - sel_b\n    - filter_c", c_only,
         1},
        {"keywords in any case", three + "condition: sel_a AND NOT sel_b", a_only, 1},
        {"nested parentheses", three + "condition: ((sel_a) and ((not sel_b)))", a_only, 1},
    });
}

// A logsource narrows the events a rule can fire on, by more than the channel where the category
// asks for it. file_access also needs its provider, so the same event without the provider set
// does not fire. A product alone leaves the channel open.
void SigmaSemanticsTest::systemFieldsAndLogsources() {
    const auto on = [](const char* channel, int id,
                       std::initializer_list<std::pair<const char*, const char*>> data) {
        MapEvent event = event_on(channel, id);
        for (const auto& [name, value] : data) {
            event.data(name, value);
        }
        return event;
    };
    // process_creation takes Sysmon event 1 as it is, and Security event 4688 with its fields
    // renamed: Image is read from NewProcessName and ParentImage from ParentProcessName. A 4688
    // event that holds a field called Image therefore does not fire.
    const std::string process = "{category: process_creation, product: windows}";
    // registry_add takes Sysmon event 12 only where EventType is CreateKey. With DeleteKey the
    // rule stays silent although its own detection holds.
    const std::string registry_add = "{category: registry_add, product: windows}";
    MapEvent system_fields = event_on("Security", 4624);
    system_fields.system(SystemField::Computer, "HOST1.corp")
        .system(SystemField::Provider_Name, "Microsoft-Windows-Security-Auditing")
        .data("LogonType", "3");
    // Filing rules by Event ID must not lose a match. "not selection" on 4624 has to fire on 4625,
    // so that rule cannot wait for 4624 alone. In an or, a side without an ID leaves the ID open,
    // and sides with 4624 and 4625 need both. '04624' is compared as text and has to meet an event
    // whose ID is written the same way. EventID 13 under registry_add does not fire, since the
    // logsource and the detection must both hold.
    check({
        {"EventID", sel("EventID: 4624"), system_fields, 1},
        {"EventID list", sel("EventID:\n        - 4625\n        - 4624"), system_fields, 1},
        {"EventID: another", sel("EventID: 4625"), system_fields, 0},
        {"Provider_Name", sel("Provider_Name: 'microsoft-windows-security-auditing'"),
         system_fields, 1},
        {"Computer", sel("Computer|startswith: 'host1'"), system_fields, 1},
        {"Channel", sel("Channel: Security"), system_fields, 1},
        {"Level", sel("Level: 4"), system_fields, 1},
        {"System names are not data names", sel("EventID: 4624"),
         with({{"EventID", "1"}}).system(SystemField::EventID, "9"), 0},
        {"service: the right channel", sel("LogonType: 3"), on("Security", 1, {{"LogonType", "3"}}),
         1},
        {"service: another channel", sel("LogonType: 3"), on("System", 1, {{"LogonType", "3"}}), 0},
        {"channels in any case", sel("LogonType: 3"), on("SECURITY", 1, {{"LogonType", "3"}}), 1},
        {"category on Sysmon", sel("Image|endswith: '\\cmd.exe'"),
         on("Microsoft-Windows-Sysmon/Operational", 1, {{"Image", "c:\\cmd.exe"}}), 1, process},
        {"category on Sysmon: another Event ID", sel("Image|endswith: '\\cmd.exe'"),
         on("Microsoft-Windows-Sysmon/Operational", 3, {{"Image", "c:\\cmd.exe"}}), 0, process},
        {"category on Security 4688: renamed", sel("Image|endswith: '\\cmd.exe'"),
         on("Security", 4688, {{"NewProcessName", "c:\\cmd.exe"}}), 1, process},
        {"category on Security 4688: parent renamed", sel("ParentImage|endswith: '\\x.exe'"),
         on("Security", 4688, {{"ParentProcessName", "c:\\x.exe"}}), 1, process},
        {"category on Security 4688: the Sysmon name is not read",
         sel("Image|endswith: '\\cmd.exe'"), on("Security", 4688, {{"Image", "c:\\cmd.exe"}}), 0,
         process},
        {"category on Security: another Event ID", sel("Image|endswith: '\\cmd.exe'"),
         on("Security", 4689, {{"NewProcessName", "c:\\cmd.exe"}}), 0, process},
        {"category: another channel", sel("Image|endswith: '\\cmd.exe'"),
         on("System", 1, {{"Image", "c:\\cmd.exe"}}), 0, process},
        {"registry_add needs CreateKey", sel("TargetObject|contains: 'Run'"),
         on("Microsoft-Windows-Sysmon/Operational", 12,
            {{"EventType", "CreateKey"}, {"TargetObject", "HKLM\\Run"}}),
         1, registry_add},
        {"registry_add: another event type", sel("TargetObject|contains: 'Run'"),
         on("Microsoft-Windows-Sysmon/Operational", 12,
            {{"EventType", "DeleteKey"}, {"TargetObject", "HKLM\\Run"}}),
         0, registry_add},
        {"product alone: any channel", sel("A: '1'"), on("Whatever/Log", 7, {{"A", "1"}}), 1,
         "{product: windows}"},
        {"a provider-bound category", sel("FileName|endswith: '.txt'"),
         on("Microsoft-Windows-Kernel-File/Analytic", 12, {{"FileName", "a.txt"}})
             .system(SystemField::Provider_Name, "Microsoft-Windows-Kernel-File"),
         1, "{category: file_access, product: windows}"},
        {"a provider-bound category: another provider", sel("FileName|endswith: '.txt'"),
         on("Microsoft-Windows-Kernel-File/Analytic", 12, {{"FileName", "a.txt"}}), 0,
         "{category: file_access, product: windows}"},
        {"a category and its service", sel("ScriptBlockText|contains: 'iex'"),
         on("Microsoft-Windows-PowerShell/Operational", 4104, {{"ScriptBlockText", "IEX(x)"}}), 1,
         "{category: ps_script, product: windows, service: powershell}"},
        // Rules are filed under the Event IDs their detection requires, and only then.
        {"an Event ID under not", "selection:\n    EventID: 4624\ncondition: not selection",
         on("Security", 4625, {}), 1},
        {"an Event ID on one side of or",
         "selection:\n    EventID: 4624\n    LogonType: 3\nother:\n    LogonType: 9\n"
         "condition: selection or other",
         on("Security", 4625, {{"LogonType", "9"}}), 1},
        {"Event IDs of both sides of or",
         "selection:\n    EventID: 4624\nother:\n    EventID: 4625\ncondition: selection or other",
         on("Security", 4625, {}), 1},
        {"an Event ID written with a zero",
         "selection:\n    EventID: '04624'\ncondition: selection",
         on("Security", 1, {}).system(SystemField::EventID, "04624"), 1},
        {"an Event ID the logsource does not have",
         "selection:\n    EventID: 13\n    TargetObject|contains: 'Run'\ncondition: selection",
         on("Microsoft-Windows-Sysmon/Operational", 13,
            {{"EventType", "CreateKey"}, {"TargetObject", "HKLM\\Run"}}),
         0, registry_add},
        {"antivirus renames", sel("Signature|contains: 'Mimikatz'"),
         on("Microsoft-Windows-Windows Defender/Operational", 1116,
            {{"ThreatName", "HackTool:Win32/Mimikatz"}}),
         1, "{category: antivirus}"},
    });
}

// The adapter over what the readers decode: System fields as rules name them, UserData leaves
// by their own names, attributes of the data as data texts that keywords find.
void SigmaSemanticsTest::theProductsContentAsTheEngineReadsIt() {
    // Values stand in attributes as well as in element texts, since the two get their names in
    // different ways. Opcode is left out because the last row below needs an absent System field.
    const std::string xml =
        "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
        "<Provider Name='P'/><EventID>5</EventID><Level>4</Level><Task>12</Task>"
        "<Keywords>0x8020000000000000</Keywords>"
        "<TimeCreated SystemTime='2024-01-01T00:00:00.0Z'/><EventRecordID>77</EventRecordID>"
        "<Correlation ActivityID='{A1}'/><Execution ProcessID='4' ThreadID='8'/>"
        "<Channel>Security</Channel><Computer>HOST1</Computer><Security UserID='S-1-5-18'/>"
        "</System><UserData><Payload xmlns='urn:x'><Outer><Param Kind='secret-kind'>value-one"
        "</Param></Outer></Payload></UserData></Event>";
    const ravelstone::platform::EventContent content =
        ravelstone::sources::content_from_event_xml(xml);
    // The row repeats what the XML says: ID 5, channel Security, provider P, level 4. Keep the two
    // in step, so that the answer is the same whichever of them a System field is read from.
    const det::ContentEvent event(content, det::RowFields{5, "Security", "P", 4});
    // An attribute in the System part is named by element and attribute: ProcessID of Execution is
    // Execution_ProcessID. A payload leaf goes by its last name alone, so Param matches and
    // Outer/Param does not. Keywords inside a selection is the System field, while the block
    // called keywords is the text search, which finds the attribute value secret-kind.
    const std::vector<std::pair<const char*, int>> cases{
        {"selection:\n    Param: 'value-one'\ncondition: selection", 1},
        {"selection:\n    Outer/Param: 'value-one'\ncondition: selection", 0},
        {"keywords:\n    - 'secret-kind'\ncondition: keywords", 1},
        {"selection:\n    Computer: 'host1'\ncondition: selection", 1},
        {"selection:\n    Keywords: '0x8020000000000000'\ncondition: selection", 1},
        {"selection:\n    Execution_ProcessID: 4\n    Execution_ThreadID: 8\ncondition: "
         "selection",
         1},
        {"selection:\n    Security_UserID: 'S-1-5-18'\ncondition: selection", 1},
        {"selection:\n    Correlation_ActivityID: '{A1}'\ncondition: selection", 1},
        {"selection:\n    EventRecordID: 77\n    Task: 12\n    Level: 4\ncondition: selection", 1},
        {"selection:\n    Provider_Name: 'p'\n    EventID: 5\ncondition: selection", 1},
        {"selection:\n    Opcode|exists: true\ncondition: selection", 0},
    };
    for (const auto& [detection, expected] : cases) {
        // This check stands in the slot itself, so the first wrong row ends the test, with its
        // detection text as the message.
        QVERIFY2(fires(rule_text(detection), event) == expected, detection);
    }
}

// The macro makes a main() with a QCoreApplication, which needs no display. The moc include comes
// after the class because its code needs the full definition, which is in this .cpp file.
QTEST_GUILESS_MAIN(SigmaSemanticsTest)
#include "test_sigma_semantics.moc"
