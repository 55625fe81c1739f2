// Fuzz target: the input is a Sigma rule file's text (one or several YAML documents).
// Oracles: loading never fails as a whole; every document yields a rule or a refusal with a
// reason; each rule then meets events made from its own values (so that it often matches), on
// the channels its logsource names, and gives the same answer with needles and without; an
// event a rule matches holds one of the rule's needles in a data text, where it tells any.
// Structure-aware: a YAML mutator (line edits, Sigma keys, modifiers, anchors) beside
// libFuzzer's byte mutations, and a dictionary of Sigma's words (fuzz/dict/sigma_rules.dict).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "detection/detection_event.h"
#include "detection/rule_loader.h"
#include "detection/rule_set.h"
#include "detection/sigma_text.h"
#include "fuzz_check.h"

// Loads the input as rule text, builds three events per loaded rule from that rule's own values,
// then moves the rules into one set and matches each event against the whole set twice, with
// needles and without. The events are built before the move and own copies of their strings, so
// they outlive the rules they came from. The second half edits inputs line by line: the text is
// split, one to three random edits are applied, and the lines are joined again. libFuzzer supplies
// the function declared here; the mutator falls back on it for plain byte mutations and for
// results that outgrow the buffer.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

using ravelstone::fuzz::expect;
namespace det = ravelstone::detection;

namespace {

// An event held in plain strings. The views it returns point into its own members, so they last
// only as long as the event stays unchanged.
class PlainEvent final : public det::DetectionEvent {
public:
    std::string channel;
    std::string event_id;
    // Name and value pairs in the order added. A name may occur more than once, since several
    // items of a rule can test the same field.
    std::vector<std::pair<std::string, std::string>> data;

    std::optional<std::string_view> system(det::SystemField field) const override {
        switch (field) {
            case det::SystemField::Channel:
                return std::string_view(channel);
            case det::SystemField::EventID:
                return std::string_view(event_id);
            case det::SystemField::Provider_Name:
                return std::string_view("Microsoft-Windows-Kernel-File");
            default:
                return std::nullopt;
        }
    }
    std::size_t data_count() const override { return data.size(); }
    // The index is not checked: it must be below data_count().
    std::string_view data_name(std::size_t i) const override { return data[i].first; }
    std::string_view data_value(std::size_t i) const override { return data[i].second; }
};

// A text a test would take: its literal text, or its glob's literals joined.
std::string sample_of(const det::ValueTest& test) {
    // A single-character wildcard has no text of its own, so an "x" stands in for it: the literal
    // "y", the wildcard and the literal "z" give "yxz".
    if (test.kind == det::ValueTest::Kind::Glob) {
        std::string text;
        for (const det::PatternPart& part : test.glob) {
            text += part.kind == det::PatternPart::Kind::One ? std::string("x") : part.text;
        }
        return text;
    }
    // Kinds other than globs give their text as written, so the event need not match them; the
    // oracles hold either way.
    return test.text;
}

// Events on the rule's first logsource alternative: one with each field holding its first
// value's text, one with the last value's, and one with no data at all.
std::vector<PlainEvent> events_for(const det::Rule& rule) {
    std::vector<PlainEvent> events(3);
    // Points into the rule, or is null when the rule has no logsource; only the first alternative
    // is used, and its channel and event ID fall back to "Security" and "1" when it lists none.
    const det::LogsourceAlternative* alternative =
        rule.logsource.empty() ? nullptr : &rule.logsource.front();
    for (PlainEvent& event : events) {
        event.channel = alternative && !alternative->channels.empty()
                            ? std::string(alternative->channels.front())
                            : "Security";
        event.event_id = alternative && !alternative->event_ids.empty()
                             ? std::to_string(alternative->event_ids.front())
                             : "1";
        // The alternative's conditions go into all three events, so the third one carries these
        // and nothing else.
        if (alternative) {
            for (const auto& [field, value] : alternative->conditions) {
                event.data.emplace_back(std::string(field), std::string(value));
            }
        }
    }
    // Items from every selection and every alternative land in the same two events, whatever the
    // rule's condition says. Values of a negated selection are therefore present too and can keep
    // the rule from matching.
    for (const det::Selection& selection : rule.selections) {
        for (const auto& items : selection.alternatives) {
            for (const det::FieldItem& item : items) {
                // front() and back() below need at least one test. With exactly one, both events
                // get the same value.
                if (item.tests.empty()) {
                    continue;
                }
                std::string name = item.kind == det::FieldItem::Kind::Keyword
                                       ? "Keyword"
                                       : rule.fields[item.field];
                if (alternative) {
                    // Gives the data the name the logsource maps the field to. The loop goes on
                    // after a hit, so a later pair can rename the new name again.
                    for (const auto& [from, to] : alternative->renames) {
                        if (from == name) {
                            name = std::string(to);
                        }
                    }
                }
                events[0].data.emplace_back(name, sample_of(item.tests.front()));
                events[1].data.emplace_back(name, sample_of(item.tests.back()));
            }
        }
    }
    return events;
}

// Folds each value but not the needles, so these must already be in folded form. Only data values
// are searched: a rule that can match on channel or event ID alone must therefore tell no needles,
// or the oracle fails.
bool holds_needle(const std::vector<std::string>& needles, const PlainEvent& event) {
    for (const auto& [name, value] : event.data) {
        const std::string text = det::folded(value);
        for (const std::string& needle : needles) {
            if (text.find(needle) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    det::LoadResult result;
    det::load_rule_text(text, "input.yml", result);
    for (const det::Refusal& refusal : result.refused) {
        expect(!refusal.reason.empty(), "a refusal gives its reason");
        expect(refusal.path == "input.yml", "a refusal names its file");
    }
    std::vector<std::vector<PlainEvent>> events;
    for (const det::Rule& rule : result.rules) {
        expect(!rule.info.title.empty(), "a loaded rule has a title");
        expect(!rule.logsource.empty(), "a loaded rule names some events");
        events.push_back(events_for(rule));
    }
    // Takes the rules out of the load result; anything needed from them there has to be read
    // before this line.
    const det::RuleSet set(std::move(result.rules));
    det::MatchScratch scratch = set.make_scratch();
    std::vector<std::uint32_t> with;
    std::vector<std::uint32_t> without;
    for (const std::vector<PlainEvent>& group : events) {
        // Each event meets the rules of the whole set, so a hit may come from a rule other than
        // the one it was made for.
        for (const PlainEvent& event : group) {
            set.match(event, scratch, with, true);
            set.match(event, scratch, without, false);
            // Compares the hit lists element by element, so a difference in order fails as well.
            expect(with == without, "needles drop no hit");
            for (const std::uint32_t r : with) {
                // A hit is an index into the set's own rules.
                const auto& needles = set.rules()[r].needles;
                expect(!needles || holds_needle(*needles, event),
                       "a matched event holds one of the rule's needles");
            }
            if (!with.empty() && set.needles()) {
                expect(holds_needle(*set.needles(), event),
                       "a matched event holds one of the set's needles");
            }
        }
    }
    return 0;
}

// ---- Structure-aware mutations --------------------------------------------------------------

namespace {

// A linear congruential generator on wrapping unsigned arithmetic: the same seed repeats the same
// edits.
struct Random {
    unsigned seed;
    unsigned next() {
        seed = seed * 1103515245u + 12345u;
        // Drops the low eight bits, which vary least in such a generator, and returns the 24 above
        // them.
        return (seed >> 8) & 0xFFFFFF;
    }
    // Gives 0 for n = 0 rather than dividing by zero; otherwise the result is from 0 to n - 1.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : next() % n; }
};

// Each line brings its own indentation, which is added to that of the line it goes before. "---"
// starts another document, and "a: &a [x, *a]" puts an alias inside the very node its anchor
// names.
const char* const kLines[] = {
    "title: t",
    "logsource:",
    "    product: windows",
    "    category: process_creation",
    "    service: security",
    "    category: registry_add",
    "detection:",
    "    selection:",
    "        Image|endswith: '\\cmd.exe'",
    "        CommandLine|contains|all:",
    "            - ' -a'",
    "            - 'x*y?z'",
    "        EventID: 4688",
    "        Field: null",
    "        Field|exists: true",
    "        Count|gte: 5",
    "        Ip|cidr: 10.0.0.0/8",
    "        A|fieldref: B",
    "        Data|utf16le|base64offset|contains: 'cmd'",
    "        CommandLine|windash|contains: ' -enc '",
    "        Name|re|i: '^a.*b$'",
    "    keywords:",
    "        - 'mimikatz'",
    "    filter_x:",
    "        - A: 1",
    "        - B: '2'",
    "    condition: selection and not 1 of filter_*",
    "    condition: 1 of them",
    "    condition: all of selection* or (keywords and not filter_x)",
    "---",
    "a: &a [x, *a]",
    "b: &b {k: v}",
    "c: *b",
};

const char* const kModifiers[] = {
    "contains", "startswith", "endswith", "all",          "re",      "i",       "m",
    "s",        "windash",    "base64",   "base64offset", "utf16le", "utf16be", "utf16",
    "wide",     "cidr",       "exists",   "gt",           "gte",     "lt",      "lte",
    "cased",    "fieldref",   "expand",   "neq",
};

// Returns at least one line, even for empty text, so an index can be drawn from the result. A
// final newline yields a last empty line: "a\n" becomes "a" and "", which joins back to the same
// bytes.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Counts spaces only, not tabs; a line of nothing but spaces is returned whole.
std::string indent_of(const std::string& line) {
    return line.substr(0, line.find_first_not_of(' ') == std::string::npos
                              ? line.size()
                              : line.find_first_not_of(' '));
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
    Random random{seed};
    // About one call in five leaves the text to libFuzzer's byte mutations.
    if (random.below(5) == 0) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    std::vector<std::string> lines =
        split_lines(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::size_t edits = 1 + random.below(3);
    for (std::size_t e = 0; e < edits; ++e) {
        // Drawn anew for each edit, because the edit before may have changed the number of lines.
        const std::size_t at = random.below(lines.size());
        switch (random.below(8)) {
            case 0:  // a line of a rule, at the indentation of the one it goes before
                lines.insert(lines.begin() + at,
                             indent_of(lines[at]) + kLines[random.below(std::size(kLines))]);
                break;
            case 1:  // repeat a line
                lines.insert(lines.begin() + at, lines[at]);
                break;
            case 2:  // drop a line
                // The last line stays, since the next edit needs a line to pick.
                if (lines.size() > 1) {
                    lines.erase(lines.begin() + at);
                }
                break;
            case 3: {  // a modifier on a key
                const std::size_t colon = lines[at].find(':');
                if (colon != std::string::npos) {
                    // Goes before the first colon, after any modifiers already there:
                    // "Image|endswith: x" can become "Image|endswith|all: x".
                    lines[at].insert(
                        colon, std::string("|") + kModifiers[random.below(std::size(kModifiers))]);
                }
                break;
            }
            case 4:  // indent or outdent
                // Lines with fewer than four leading spaces cannot move out, so they are indented
                // instead.
                if (random.below(2) && lines[at].rfind("    ", 0) == 0) {
                    lines[at].erase(0, 4);
                } else {
                    lines[at].insert(0, "    ");
                }
                break;
            case 5: {  // a value becomes a list of itself
                const std::size_t colon = lines[at].find(": ");
                if (colon != std::string::npos) {
                    const std::string value = lines[at].substr(colon + 2);
                    // Keeps the colon and cuts the rest. With a count of 2, "    A: 1" becomes "
                    // A:" followed by two lines "        - 1".
                    lines[at].resize(colon + 1);
                    const std::size_t count = 1 + random.below(4);
                    for (std::size_t k = 0; k < count; ++k) {
                        lines.insert(lines.begin() + at + 1 + k,
                                     indent_of(lines[at]) + "    - " + value);
                    }
                }
                break;
            }
            case 6: {  // an anchor on one value, an alias in another
                const std::size_t colon = lines[at].find(": ");
                const std::size_t other = random.below(lines.size());
                const std::size_t other_colon = lines[other].find(": ");
                // On a single line the alias would overwrite the value just anchored. With two,
                // "A: 1" and "B: 2" become "A: &r 1" and "B: *r"; the alias may also come before
                // its anchor.
                if (colon != std::string::npos && other_colon != std::string::npos && other != at) {
                    lines[at].insert(colon + 2, "&r ");
                    lines[other].resize(other_colon + 2);
                    lines[other] += "*r";
                }
                break;
            }
            default:  // swap two lines
                // May pick the same line twice, which leaves the text as it was.
                std::swap(lines[at], lines[random.below(lines.size())]);
                break;
        }
    }
    std::string out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        out += lines[k];
        if (k + 1 < lines.size()) {
            out += '\n';
        }
    }
    // The edited text is dropped here; data still holds the original input, so the byte mutation
    // starts from that.
    if (out.size() > max_size) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    std::memcpy(data, out.data(), out.size());
    return out.size();
}
