/*
 * Picks the few values a sieve tests out of a parsed event tree. The raw XML is stored before
 * anything else, so even the early return for names that are not plain hands it on. After that the
 * optional full content is filled, provider and level come from System, and the message comes from
 * RenderingInfo.
 */
#include "platform/offline/sieve_fields.h"

#include "platform/offline/event_tree.h"
#include "platform/offline/tree_content.h"

namespace ravelstone::platform::offline {
namespace {

// The element's text when it has no child element, the only text the reader reads then.
std::optional<std::string_view> leaf_text(const EventTree& tree, EventTree::NodeId id) {
    if (tree.node(id).first_child != EventTree::kNone) {
        return std::nullopt;
    }
    return tree.value(id);
}

// Digits only, so "4" gives 4 and "007" gives 7, while "", "+4" and " 4" give nothing. Eighteen
// digits at most stay below 2^63, so the sum cannot overflow.
std::optional<std::int64_t> plain_decimal(std::string_view text) {
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

SieveFields sieve_fields(std::string_view xml, const EventTree& tree, EventContent* content) {
    SieveFields fields;
    fields.xml = xml;
    if (!tree.names_plain()) {
        return fields;
    }
    // On false the content may be half filled, so the result does not point at it.
    if (content && content_from_tree(tree, *content)) {
        fields.content = content;
    }
    const EventTree::NodeId system = tree.child(tree.root(), "System");
    if (system != EventTree::kNone) {
        if (const EventTree::NodeId provider = tree.child(system, "Provider");
            provider != EventTree::kNone) {
            fields.provider = tree.attribute(provider, "Name").value_or(std::string_view());
        }
        if (const EventTree::NodeId level = tree.child(system, "Level");
            level != EventTree::kNone) {
            if (const auto text = leaf_text(tree, level)) {
                fields.level = plain_decimal(*text);
            }
        }
    }
    const EventTree::NodeId rendering = tree.child(tree.root(), "RenderingInfo");
    if (rendering == EventTree::kNone) {
        // An absent message is known to be empty text; one with child elements gets no value from
        // leaf_text, which tells the two apart.
        fields.message = std::string_view();
    } else if (const EventTree::NodeId message = tree.child(rendering, "Message");
               message == EventTree::kNone) {
        fields.message = std::string_view();
    } else {
        fields.message = leaf_text(tree, message);
    }
    return fields;
}

}  // namespace ravelstone::platform::offline
