#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravelstone::platform::offline {

inline constexpr std::string_view kEventNamespace =
    "http://schemas.microsoft.com/win/2004/08/events/event";

// One parsed event: its elements in document order, with the character data of the whole
// event kept once so that each element's string value (all text inside it) is a slice of it.
class EventTree final {
public:
    using NodeId = std::int32_t;
    static constexpr NodeId kNone = -1;

    struct Attribute {
        std::string name;  // local name; attribute names carry no namespace here
        std::string value;
    };

    struct Node {
        std::string name;  // local name
        std::string ns;    // namespace URI
        std::vector<Attribute> attributes;
        NodeId first_child = kNone;
        NodeId next_sibling = kNone;
        std::uint32_t text_begin = 0;
        std::uint32_t text_end = 0;
    };

    NodeId root() const { return 0; }
    const Node& node(NodeId id) const { return nodes_[static_cast<std::size_t>(id)]; }

    // The first child element with that local name, or kNone.
    NodeId child(NodeId parent, std::string_view name) const;
    // The attribute's value, or null.
    const std::string* attribute(NodeId id, std::string_view name) const;
    // All text inside the element, in document order.
    std::string_view value(NodeId id) const;

private:
    friend struct EventTreeBuilder;
    std::vector<Node> nodes_;
    std::string text_;
};

struct ParsedEvent {
    std::optional<EventTree> tree;  // empty on failure
    std::string error;
};

// Parses one event's XML text. Fails unless the text is one well-formed `Event` element in the
// event namespace; document type declarations and entity references other than the five
// predefined ones and character references are refused.
ParsedEvent parse_event_xml(std::string_view xml);

}  // namespace ravelstone::platform::offline
