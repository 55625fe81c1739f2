// Writes the committed seed inputs of the fuzz targets for event XML, XPath filters, XML log
// files, classic records, the settings file and the AI service's answer, from the fixtures the
// tests use: the tests' event builder and cases, one event of every kind the demo generator
// writes, the tests' query texts, log files, record builder, settings files and service bodies.
//   fuzz_make_text_seeds fuzz/corpus
// Each seed is one file named after its case; the targets' folders are made if missing and
// filled, not emptied.
#include <QString>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "demo/application_log.h"
#include "demo/operational_logs.h"
#include "demo/powershell_log.h"
#include "demo/security_log.h"
#include "demo/sysmon_log.h"
#include "demo/system_log.h"
#include "support/classic_record_builder.h"
#include "support/event_xml.h"

namespace {

using ravelstone::test::EventXml;
using ravelstone::testing::build_classic_record;
using ravelstone::testing::build_sid;
using ravelstone::testing::Bytes;
using ravelstone::testing::ClassicRecordSpec;

// Set by main() before the seed functions run; write() puts it in front of each path.
std::string g_root;
// Counts finished writes for the closing message. A failed write ends the program before it is
// counted.
int g_written = 0;

// Writes one seed to <root>/<target>/<name>. The name is used as it stands, so it must hold no
// slash, and a name used twice under one target replaces the earlier file. `bytes` goes out by its
// size, which keeps NUL bytes: the xpath and ai_response seeds depend on that.
void write(const std::string& target, const std::string& name, const std::string& bytes) {
    // Does nothing when the folder exists, so it can run for each seed; an error here throws
    // instead of reaching the message below.
    std::filesystem::create_directories(g_root + "/" + target);
    const std::string path = g_root + "/" + target + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers a failed open and a failed write, as both leave the stream in a failed
    // state.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    ++g_written;
}

// Copies by range and not as a C string, because binary records contain zero bytes that must
// survive.
std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Being a std::string, it can be joined by + to the literals on either side of it.
const std::string kNs = ravelstone::test::kEventNs;

// `inner` goes in without escaping, so a case controls the exact markup, including markup that is
// not well-formed, such as <Data>v</Date>.
std::string with_data(const std::string& inner) {
    return "<Event xmlns='" + kNs + "'><System><EventID>1</EventID></System><EventData>" + inner +
           "</EventData></Event>";
}

// Places the text, again unescaped, inside the start tag of the root after xmlns. Quotes, line
// ends and a repeated attribute reach the parser as the case spells them.
std::string with_attributes(const std::string& attributes) {
    return "<Event xmlns='" + kNs + "' " + attributes + "><System/></Event>";
}

// The tests' events: the builder's shapes and the event parser's cases.
void event_xml_seeds() {
    // Names starting with "fixture-" come from the builder, those starting with "parser-" from
    // text written by hand. Documents an XML parser has to refuse, such as a repeated attribute or
    // a mismatched end tag, stand beside good ones so that both paths have a starting point. In
    // "parser-non-ascii-name" the literal is split after \xA9 because the following e is a hex
    // digit and would otherwise become part of the escape.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"fixture-plain", EventXml().xml()},
        {"fixture-full", EventXml()
                             .provider("Microsoft-Windows-Security-Auditing")
                             .source_name("Security")
                             .id(4625)
                             .qualifiers("16384")
                             .level(0)
                             .keywords("0x8010000000000000")
                             .record(42)
                             .channel("Security")
                             .user("S-1-5-21-1004336348-1177238915-682003330-512")
                             .data("alice", "TargetUserName")
                             .data("3", "LogonType")
                             .message("An account failed to log on.\r\n\tSubject:")
                             .xml()},
        {"fixture-double-quotes", EventXml().double_quotes().user("S-1-5-18").xml()},
        {"fixture-escaped",
         EventXml().provider("<a & 'b' \"c\">").data("x < y & z > \"q\" 'r'").xml()},
        {"fixture-non-ascii", EventXml()
                                  .provider("Caf\xC3\xA9")
                                  .data("\xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD")
                                  .xml()},
        {"fixture-no-level-no-keywords",
         EventXml().level(std::nullopt).keywords(std::nullopt).xml()},
        {"fixture-bad-id", EventXml().id_text("12x").xml()},
        {"fixture-without-system", EventXml().without_system().data("a").xml()},
        {"fixture-user-data",
         EventXml()
             .extra("<UserData><LogFileCleared xmlns='http://manifests.microsoft.com/win/2004/08/"
                    "windows/eventlog'><SubjectUserName>admin</SubjectUserName></LogFileCleared>"
                    "</UserData>")
             .xml()},
        {"parser-character-references",
         with_data("<Data>&#65;&#x42;&#x00e9;&#8364;&#x1F600;&#9;&#10;&#13;</Data>")},
        {"parser-references-in-attributes",
         with_attributes("a='&#9;&#10;&#13;&#65;' b=\"&amp;&lt;&gt;&quot;&apos;\"")},
        {"parser-white-space-in-attributes", with_attributes("a='x\ty\nz\r\nw\rv'")},
        {"parser-line-ends", with_data("<Data>a\r\nb\rc\nd\r\r\n</Data>")},
        {"parser-cdata", with_data("<Data><![CDATA[<x> & ]] ]>\r\n\xC3\xA9]]>tail</Data>")},
        {"parser-nested-values", with_data("<Data>a<b>c<d/>e</b>f</Data><Data/>")},
        {"parser-spaces-inside-tags", with_data("<Data  Name = 'x' >v</Data ><Data\n/>")},
        {"parser-namespace-again", with_data("<Data xmlns='" + kNs + "'>v</Data>")},
        {"parser-other-namespace", with_data("<Data xmlns='urn:other'>v</Data>")},
        {"parser-self-closing-root", "<Event xmlns='" + kNs + "'/>"},
        {"parser-comment", with_data("<Data>a<!-- c -->b</Data>")},
        {"parser-processing-instruction", with_data("<Data>a<?pi x?>b</Data>")},
        {"parser-prefixed-element", with_data("<p:Data xmlns:p='urn:x'>v</p:Data>")},
        {"parser-prefixed-root", "<e:Event xmlns:e='" + kNs + "'><e:System/></e:Event>"},
        {"parser-xml-space", with_data("<Data xml:space='preserve'> v </Data>")},
        {"parser-non-ascii-name", with_data("<Donn\xC3\xA9"
                                            "e>v</Donn\xC3\xA9"
                                            "e>")},
        {"parser-noncharacter", with_data("<Data>\xEF\xB7\x90</Data>")},
        {"parser-dtd", "<!DOCTYPE Event [<!ENTITY e 'x'>]><Event xmlns='" + kNs + "'>&e;</Event>"},
        {"parser-undeclared-entity", with_data("<Data>&nbsp;</Data>")},
        {"parser-repeated-attribute", with_attributes("a='1' a='2'")},
        {"parser-mismatched-end-tag", with_data("<Data>v</Date>")},
        {"parser-xml-declaration", "<?xml version='1.0' encoding='utf-8'?>" + EventXml().xml()},
    };
    for (const auto& [name, xml] : cases) {
        // The demo events go to the same folder; their "demo-" prefix keeps the two sets of names
        // apart.
        write("event_xml", name, xml);
    }
}

// One event of every kind the demo generator writes, as its XML logs hold them.
void demo_event_seeds() {
    using namespace ravelstone::demo;
    const std::vector<LogSpec> logs = {applicationLog(), systemLog(),     securityLog(),
                                       sysmonLog(),      powershellLog(), taskSchedulerLog(),
                                       defenderLog()};
    // The fixed seed makes repeated runs draw the same numbers. One generator serves all the logs
    // in turn, so a template added or moved can change the events drawn after it.
    Rng rng(20240305);
    for (const LogSpec& log : logs) {
        std::string channel = log.channel;
        for (char& c : channel) {
            // The channel becomes part of a file name. A slash would point into a folder that
            // write() does not create, so "A/B C" becomes "A-B-C"; the event itself keeps the
            // original channel.
            c = c == '/' || c == ' ' ? '-' : c;
        }
        for (std::size_t t = 0; t < log.templates.size(); ++t) {
            Event e;
            e.channel = log.channel;
            // The base is 2024-03-05T13:07:09Z in 100-nanosecond ticks, and each template adds
            // 0.1234567 seconds. Template 2 thus gets 13:07:09.2469134, which fills all seven
            // decimal places.
            e.time = 1709644029LL * 10'000'000 + static_cast<Ticks>(t) * 1'234'567;
            // Numbering starts again at 1000 for each log, so record ids are unique within a
            // channel but not across the seeds.
            e.recordId = 1000 + t;
            // Runs after the common fields are set, so whatever a template fills in itself has the
            // last word.
            log.templates[t].fill(rng, e);
            std::string xml;
            // The three renderings take turns by template number: 0, 3, 6 carry a message, 1, 4, 7
            // none, and 2, 5, 8 an empty one. A log needs at least three templates to show all of
            // them.
            const Rendering rendering = t % 3 == 0   ? Rendering::Message
                                        : t % 3 == 1 ? Rendering::None
                                                     : Rendering::EmptyMessage;
            appendEventXml(xml, e, kComputer, rendering);
            write("event_xml", "demo-" + channel + "-" + std::to_string(t), xml);
        }
    }
}

// The query texts of the store and reader tests, each with an event it is tried on.
void xpath_seeds() {
    // The queries are laid around these values: id 4625, level 0 and the time 14:00:00.5Z.
    // Changing one of them changes which queries match.
    const std::string event = EventXml()
                                  .provider("Microsoft-Windows-Security-Auditing")
                                  .id(4625)
                                  .level(0)
                                  .keywords("0x8010000000000000")
                                  .time("2024-03-05T14:00:00.5Z")
                                  .channel("Security")
                                  .user("S-1-5-18")
                                  .data("alice", "TargetUserName")
                                  .xml();
    // The mix holds matches, misses and malformed text. "zone" asks for 23:00+02:00, which is
    // 21:00Z and later than the event, so it misses. "band" tests bit 52, which is set in the
    // keywords 0x8010000000000000, and "band-capitals" bit 53, which is not. For "timediff" the
    // target counts from midnight after the event, 35,999,500 ms later and so within the
    // 86,400,000 allowed.
    const std::vector<std::pair<const char*, std::string>> queries = {
        {"event-id", "*[System[EventID=4625]]"},
        {"range",
         "*[System[EventID=4625 and TimeCreated[@SystemTime>='2024-03-05T13:07:09'] and "
         "TimeCreated[@SystemTime<='2024-03-05T15:00:00.999Z']]]"},
        {"after", "*[System[TimeCreated[@SystemTime>'2024-03-05T13:07:09.0000000Z']]]"},
        {"exact-time", "*[System[TimeCreated[@SystemTime='2024-03-05T14:00:00.5Z']]]"},
        {"zone", "*[System[TimeCreated[@SystemTime>='2024-03-05T23:00:00+02:00']]]"},
        {"mirrored", "*[System[TimeCreated['2024-03-05T13:07:09'>=@SystemTime]]]"},
        {"path", "*[System/TimeCreated/@SystemTime>='2024-03-05T15:00:00']"},
        {"not-equal", "*[System[EventID!=4625]]"},
        {"numeric-range", "*[System[EventID>4624 and EventID<=7036]]"},
        {"or-in-parentheses", "*[System[(EventID=1 or EventID=4624)]]"},
        {"or-of-paths", "*[System[EventID=4625] or System[EventID=7036]]"},
        {"precedence", "*[System[EventID=1 or EventID=4625 and Level=4]]"},
        {"provider", "*[System[Provider[@Name='Microsoft-Windows-Security-Auditing']]]"},
        {"named-data", "*[EventData[Data[@Name='TargetUserName']='alice']]"},
        {"data-text", "*[EventData/Data='alice']"},
        {"band", "*[System[band(Keywords,4503599627370496)]]"},
        {"band-capitals", "*[System[Band(Keywords, 9007199254740992)]]"},
        {"two-predicates",
         "*[System[EventID=4625]][System[TimeCreated[@SystemTime>='2024-03-05T14:00:00']]]"},
        {"event-selector", "Event[System[EventID=7036]]"},
        {"wildcard-step", "*[System[*[@SystemTime>='2024-03-05T15:00:00']]]"},
        {"wildcard-attribute", "*[System[TimeCreated[@*>='2024-03-05T15:00:00']]]"},
        {"negative", "*[System[EventID=-1]]"},
        {"string-compare", "*[System[EventID='4625']]"},
        {"timediff", "*[System[TimeCreated[timediff(@SystemTime) <= 86400000]]]"},
        {"time-with-number", "*[System[TimeCreated[@SystemTime>5]]]"},
        {"user", "*[System[Security[@UserID='S-1-5-18']]]"},
        {"empty", ""},
        {"unclosed", "*[System[EventID=4625]"},
        {"position", "*[1]"},
        {"function", "*[System[position()=1]]"},
        {"union", "*[System[EventID=4625 | EventID=1]]"},
        {"arithmetic", "*[System[EventID=1+1]]"},
        {"axis", "*[child::System]"},
        {"chained", "*[System[EventID<2<3]]"},
    };
    for (const auto& [name, query] : queries) {
        // The target splits its input at the first NUL, query before it and event after it. The
        // separator is built as a one-character string because the literal "\0" would append
        // nothing. The "empty" seed therefore starts with the NUL.
        write("xpath", name, query + std::string(1, '\0') + event);
    }
    // Without an event of its own, the target's typical event stands in.
    write("xpath", "typical-event", "*[System[EventID=4625 and Level=0]]");
}

// Log files as the store tests write them: events one a line, at the top level or inside a root
// that declares their namespace, and the odd parts an export may hold.
void xml_log_seeds() {
    // Puts one event on a line, each followed by a line feed, the last one too.
    const auto lines = [](const std::vector<EventXml>& events) {
        std::string out;
        for (const EventXml& event : events) {
            out += event.xml() + "\n";
        }
        return out;
    };
    // File order is deliberately not time order: the hours are 13, 11, 12 and the record ids 3, 1,
    // 2. Read newest first, the events come from positions 0, 2, 1, by time and by record id
    // alike.
    const std::string three = lines({EventXml().record(3).time("2024-03-05T13:00:00Z"),
                                     EventXml().record(1).time("2024-03-05T11:00:00Z"),
                                     EventXml().record(2).time("2024-03-05T12:00:00Z")});
    // In "inherited-namespace" the first event has no xmlns and uses the prefix x, so it can be
    // read only with the declarations of the root. In "time-with-reference" &#57; stands for the
    // digit 9, so the raw bytes of the time differ from its parsed value. "cdata-and-instruction"
    // hides </Event> in a CDATA section, where it ends nothing. "truncated" keeps half of three
    // equally long events: one whole and one cut in the middle.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"top-level-events", three},
        {"root-element",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Events>\r\n" + three + "</Events>\r\n"},
        {"inherited-namespace",
         "<?xml version='1.0' encoding='UTF-8'?>\n<Events xmlns='" + kNs +
             "' xmlns:x=\"urn:extra\">\n<!-- exported -->\n" +
             EventXml().record(1).without_namespace().extra("<x:Note>n</x:Note>").xml() + "\n" +
             EventXml().record(2).xml() + "\n</Events>\n"},
        {"byte-order-mark", "\xEF\xBB\xBF" + lines({EventXml()})},
        {"no-record-ids", lines({EventXml().system_xml("<EventID>1</EventID><TimeCreated "
                                                       "SystemTime='2024-03-05T13:07:09Z'/>"),
                                 EventXml().system_xml("<EventID>2</EventID>")})},
        {"two-times", lines({EventXml().system_xml(
                          "<TimeCreated SystemTime='2024-03-05T13:07:09Z'/><TimeCreated "
                          "SystemTime='2024-03-05T14:07:09Z'/><EventRecordID>1</EventRecordID>")})},
        {"time-with-reference", lines({EventXml().time("2024-03-05T13:07:0&#57;Z")})},
        {"unreadable-time", lines({EventXml().time("yesterday")})},
        {"cdata-and-instruction", "<Events><?pi x?>" +
                                      EventXml().extra("<Note><![CDATA[</Event>]]></Note>").xml() +
                                      "</Events>"},
        {"damaged-event", "<Events>" + EventXml().record(1).xml() +
                              EventXml().record(2).extra("<Note>&nbsp;</Note>").xml() +
                              "</Events>"},
        {"truncated", three.substr(0, three.size() / 2)},
    };
    for (const auto& [name, bytes] : files) {
        // The bytes are written without any framing, as the target takes its whole input as the
        // log file.
        write("xml_log", name, bytes);
    }
}

// A record with its variable parts filled: text beyond ASCII, a character that needs a surrogate
// pair, an empty string between others, a SID and binary data. Fields not set here keep the
// defaults of ClassicRecordSpec.
ClassicRecordSpec full_spec() {
    ClassicRecordSpec shape;
    shape.record_number = 77;
    // The upper bits are set on purpose: the event code proper is the low 16 bits, here 5.
    shape.event_id = 0xC0000005;
    shape.event_type = 1;
    shape.source = u"Dienst-\u00dcberwachung";
    shape.computer = u"WS-07";
    shape.strings = {u"caf\u00e9 \u65e5\u672c", u"smile \U0001F600", u"", u"last"};
    shape.sid = build_sid(5, {21, 1004336348, 1177238915, 682003330, 512});
    shape.data = {1, 2, 3};
    return shape;
}

// Records as ReadEventLogW lays them out, alone, several to a buffer and damaged.
void classic_record_seeds() {
    const Bytes full = build_classic_record(full_spec());
    const Bytes plain = build_classic_record(ClassicRecordSpec{});
    ClassicRecordSpec wide = full_spec();
    // The identifier authority of a SID is six bytes wide; this value fills all of them and does
    // not fit into 32 bits.
    wide.sid = build_sid(0x123456789ABCull, {1, 2});
    wide.strings = {u"\xD800 lone high", u"lone low \xDC00"};
    const Bytes odd = build_classic_record(wide);
    write("classic_record", "full", text_of(full));
    write("classic_record", "plain", text_of(plain));
    write("classic_record", "wide-authority-lone-surrogates", text_of(odd));
    // Records follow each other without a gap, so the start of the next one depends on the length
    // stored in the one before.
    write("classic_record", "three-records", text_of(full) + text_of(plain) + text_of(odd));
    Bytes bad_sid = full;
    // Offset 44 of a record holds the offset of its SID, and the byte after the SID's revision
    // counts the sub-authorities. Six are claimed where five exist, so the SID would need 8 + 6 *
    // 4 = 32 bytes but has 28. The sound record behind it shows whether reading goes on.
    bad_sid[ravelstone::testing::read_u32(full, 44) + 1] = 6;
    write("classic_record", "undecodable-sid", text_of(bad_sid) + text_of(plain));
    Bytes bad_signature = plain;
    // Bytes 4 to 7 hold the record's signature. The damaged record comes second, so a good one has
    // been read by the time it is met.
    ravelstone::testing::write_u32(bad_signature, 4, 0x4c664c65);
    write("classic_record", "good-then-bad-signature", text_of(full) + text_of(bad_signature));
    // The fixed part of a record is 56 bytes long, so 40 bytes end inside it, before the offsets
    // of SID and data.
    write("classic_record", "good-then-cut", text_of(plain) + text_of(full).substr(0, 40));
    // Just the bytes of a SID, with no record around them.
    write("classic_record", "sid-alone", text_of(full_spec().sid));
}

// The settings files of the settings tests, and the file the program writes.
void settings_seeds() {
    // Sound files stand beside text that is not JSON ("cut", "raw-tab",
    // "number-ending-in-a-point") and JSON of the wrong shape ("array", "level-colors-text").
    // "not-utf8" holds the bytes FF and FE, which do not occur in UTF-8. "max-records" puts
    // 2147483647 and 2147483648 side by side, the largest 32-bit signed integer and the one after
    // it.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"written",
         "{\r\n  \"level_colors\": {\r\n    \"Critical\": \"#8B0000\",\r\n    \"Error\": "
         "\"#B22222\",\r\n    \"Warning\": \"#DAA520\",\r\n    \"Information\": \"\",\r\n    "
         "\"Verbose\": \"gr\\u00fcn\"\r\n  }\r\n}"},
        {"object", "{\"level_colors\": {\"Error\": \"#B22222\"}, \"api_key\": \"k\", \"x\": 1}"},
        {"mixed-entries",
         "{\"level_colors\": {\"Critical\": null, \"Error\": 5, \"Warning\": \"#00ff00\", "
         "\"Information\": {\"a\": 1}, \"Verbose\": \"\", \"4\": \"blue\"}}"},
        {"every-escape-and-number",
         "{\"api_key\": \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud800\", "
         "\"n\": [0, -0, 12, -3.25, 1e5, 2E-3, 0.5e+10, true, false, null], "
         "\"s\": \"1. .5 \\u0041\"}"},
        {"byte-order-mark", "\xEF\xBB\xBF{\"api_key\": \"k\"}"},
        {"array", "[{\"api_key\": \"k\"}]"},
        {"cut", "{\"level_colors\": {\"Error\": "},
        {"not-utf8", "{\"api_key\": \"\xff\xfe\"}"},
        {"raw-tab", "{\"api_key\": \"k\tk\"}"},
        {"unknown-escape", "{\"api_key\": \"\\x41\"}"},
        {"number-ending-in-a-point", "{\"api_key\": \"k\", \"n\": 1.}"},
        {"number-starting-with-a-point", "{\"api_key\": \"k\", \"n\": [-.5]}"},
        {"level-colors-text", "{\"level_colors\": \"red\"}"},
        {"time-zone-named",
         "{\r\n  \"level_colors\": {\r\n    \"Critical\": \"\",\r\n    \"Error\": "
         "\"#B22222\",\r\n    \"Warning\": \"\",\r\n    \"Information\": \"\",\r\n    "
         "\"Verbose\": \"\"\r\n  },\r\n  \"time_zone\": \"Europe/Berlin\"\r\n}"},
        {"time-zone-path", "{\"time_zone\": \"../../etc/localtime\", \"level_colors\": {}}"},
        {"max-records",
         "{\"level_colors\": {}, \"max_records\": 2500, \"m\": [9, 10, 2147483647, 2147483648, "
         "250.5, 1e3, \"250\"]}"},
    };
    for (const auto& [name, bytes] : files) {
        // Written as given, so the byte order mark, CRLF line ends and raw control characters in
        // the cases reach the target unchanged.
        write("settings", name, bytes);
    }
}

// The service bodies of the AI client's tests; the first byte picks the status from the
// target's table (0: 200, 1: 201, 8: 401, 13: 429, 14: 500).
void ai_response_seeds() {
    // Wraps `content` in {"choices":[{"message":{...}}]}. The extra pair of braces around the
    // message object is what makes "choices" an array of one. dump() escapes quotes and line ends
    // but throws on invalid UTF-8, so `content` must be valid.
    const auto answer = [](const std::string& content) {
        return nlohmann::json{
            {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}
            .dump();
    };
    // The status is a number used as an index, not a digit character: 8 means the byte 0x08.
    // Bodies that lack an answer appear with status index 0 as well, so success alone does not
    // promise content: an empty body, no choices, a null content. The two bodies with index 14 are
    // an error in JSON and a page of HTML.
    const std::vector<std::tuple<const char*, char, std::string>> bodies = {
        {"answer", 0, answer("\n\n  Line one\n\n  Line two \t\n")},
        {"answer-non-ascii", 0, answer(" Gr\xC3\xBC\xC3\x9F")},
        {"two-choices", 0,
         R"({"choices":[{"message":{"content":"one"}},{"message":{"content":"two"}}]})"},
        {"created", 1, answer("made")},
        {"unauthorized", 8,
         R"({"error":{"message":"Incorrect API key provided.","type":"invalid_request_error"}})"},
        {"key-echoed", 8,
         R"({"error":{"message":"Incorrect API key provided: sk-test-S3CRET-key-0042."}})"},
        {"server-error", 14, R"({"error":{"message":"The server had an error."}})"},
        {"rate-limited", 13, R"({"error":{"code":"rate_limit"}})"},
        {"empty-body", 0, ""},
        {"no-choices", 0, R"({"id":"chatcmpl-1","object":"chat.completion"})"},
        {"empty-choices", 0, R"({"choices":[]})"},
        {"choices-not-an-array", 0, R"({"choices":{"message":{"content":"x"}}})"},
        {"message-without-content", 0, R"({"choices":[{"message":{"role":"assistant"}}]})"},
        {"null-content", 0, R"({"choices":[{"message":{"content":null}}]})"},
        {"html-error-page", 14, "<html><body>502 Bad Gateway</body></html>"},
    };
    for (const auto& [name, status, body] : bodies) {
        // std::string(1, status) keeps a status byte of 0, which a C string would lose. For
        // "empty-body" the whole seed is that one byte.
        write("ai_response", name, std::string(1, status) + body);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_text_seeds CORPUS_FOLDER\n");
        return 2;
    }
    // Has to come before the calls below, as write() builds its paths from it. The folder need not
    // exist, since write() creates what is missing.
    g_root = argv[1];
    event_xml_seeds();
    demo_event_seeds();
    xpath_seeds();
    xml_log_seeds();
    classic_record_seeds();
    settings_seeds();
    ai_response_seeds();
    // Reached only when no write failed, because write() ends the program with status 1 on the
    // first failure.
    std::printf("%d seeds written under %s\n", g_written, g_root.c_str());
    return 0;
}
