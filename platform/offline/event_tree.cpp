/*
 * Builds a compact tree from one event's XML and answers lookups on it. Elements refer to each
 * other by index and to their names, attributes and text by offsets into shared buffers, so
 * growing a buffer breaks no link. Building follows document order: an element is begun, given its
 * attributes, then its text and children, and ended, while two parallel stacks track the open
 * elements and their last children. Parsing tries the direct path first and falls back to the
 * stream reader, which starts again from an empty tree and supplies the error text.
 */
#include "platform/offline/event_tree.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>

#include "platform/offline/fast_event_parser.h"
#include "platform/xml_bounds.h"

namespace ravelstone::platform::offline {
namespace {

// Events nest a few levels; the index already caps an event's size, this caps its depth.
constexpr std::size_t kMaxDepth = 128;
// Up to this many attributes, comparing each pair costs less than sorting their names.
constexpr std::uint32_t kFewAttributes = 8;

// Names and most values are ASCII: narrowing them directly is several times cheaper than a
// general UTF-8 conversion through a temporary QString.
void append_utf8(std::string& out, QStringView text) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(text.size()));
    char* to = out.data() + start;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            // Drops the bytes narrowed so far and converts the whole text again; what `out` held
            // before the call stays.
            out.resize(start);
            out += text.toUtf8().toStdString();
            return;
        }
        *to++ = static_cast<char>(c.unicode());
    }
}

std::string to_utf8(QStringView text) {
    std::string out;
    append_utf8(out, text);
    return out;
}

std::uint32_t offset(std::size_t size) {
    return static_cast<std::uint32_t>(size);
}

}  // namespace

// The view points into the shared string buffer, so it holds only until the tree is next added to,
// cleared or destroyed.
std::string_view EventTree::name(NodeId id) const {
    const Node& n = node(id);
    return slice(n.name_begin, n.name_end);
}

std::size_t EventTree::attribute_count(NodeId id) const {
    const Node& n = node(id);
    return n.attributes_end - n.attributes_begin;
}

EventTree::Attribute EventTree::attribute_at(NodeId id, std::size_t k) const {
    const StoredAttribute& a = attributes_[node(id).attributes_begin + k];
    return {slice(a.name_begin, a.name_end), slice(a.value_begin, a.value_end)};
}

// Walks the sibling chain, so the cost grows with the number of children; grandchildren are not
// searched.
EventTree::NodeId EventTree::child(NodeId parent, std::string_view wanted) const {
    for (NodeId id = node(parent).first_child; id != kNone; id = node(id).next_sibling) {
        if (name(id) == wanted) {
            return id;
        }
    }
    return kNone;
}

std::optional<std::string_view> EventTree::attribute(NodeId id, std::string_view wanted) const {
    const Node& n = node(id);
    for (std::uint32_t k = n.attributes_begin; k < n.attributes_end; ++k) {
        const StoredAttribute& a = attributes_[k];
        if (slice(a.name_begin, a.name_end) == wanted) {
            return slice(a.value_begin, a.value_end);
        }
    }
    return std::nullopt;
}

// Text of nested elements falls inside the range of the outer one: for `<A>x<B>y</B>z</A>` the
// buffer is "xyz", A covers 0 to 3 and B covers 1 to 2. Until end_element runs, the range is
// empty.
std::string_view EventTree::value(NodeId id) const {
    const Node& n = node(id);
    return std::string_view(text_).substr(n.text_begin, n.text_end - n.text_begin);
}

// `sorted_names_` needs no reset here, since has_repeated_attribute empties it before use.
void EventTree::clear() {
    nodes_.clear();
    attributes_.clear();
    strings_.clear();
    text_.clear();
    open_.clear();
    last_child_.clear();
    names_plain_ = false;
}

// Counts capacity rather than size, because clear() leaves the capacity in place.
std::size_t EventTree::footprint() const {
    return nodes_.capacity() * sizeof(Node) + attributes_.capacity() * sizeof(StoredAttribute) +
           strings_.capacity() + text_.capacity() +
           (open_.capacity() + last_child_.capacity()) * sizeof(NodeId);
}

void EventTree::release_above(std::size_t keep) {
    if (footprint() > keep) {
        *this = EventTree();
    } else {
        clear();
    }
}

// The new element's index is its position in `nodes_`, so indices follow document order. With B
// and then C opened inside A, A's first child becomes B and B's next sibling becomes C.
void EventTree::begin_element(std::string_view element_name) {
    const auto id = static_cast<NodeId>(nodes_.size());
    Node n;
    n.name_begin = offset(strings_.size());
    strings_ += element_name;
    n.name_end = offset(strings_.size());
    n.attributes_begin = n.attributes_end = offset(attributes_.size());
    n.text_begin = n.text_end = offset(text_.size());
    nodes_.push_back(n);
    if (!open_.empty()) {
        NodeId& previous = last_child_.back();
        if (previous == kNone) {
            nodes_[static_cast<std::size_t>(open_.back())].first_child = id;
        } else {
            nodes_[static_cast<std::size_t>(previous)].next_sibling = id;
        }
        // `previous` refers into `last_child_`, so it has to be written before the push_back
        // below, which may move that storage.
        previous = id;
    }
    open_.push_back(id);
    // Pushed together with `open_` so that both stacks keep the same depth; kNone marks an element
    // without children yet.
    last_child_.push_back(kNone);
}

void EventTree::add_attribute(std::string_view attribute_name, std::string_view attribute_value) {
    StoredAttribute a;
    a.name_begin = offset(strings_.size());
    strings_ += attribute_name;
    // The value is stored directly after the name, so one offset serves as the end of one and the
    // start of the other.
    a.name_end = a.value_begin = offset(strings_.size());
    strings_ += attribute_value;
    a.value_end = offset(strings_.size());
    attributes_.push_back(a);
    // `nodes_.back()` is the element begun last, not the innermost open one. Once a child has
    // begun, an attribute would land on the child.
    nodes_.back().attributes_end = offset(attributes_.size());
}

// Needs an open element. Closing fixes the end of its text, which by then includes the text of all
// its descendants.
void EventTree::end_element() {
    nodes_[static_cast<std::size_t>(open_.back())].text_end = offset(text_.size());
    open_.pop_back();
    last_child_.pop_back();
}

bool EventTree::has_repeated_attribute() {
    const Node& n = nodes_.back();
    const auto name_at = [&](std::uint32_t k) {
        return slice(attributes_[k].name_begin, attributes_[k].name_end);
    };
    // With eight attributes this compares at most 28 pairs and touches no scratch storage.
    if (n.attributes_end - n.attributes_begin <= kFewAttributes) {
        for (std::uint32_t i = n.attributes_begin; i < n.attributes_end; ++i) {
            for (std::uint32_t j = i + 1; j < n.attributes_end; ++j) {
                if (name_at(i) == name_at(j)) {
                    return true;
                }
            }
        }
        return false;
    }
    // The collected views point into `strings_`, which does not change during this call. Sorting
    // puts equal names side by side, so checking neighbours is enough.
    sorted_names_.clear();
    for (std::uint32_t k = n.attributes_begin; k < n.attributes_end; ++k) {
        sorted_names_.push_back(name_at(k));
    }
    std::sort(sorted_names_.begin(), sorted_names_.end());
    return std::adjacent_find(sorted_names_.begin(), sorted_names_.end()) != sorted_names_.end();
}

// On failure the tree may hold the part read so far, so callers should use it only after a true
// result.
bool parse_event_xml_reference(std::string_view xml, EventTree& tree, std::string& error) {
    tree.clear();
    if (!attributes_within_bounds(xml)) {
        error = "an element has more than " + std::to_string(kMaxElementAttributes) +
                " attributes, or the event more than " + std::to_string(kMaxNamespaceDeclarations) +
                " namespace declarations";
        return false;
    }
    // Wraps the text without copying it, so `xml` must stay alive while the reader runs.
    const QByteArray bytes =
        QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size()));
    QXmlStreamReader reader(bytes);
    bool root_in_namespace = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                // Tested before the element is opened: 128 may be open at once, and the 129th is
                // refused.
                if (tree.depth() >= kMaxDepth) {
                    error = "elements nested too deeply";
                    return false;
                }
                // Nothing is open but an element exists, so this would be a second root, which no
                // link in the tree would reach.
                if (tree.depth() == 0 && tree.size() > 0) {
                    error = "more than one element";
                    return false;
                }
                // The namespace is taken while the reader still stands on the root; the result is
                // judged after the loop, together with the name.
                if (tree.size() == 0) {
                    root_in_namespace =
                        reader.namespaceUri() ==
                        QLatin1StringView(kEventNamespace.data(), kEventNamespace.size());
                }
                // Must precede the attributes, which attach to the element begun last.
                tree.begin_element(to_utf8(reader.name()));
                for (const auto& attribute : reader.attributes()) {
                    tree.add_attribute(to_utf8(attribute.name()), to_utf8(attribute.value()));
                }
                break;
            }
            case QXmlStreamReader::EndElement:
                tree.end_element();
                break;
            case QXmlStreamReader::Characters:
                // Text outside the root belongs to no element and is dropped. Inside, consecutive
                // pieces are joined, so text split by a comment reads as one run.
                if (tree.depth() > 0) {
                    std::string text;
                    append_utf8(text, reader.text());
                    tree.append_text(text);
                }
                break;
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                error = "entity declarations and references are not accepted";
                return false;
            case QXmlStreamReader::Invalid:
                error = reader.errorString().toStdString();
                return false;
            default:
                break;
        }
    }
    // atEnd() is also true after an error, so leaving the loop does not by itself mean the text
    // was well formed.
    if (reader.hasError()) {
        error = reader.errorString().toStdString();
        return false;
    }
    if (tree.size() == 0) {
        error = "no element";
        return false;
    }
    if (tree.name(tree.root()) != "Event" || !root_in_namespace) {
        error = "not an Event element in the event namespace";
        return false;
    }
    return true;
}

bool parse_event_xml(std::string_view xml, EventTree& tree, std::string& error) {
    // Any other result is not a verdict on the event: the general reader clears whatever the
    // direct path left in the tree and decides alone. `error` is not written when the direct path
    // succeeds.
    if (parse_event_xml_fast(xml, tree) == FastParse::Parsed) {
        return true;
    }
    return parse_event_xml_reference(xml, tree, error);
}

}  // namespace ravelstone::platform::offline
