/*
 * Turns a parsed event tree into the flat record of the classic event log. The required elements
 * are checked before anything is written, then the record is filled from views into the tree.
 * Optional numbers go through one strict parser whose failure counts as zero. Since a record may
 * be used again for the next event, optional fields are cleared when the event lacks them.
 */
#include "platform/offline/classic_record.h"

#include <charconv>
#include <string_view>

#include "platform/offline/event_time.h"
#include "platform/offline/event_tree.h"

namespace ravelstone::platform::offline {
namespace {

constexpr std::uint64_t kAuditSuccess = 0x0020000000000000ull;
constexpr std::uint64_t kAuditFailure = 0x0010000000000000ull;

// Returns a view into the caller's text without copying; white space alone comes back empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

template <typename T>
std::optional<T> parse_unsigned(std::string_view text, int base = 10) {
    text = trimmed(text);
    // std::from_chars takes no 0x prefix even in base 16, so it is dropped here. A bare "0x" is
    // too short to qualify and fails below, where parsing stops at the x.
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be one number that fits T: "12a" stops early, "70000" overflows 16 bits,
    // and a minus sign is not accepted for an unsigned type.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::uint16_t classic_event_type(std::uint64_t keywords, std::uint32_t level) {
    // Audit success is tested first, so keywords with both bits set give 8.
    if (keywords & kAuditSuccess) {
        return 8;
    }
    if (keywords & kAuditFailure) {
        return 16;
    }
    switch (level) {
        case 0:
            return 0;
        case 1:
        case 2:
            return 1;
        case 3:
            return 2;
        default:
            return 4;
    }
}

std::optional<ClassicRecord> to_classic_record(const EventTree& tree) {
    ClassicRecord record;
    if (!to_classic_record(tree, record)) {
        return std::nullopt;
    }
    return record;
}

bool to_classic_record(const EventTree& tree, ClassicRecord& record) {
    const auto system = tree.child(tree.root(), "System");
    if (system == EventTree::kNone) {
        return false;
    }
    const auto provider = tree.child(system, "Provider");
    const auto event_id = tree.child(system, "EventID");
    const auto time_created = tree.child(system, "TimeCreated");
    if (provider == EventTree::kNone || event_id == EventTree::kNone ||
        time_created == EventTree::kNone) {
        return false;
    }
    const auto system_time = tree.attribute(time_created, "SystemTime");
    const auto ticks = system_time ? parse_system_time(*system_time) : std::nullopt;
    const auto id = parse_unsigned<std::uint32_t>(tree.value(event_id));
    // Unlike the optional numbers below, an unreadable time or id rejects the event.
    if (!ticks || !id) {
        return false;
    }
    // Windows keeps Qualifiers in 16 bits, Level in a byte and Keywords in 64 bits, and its
    // rendering gives them in that range. A text that does not fit (an edited or foreign export)
    // cannot come from such an event: the field counts as absent (qualifiers 0, level 0, no
    // keywords) and the event is kept, as the channel view keeps it.
    std::uint32_t qualifiers = 0;
    if (const auto text = tree.attribute(event_id, "Qualifiers")) {
        qualifiers = parse_unsigned<std::uint16_t>(*text).value_or(0);
    }
    std::uint32_t level = 0;
    if (const auto node = tree.child(system, "Level"); node != EventTree::kNone) {
        level = parse_unsigned<std::uint8_t>(tree.value(node)).value_or(0);
    }
    std::uint64_t keywords = 0;
    if (const auto node = tree.child(system, "Keywords"); node != EventTree::kNone) {
        keywords = parse_unsigned<std::uint64_t>(tree.value(node), 16).value_or(0);
    }

    record.time_generated = ticks_to_seconds(*ticks);
    record.event_type = classic_event_type(keywords, level);
    // Qualifiers go into the upper half: qualifiers 16384 and id 7036 give 16384 * 65536 + 7036 =
    // 1073748860.
    record.event_id = (qualifiers << 16) | *id;
    // EventSourceName wins over Name when both are present; with neither, the source is empty.
    auto source = tree.attribute(provider, "EventSourceName");
    if (!source) {
        source = tree.attribute(provider, "Name");
    }
    record.source.assign(source.value_or(std::string_view()));
    std::size_t strings = 0;
    if (const auto data = tree.child(tree.root(), "EventData"); data != EventTree::kNone) {
        for (auto id_ = tree.node(data).first_child; id_ != EventTree::kNone;
             id_ = tree.node(id_).next_sibling) {
            if (tree.name(id_) != "Data") {
                continue;
            }
            // Assigning to a string left from an earlier event can reuse its buffer; only strings
            // beyond the earlier count are added.
            if (strings < record.strings.size()) {
                record.strings[strings].assign(tree.value(id_));
            } else {
                record.strings.emplace_back(tree.value(id_));
            }
            ++strings;
        }
    }
    // Cuts off what an earlier event left behind: after five strings and then two, the last three
    // go.
    record.strings.resize(strings);
    record.record_number = 0;
    if (const auto node = tree.child(system, "EventRecordID"); node != EventTree::kNone) {
        // A record number above 4294967295 does not fit the 32 bits parsed here and becomes 0.
        record.record_number = parse_unsigned<std::uint32_t>(tree.value(node)).value_or(0);
    }
    record.computer.clear();
    if (const auto node = tree.child(system, "Computer"); node != EventTree::kNone) {
        record.computer.assign(tree.value(node));
    }
    std::optional<std::string_view> sid;
    if (const auto security = tree.child(system, "Security"); security != EventTree::kNone) {
        sid = tree.attribute(security, "UserID");
    }
    // An existing string is assigned to, not replaced, to reuse its storage. A missing or empty
    // UserID resets the field, so the previous event's SID cannot linger.
    if (sid && !sid->empty() && record.user_sid) {
        record.user_sid->assign(*sid);
    } else if (sid && !sid->empty()) {
        record.user_sid.emplace(*sid);
    } else {
        record.user_sid.reset();
    }
    return true;
}

}  // namespace ravelstone::platform::offline
