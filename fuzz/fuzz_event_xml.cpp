// Fuzz target: the input is one event's XML text, as the offline store reads it from a log file.
// Oracle: where the direct parser takes the text, the general reader accepts it too and builds
// the same tree; the combined reader, into a tree that held another event, gives what the
// general reader gives; the head alone, where no other System follows it, holds the general
// reader's System; and where its names are plain, the content read from its tree (data items,
// attributes among them, and System fields) is what the readers read of the text. Whatever is
// read is then turned into a classic record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/offline/classic_record.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/fast_event_parser.h"
#include "platform/offline/tree_content.h"
#include "sources/event_content_xml.h"
#include "tests/support/event_tree_dump.h"

using namespace ravelstone::platform::offline;
using ravelstone::fuzz::expect;
using ravelstone::fuzz::is_utf8;
using ravelstone::test::dump;
using ravelstone::test::dump_system;

namespace {

constexpr std::string_view kEarlier =
    "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider "
    "Name='Earlier'/><EventID>1</EventID><TimeCreated SystemTime='2024-03-05T13:07:09Z'/>"
    "</System><EventData><Data Name='a'>earlier text</Data></EventData></Event>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);

    EventTree reference;
    std::string reference_error;
    const bool ok = parse_event_xml_reference(xml, reference, reference_error);
    const std::string expected = ok ? dump(reference) : std::string();
    expect(ok || !reference_error.empty(), "the general reader refused without a reason");

    EventTree direct;
    if (parse_event_xml_fast(xml, direct) == FastParse::Parsed) {
        expect(ok, "the direct parser took text the general reader refuses: " + reference_error);
        expect(dump(direct) == expected, "the direct parser built another tree:\n" + dump(direct) +
                                             "the general reader's:\n" + expected);
        ravelstone::platform::EventContent from_tree;
        if (direct.names_plain() && content_from_tree(direct, from_tree)) {
            ravelstone::platform::EventContent from_text =
                ravelstone::sources::content_from_event_xml(xml);
            from_text.xml.clear();
            expect(from_tree == from_text, "the tree's content is not the text's");
        }
    }

    EventTree head;
    std::size_t end = 0;
    if (ok && parse_event_head_fast(xml, head, end) == FastParse::Parsed &&
        xml.find("<System", end) == std::string_view::npos) {
        expect(end <= xml.size(), "the head ends past the text");
        expect(dump_system(head) == dump_system(reference),
               "the head holds another System:\n" + dump_system(head));
    }

    EventTree reused;
    std::string error;
    expect(parse_event_xml(kEarlier, reused, error), "the earlier event was refused");
    const bool combined = parse_event_xml(xml, reused, error);
    expect(combined == ok, "the combined reader disagrees with the general reader");
    if (!ok) {
        return 0;
    }
    expect(dump(reused) == expected, "the combined reader built another tree");
    // Text from valid XML is valid UTF-8, and so is everything taken from it.
    expect(is_utf8(expected), "the tree holds text that is not UTF-8");
    if (const auto record = to_classic_record(reused)) {
        expect(is_utf8(record->source), "the record's source is not UTF-8");
    }
    return 0;
}
