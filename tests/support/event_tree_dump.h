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

// The element and everything inside it, as text.
inline void dump_subtree(const platform::offline::EventTree& tree,
                         platform::offline::EventTree::NodeId id, std::string& out) {
    using platform::offline::EventTree;
    out += "<" + std::string(tree.name(id));
    for (std::size_t k = 0; k < tree.attribute_count(id); ++k) {
        const auto a = tree.attribute_at(id, k);
        out += " " + std::string(a.name) + "=[" + std::string(a.value) + "]";
    }
    out += " [" + std::string(tree.value(id)) + "]";
    for (auto c = tree.node(id).first_child; c != EventTree::kNone; c = tree.node(c).next_sibling) {
        dump_subtree(tree, c, out);
    }
    out += ">";
}

// The root's first System child as text; empty without one.
inline std::string dump_system(const platform::offline::EventTree& tree) {
    std::string out;
    const auto system = tree.child(tree.root(), "System");
    if (system != platform::offline::EventTree::kNone) {
        dump_subtree(tree, system, out);
    }
    return out;
}

}  // namespace ravelstone::test
