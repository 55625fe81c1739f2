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
// Names and attribute values live in one buffer too: refilling a cleared tree for the next event
// allocates nothing once its buffers have grown to the size of a typical event.
class EventTree final {
public:
    using NodeId = std::int32_t;
    static constexpr NodeId kNone = -1;

    struct Attribute {
        std::string_view name;  // local name; attribute names carry no namespace here
        std::string_view value;
    };

    struct Node {
        NodeId first_child = kNone;
        NodeId next_sibling = kNone;
        std::uint32_t name_begin = 0;  // in the names buffer
        std::uint32_t name_end = 0;
        std::uint32_t attributes_begin = 0;
        std::uint32_t attributes_end = 0;
        std::uint32_t text_begin = 0;
        std::uint32_t text_end = 0;
    };

    NodeId root() const { return 0; }
    std::size_t size() const { return nodes_.size(); }
    const Node& node(NodeId id) const { return nodes_[static_cast<std::size_t>(id)]; }

    // The local name of an element.
    std::string_view name(NodeId id) const;
    std::size_t attribute_count(NodeId id) const;
    Attribute attribute_at(NodeId id, std::size_t k) const;
    // The first child element with that local name, or kNone.
    NodeId child(NodeId parent, std::string_view name) const;
    // The attribute's value, or nothing.
    std::optional<std::string_view> attribute(NodeId id, std::string_view name) const;
    // All text inside the element, in document order.
    std::string_view value(NodeId id) const;

    // Building, in document order. Empties the tree and keeps its storage.
    void clear();
    // The memory its storage holds.
    std::size_t footprint() const;
    // Empties the tree, and gives its storage back when that holds more than `keep` bytes:
    // a tree that grew for one large event does not stay at that size.
    void release_above(std::size_t keep);
    // Opens an element as the next child of the innermost open one (the root when none is open).
    void begin_element(std::string_view name);
    // Adds an attribute to the element begun last; only before any text or child is added.
    void add_attribute(std::string_view name, std::string_view value);
    // Text of the innermost open element (and so of every open element around it).
    void append_text(std::string_view text) { text_ += text; }
    void end_element();
    // The number of open elements.
    std::size_t depth() const { return open_.size(); }
    // The attribute names of the element begun last repeat one another. In time about linear
    // in their number: names are sorted once there are more than a few.
    bool has_repeated_attribute();

    // Every element of the text is in the event namespace and every attribute in none, so that
    // the local names kept here are the names a namespace-aware reader sees. Said only by the
    // direct path (which takes no prefixes and records every default declaration); false after
    // clear().
    bool names_plain() const { return names_plain_; }
    void set_names_plain(bool plain) { names_plain_ = plain; }

private:
    std::string_view slice(std::uint32_t begin, std::uint32_t end) const {
        return std::string_view(strings_).substr(begin, end - begin);
    }

    struct StoredAttribute {
        std::uint32_t name_begin, name_end, value_begin, value_end;
    };

    std::vector<Node> nodes_;
    std::vector<StoredAttribute> attributes_;
    std::string strings_;  // names and attribute values
    std::string text_;
    std::vector<NodeId> open_;                    // building: the open elements, outermost first
    std::vector<NodeId> last_child_;              // building: the last child of each open element
    std::vector<std::string_view> sorted_names_;  // has_repeated_attribute's scratch
    bool names_plain_ = false;
};

// Parses one event's XML text into `tree`, reusing its storage. Fails unless the text is one
// well-formed `Event` element in the event namespace; document type declarations and entity
// references other than the five predefined ones and character references are refused, and so
// are events past the attribute limits of platform/xml_bounds.h. Plain
// events take a direct path over the UTF-8 bytes; anything that path does not handle goes
// through a general XML reader.
bool parse_event_xml(std::string_view xml, EventTree& tree, std::string& error);

// The general reader alone: what the direct path must agree with.
bool parse_event_xml_reference(std::string_view xml, EventTree& tree, std::string& error);

}  // namespace ravelstone::platform::offline
