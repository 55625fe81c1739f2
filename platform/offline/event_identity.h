#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/offline/event_time.h"

namespace ravelstone::platform::offline {

class EventTree;

// What makes two events of collected logs one event held in two files (a log collected twice,
// a backup beside the live file): the same System/Computer, System/Channel, EventRecordID and
// TimeCreated/@SystemTime, each as written.
struct EventIdentity {
    std::string computer;
    std::string channel;
    std::uint64_t record_id = 0;
    Ticks time = 0;

    bool operator==(const EventIdentity&) const = default;
};

// The identity of an event's XML; nothing when it lacks a record id or a readable time, or does
// not parse (such an event is never taken for another). `tree` is scratch space.
std::optional<EventIdentity> identity_of(std::string_view xml, EventTree& tree);

struct EventIdentityHash {
    std::size_t operator()(const EventIdentity& identity) const;
};

// The identities of the events given most recently, at most kCount of them holding at most
// kBytes of names: older ones are forgotten first. An identity whose names alone pass kBytes
// is not kept.
class RecentIdentities final {
public:
    static constexpr std::size_t kCount = std::size_t{1} << 14;
    static constexpr std::size_t kBytes = std::size_t{4} << 20;

    bool contains(const EventIdentity& identity) const;
    void add(EventIdentity identity);
    std::size_t size() const { return set_.size(); }

private:
    static std::size_t bytes_of(const EventIdentity& identity) {
        return identity.computer.size() + identity.channel.size();
    }
    void forget_oldest();

    std::unordered_set<EventIdentity, EventIdentityHash> set_;
    // Oldest first; the set's elements do not move while they are in it.
    std::deque<const EventIdentity*> order_;
    std::size_t bytes_ = 0;
};

}  // namespace ravelstone::platform::offline
