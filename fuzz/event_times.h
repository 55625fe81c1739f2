#pragma once

// The System/TimeCreated/@SystemTime values of a parsed event, as a query's time comparison
// sees them.

#include <optional>

#include "platform/offline/event_time.h"
#include "platform/offline/event_tree.h"

namespace ravelstone::fuzz {

struct EventTimes {
    int count = 0;                                 // how many there are
    int readable = 0;                              // how many of them read as an instant
    std::optional<platform::offline::Ticks> last;  // the last one, read as an instant
};

inline EventTimes event_times(const platform::offline::EventTree& tree) {
    using platform::offline::EventTree;
    EventTimes times;
    for (auto system = tree.node(tree.root()).first_child; system != EventTree::kNone;
         system = tree.node(system).next_sibling) {
        if (tree.name(system) != "System") {
            continue;
        }
        for (auto child = tree.node(system).first_child; child != EventTree::kNone;
             child = tree.node(child).next_sibling) {
            if (tree.name(child) != "TimeCreated") {
                continue;
            }
            if (const auto text = tree.attribute(child, "SystemTime")) {
                ++times.count;
                times.last = platform::offline::parse_system_time(*text);
                times.readable += times.last ? 1 : 0;
            }
        }
    }
    return times;
}

}  // namespace ravelstone::fuzz
