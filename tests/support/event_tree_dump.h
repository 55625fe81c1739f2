#pragma once

// Everything a consumer of an event tree can see, as text: two trees are the same tree when
// their dumps are equal.

#include <string>

#include "platform/offline/event_tree.h"

namespace ravelstone::test {

inline std::string dump(const platform::offline::EventTree& tree) {
    using platform::offline::EventTree;
    std::string out;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto id = static_cast<EventTree::NodeId>(i);
        out += std::to_string(i) + " <" + std::string(tree.name(id)) + ">";
        for (std::size_t k = 0; k < tree.attribute_count(id); ++k) {
            const auto attribute = tree.attribute_at(id, k);
            out += " " + std::string(attribute.name) + "=[" + std::string(attribute.value) + "]";
        }
        out += " child " + std::to_string(tree.node(id).first_child) + " next " +
               std::to_string(tree.node(id).next_sibling) + " value [" +
               std::string(tree.value(id)) + "]\n";
    }
    return out;
}

}  // namespace ravelstone::test
