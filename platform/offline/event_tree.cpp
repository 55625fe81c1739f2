#include "platform/offline/event_tree.h"

#include <QByteArray>
#include <QXmlStreamReader>

namespace ravelstone::platform::offline {
namespace {

// Events nest a few levels; the index already caps an event's size, this caps its depth.
constexpr std::size_t kMaxDepth = 128;

// Names and most values are ASCII: narrowing them directly is several times cheaper than a
// general UTF-8 conversion through a temporary QString.
void append_utf8(std::string& out, QStringView text) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(text.size()));
    char* to = out.data() + start;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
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

}  // namespace

EventTree::NodeId EventTree::child(NodeId parent, std::string_view name) const {
    for (NodeId id = node(parent).first_child; id != kNone; id = node(id).next_sibling) {
        if (node(id).name == name) {
            return id;
        }
    }
    return kNone;
}

const std::string* EventTree::attribute(NodeId id, std::string_view name) const {
    for (const auto& attribute : node(id).attributes) {
        if (attribute.name == name) {
            return &attribute.value;
        }
    }
    return nullptr;
}

std::string_view EventTree::value(NodeId id) const {
    const Node& n = node(id);
    return std::string_view(text_).substr(n.text_begin, n.text_end - n.text_begin);
}

struct EventTreeBuilder {
    static ParsedEvent parse(std::string_view xml) {
        EventTree tree;
        std::vector<EventTree::NodeId> open;
        std::vector<EventTree::NodeId> last_child;
        const QByteArray bytes =
            QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size()));
        QXmlStreamReader reader(bytes);
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
                case QXmlStreamReader::StartElement: {
                    if (open.size() >= kMaxDepth) {
                        return {std::nullopt, "elements nested too deeply"};
                    }
                    if (open.empty() && !tree.nodes_.empty()) {
                        return {std::nullopt, "more than one element"};
                    }
                    const auto id = static_cast<EventTree::NodeId>(tree.nodes_.size());
                    EventTree::Node node;
                    node.name = to_utf8(reader.name());
                    node.ns = to_utf8(reader.namespaceUri());
                    const auto attributes = reader.attributes();
                    node.attributes.reserve(static_cast<std::size_t>(attributes.size()));
                    for (const auto& attribute : attributes) {
                        node.attributes.push_back(
                            {to_utf8(attribute.name()), to_utf8(attribute.value())});
                    }
                    node.text_begin = node.text_end = static_cast<std::uint32_t>(tree.text_.size());
                    tree.nodes_.push_back(std::move(node));
                    if (!open.empty()) {
                        const auto parent = static_cast<std::size_t>(open.back());
                        auto& previous = last_child[open.size() - 1];
                        if (previous == EventTree::kNone) {
                            tree.nodes_[parent].first_child = id;
                        } else {
                            tree.nodes_[static_cast<std::size_t>(previous)].next_sibling = id;
                        }
                        previous = id;
                    }
                    open.push_back(id);
                    last_child.push_back(EventTree::kNone);
                    break;
                }
                case QXmlStreamReader::EndElement:
                    tree.nodes_[static_cast<std::size_t>(open.back())].text_end =
                        static_cast<std::uint32_t>(tree.text_.size());
                    open.pop_back();
                    last_child.pop_back();
                    break;
                case QXmlStreamReader::Characters:
                    if (!open.empty()) {
                        append_utf8(tree.text_, reader.text());
                    }
                    break;
                case QXmlStreamReader::DTD:
                case QXmlStreamReader::EntityReference:
                    return {std::nullopt, "entity declarations and references are not accepted"};
                case QXmlStreamReader::Invalid:
                    return {std::nullopt, reader.errorString().toStdString()};
                default:
                    break;
            }
        }
        if (reader.hasError()) {
            return {std::nullopt, reader.errorString().toStdString()};
        }
        if (tree.nodes_.empty()) {
            return {std::nullopt, "no element"};
        }
        const auto& root = tree.nodes_.front();
        if (root.name != "Event" || root.ns != kEventNamespace) {
            return {std::nullopt, "not an Event element in the event namespace"};
        }
        return {std::move(tree), {}};
    }
};

ParsedEvent parse_event_xml(std::string_view xml) {
    return EventTreeBuilder::parse(xml);
}

}  // namespace ravelstone::platform::offline
