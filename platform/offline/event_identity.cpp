/*
 * Reduces an event's XML to the four fields that tell it from others, and remembers a bounded
 * number of such identities. identity_of parses the text into the caller's tree and reads the
 * fields under System. RecentIdentities keeps each identity in a hash set and a pointer to it in a
 * queue that gives the order of arrival; both must change together, along with the byte total.
 */
#include "platform/offline/event_identity.h"

#include <functional>

#include "platform/offline/event_tree.h"
#include "platform/offline/fast_event_parser.h"

namespace ravelstone::platform::offline {
namespace {

// Decimal digits with optional white space around them, as EventRecordID is written; nothing
// for anything else or a value past 64 bits.
std::optional<std::uint64_t> record_id_of(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so nothing wraps: after 1844674407370955161 a final 5 gives
        // the largest 64-bit value and is accepted, while a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<EventIdentity> identity_of(std::string_view xml, EventTree& tree) {
    // Every field lies in the first System, which is what the readers take them from.
    std::size_t end = 0;
    std::string error;
    // The full parser runs when the fast one doesn't report Parsed; the event is given up when
    // that fails too.
    if (parse_event_head_fast(xml, tree, end) != FastParse::Parsed &&
        !parse_event_xml(xml, tree, error)) {
        return std::nullopt;
    }
    const auto system = tree.child(tree.root(), "System");
    if (system == EventTree::kNone) {
        return std::nullopt;
    }
    const auto record = tree.child(system, "EventRecordID");
    const auto created = tree.child(system, "TimeCreated");
    if (record == EventTree::kNone || created == EventTree::kNone) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> id = record_id_of(tree.value(record));
    const std::optional<std::string_view> time_text = tree.attribute(created, "SystemTime");
    const std::optional<Ticks> time = time_text ? parse_system_time(*time_text) : std::nullopt;
    if (!id || !time) {
        return std::nullopt;
    }
    EventIdentity identity;
    identity.record_id = *id;
    identity.time = *time;
    // Computer and Channel may be missing: they stay empty, and two events that both lack one
    // agree on it.
    if (const auto computer = tree.child(system, "Computer"); computer != EventTree::kNone) {
        identity.computer = std::string(tree.value(computer));
    }
    if (const auto channel = tree.child(system, "Channel"); channel != EventTree::kNone) {
        identity.channel = std::string(tree.value(channel));
    }
    return identity;
}

std::size_t EventIdentityHash::operator()(const EventIdentity& identity) const {
    std::size_t hash = std::hash<std::string_view>()(identity.computer);
    const auto mix = [&hash](std::size_t value) {
        hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    };
    mix(std::hash<std::string_view>()(identity.channel));
    mix(std::hash<std::uint64_t>()(identity.record_id));
    mix(std::hash<std::int64_t>()(identity.time));
    return hash;
}

bool RecentIdentities::contains(const EventIdentity& identity) const {
    return set_.find(identity) != set_.end();
}

void RecentIdentities::add(EventIdentity identity) {
    const std::size_t bytes = bytes_of(identity);
    // An oversized identity is turned away before the loop below, which would otherwise forget
    // everything for it. One already held keeps its place in the queue and is not renewed.
    if (bytes > kBytes || contains(identity)) {
        return;
    }
    while (!order_.empty() && (order_.size() >= kCount || bytes_ + bytes > kBytes)) {
        forget_oldest();
    }
    const auto inserted = set_.insert(std::move(identity)).first;
    // The queue points at the set's own element, so the insertion must come first.
    order_.push_back(&*inserted);
    bytes_ += bytes;
}

void RecentIdentities::forget_oldest() {
    // The pointer leaves the queue and the size is subtracted while the element still exists;
    // erasing it first would leave both reading freed memory.
    const auto oldest = set_.find(*order_.front());
    order_.pop_front();
    bytes_ -= bytes_of(*oldest);
    set_.erase(oldest);
}

}  // namespace ravelstone::platform::offline
