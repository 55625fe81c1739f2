#include "platform/offline/tree_content.h"

#include <charconv>

#include "platform/offline/event_tree.h"

namespace ravelstone::platform::offline {
namespace {

using NodeId = EventTree::NodeId;

// The element's own text: all text inside it but its children's. Built in `scratch` only when
// the element has children.
std::string_view own_text(const EventTree& tree, NodeId id, std::string& scratch) {
    const std::string_view all = tree.value(id);
    if (tree.node(id).first_child == EventTree::kNone) {
        return all;
    }
    const std::uint32_t base = tree.node(id).text_begin;
    std::string& out = scratch;
    out.clear();
    std::uint32_t from = base;
    for (NodeId c = tree.node(id).first_child; c != EventTree::kNone;
         c = tree.node(c).next_sibling) {
        out.append(all.substr(from - base, tree.node(c).text_begin - from));
        from = tree.node(c).text_end;
    }
    out.append(all.substr(from - base));
    return out;
}

// The next data item to fill, reusing the storage of one the content held before.
DataItem& next_item(EventContent& content, std::size_t& used) {
    if (used == content.data.size()) {
        content.data.emplace_back();
    }
    return content.data[used++];
}

bool is_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A number as the readers read one: blanks around, decimal or 0x hexadecimal. `unsure` is set
// when the text holds more than ASCII.
template <typename T>
std::optional<T> number(std::string_view text, bool& unsure) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            unsure = true;
            return std::nullopt;
        }
    }
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string_view attribute_or_empty(const EventTree& tree, NodeId id, std::string_view name) {
    return tree.attribute(id, name).value_or(std::string_view());
}

bool take_system(const EventTree& tree, NodeId system, EventContent& content,
                 std::string& scratch) {
    bool unsure = false;
    const auto own = [&](NodeId f) { return own_text(tree, f, scratch); };
    for (NodeId f = tree.node(system).first_child; f != EventTree::kNone;
         f = tree.node(f).next_sibling) {
        const std::string_view name = tree.name(f);
        const auto attr_number = [&](std::string_view key) -> std::optional<std::uint32_t> {
            const std::string_view text = attribute_or_empty(tree, f, key);
            return text.empty() ? std::nullopt : number<std::uint32_t>(text, unsure);
        };
        if (name == "Execution") {
            content.process_id = attr_number("ProcessID");
            content.thread_id = attr_number("ThreadID");
        } else if (name == "Security") {
            content.user_sid.assign(attribute_or_empty(tree, f, "UserID"));
        } else if (name == "Correlation") {
            content.activity_id.assign(attribute_or_empty(tree, f, "ActivityID"));
        } else if (name == "Computer") {
            content.computer.assign(own(f));
        } else if (name == "EventRecordID") {
            content.record_id = number<std::uint64_t>(own(f), unsure);
        } else if (name == "Keywords") {
            if (const auto value = number<std::uint64_t>(own(f), unsure)) {
                content.keywords = value;
            }
        } else if (name == "Task") {
            content.task = number<std::uint32_t>(own(f), unsure);
        } else if (name == "Opcode") {
            content.opcode = number<std::uint32_t>(own(f), unsure);
        } else if (name == "Version") {
            content.version = number<std::uint32_t>(own(f), unsure);
        } else if (name == "EventID") {
            if (!attribute_or_empty(tree, f, "Qualifiers").empty()) {
                content.qualifiers = attr_number("Qualifiers");
            }
        }
    }
    return !unsure;
}

// The items of the attributes of `id` but `skip` (a Data item's Name), in document order:
// `owner` + "/@" + name while the budget lets, else "@" + name ("@" + name always for an empty
// owner), as sources::content_from_event_xml names them.
void take_attributes(const EventTree& tree, NodeId id, std::string_view owner,
                     std::string_view skip, EventContent& content, std::size_t& used,
                     DataItemBudget& budget) {
    for (std::size_t k = 0; k < tree.attribute_count(id); ++k) {
        const EventTree::Attribute a = tree.attribute_at(id, k);
        if (!skip.empty() && a.name == skip) {
            continue;
        }
        const std::size_t own = 1 + a.name.size();
        const std::size_t full = owner.empty() ? own : owner.size() + 1 + own;
        const bool keeps = budget.keeps_full_name(full, own, a.value.size());
        DataItem& item = next_item(content, used);
        item.name.clear();
        if (keeps && !owner.empty()) {
            item.name.append(owner);
            item.name += '/';
        }
        item.name += '@';
        item.name.append(a.name);
        item.value.assign(a.value);
    }
}

void take_event_data(const EventTree& tree, NodeId data, EventContent& content,
                     std::size_t& position, std::size_t& used, std::string& scratch,
                     DataItemBudget& budget) {
    take_attributes(tree, data, {}, {}, content, used, budget);
    for (NodeId d = tree.node(data).first_child; d != EventTree::kNone;
         d = tree.node(d).next_sibling) {
        const std::string_view name = tree.name(d);
        if (name == "Data") {
            ++position;
            DataItem& item = next_item(content, used);
            item.name.assign(attribute_or_empty(tree, d, "Name"));
            if (item.name.empty()) {
                item.name = std::to_string(position);
            }
            item.value.assign(own_text(tree, d, scratch));
            budget.keeps_full_name(item.name.size(), item.name.size(), item.value.size());
            if (tree.attribute_count(d) > 0) {
                // Copied: the items' storage may move as attributes are added.
                const std::string owner = item.name;
                take_attributes(tree, d, owner, "Name", content, used, budget);
            }
        } else if (name == "Binary") {
            DataItem& item = next_item(content, used);
            item.name.assign("Binary");
            item.value.assign(own_text(tree, d, scratch));
            budget.keeps_full_name(item.name.size(), item.name.size(), item.value.size());
            take_attributes(tree, d, "Binary", {}, content, used, budget);
        }
    }
}

// The items of `id` (a payload element, or an element below one) and of everything below it,
// in document order: a leaf's own item, named by its path below the payload element as far as
// the budget lets it; then its attributes; then its children's. `path` is the path of `id`
// (empty for the payload element, which is no item itself), and is that again on return.
void take_element(const EventTree& tree, NodeId id, std::string& path, EventContent& content,
                  std::size_t& used, DataItemBudget& budget, bool payload) {
    const bool leaf = tree.node(id).first_child == EventTree::kNone;
    if (leaf && !payload) {
        const std::string_view name = tree.name(id);
        DataItem& item = next_item(content, used);
        const std::string_view value = tree.value(id);
        if (budget.keeps_full_name(path.size(), name.size(), value.size())) {
            item.name.assign(path);
        } else {
            item.name.assign(name);
        }
        item.value.assign(value);
    }
    take_attributes(tree, id, path, {}, content, used, budget);
    for (NodeId c = tree.node(id).first_child; c != EventTree::kNone;
         c = tree.node(c).next_sibling) {
        const std::size_t mark = path.size();
        if (!path.empty()) {
            path += '/';
        }
        path += tree.name(c);
        take_element(tree, c, path, content, used, budget, false);
        path.resize(mark);
    }
}

}  // namespace

bool content_from_tree(const EventTree& tree, EventContent& content) {
    content.computer.clear();
    content.record_id.reset();
    content.keywords.reset();
    content.task.reset();
    content.opcode.reset();
    content.version.reset();
    content.qualifiers.reset();
    content.process_id.reset();
    content.thread_id.reset();
    content.user_sid.clear();
    content.activity_id.clear();
    std::size_t used = 0;      // of the data items, whose storage is reused
    std::size_t position = 0;  // of EventData/Data items, across every EventData
    std::string scratch;
    std::string path;
    DataItemBudget budget;
    for (NodeId c = tree.node(tree.root()).first_child; c != EventTree::kNone;
         c = tree.node(c).next_sibling) {
        const std::string_view name = tree.name(c);
        if (name == "System") {
            if (!take_system(tree, c, content, scratch)) {
                content.data.resize(used);
                return false;
            }
        } else if (name == "EventData") {
            take_event_data(tree, c, content, position, used, scratch, budget);
        } else if (name == "UserData") {
            for (NodeId payload = tree.node(c).first_child; payload != EventTree::kNone;
                 payload = tree.node(payload).next_sibling) {
                take_element(tree, payload, path, content, used, budget, true);
            }
        }
    }
    content.data.resize(used);
    return true;
}

}  // namespace ravelstone::platform::offline
