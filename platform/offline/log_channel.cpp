/*
 * Finds the channel a log belongs to, from an event's XML or from the file's name, and keeps lists
 * of channel names free of duplicates. Comparison goes through a lower-cased key, while the names
 * themselves keep their spelling.
 */
#include "platform/offline/log_channel.h"

#include <algorithm>

#include "platform/offline/event_tree.h"
#include "platform/offline/store_folder.h"

namespace ravelstone::platform::offline {

std::optional<std::string> channel_of_event(std::string_view xml, EventTree& tree) {
    std::string error;
    if (!parse_event_xml(xml, tree, error)) {
        return std::nullopt;
    }
    const auto system = tree.child(tree.root(), "System");
    const auto channel = system == EventTree::kNone ? system : tree.child(system, "Channel");
    if (channel == EventTree::kNone) {
        return std::nullopt;
    }
    // Trimmed as a view and copied on return, since the tree is reused for other events. Text of
    // nothing but blanks counts as no channel.
    std::string_view name = tree.value(channel);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t' || name.front() == '\r' ||
                             name.front() == '\n')) {
        name.remove_prefix(1);
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r' ||
                             name.back() == '\n')) {
        name.remove_suffix(1);
    }
    if (name.empty()) {
        return std::nullopt;
    }
    return std::string(name);
}

std::string channel_of_file_name(const std::string& path) {
    const std::string stem = utf8_of(path_from_utf8(path).stem());
    std::string name;
    for (std::size_t i = 0; i < stem.size(); ++i) {
        // "A%4B.evtx" gives "A/B". At the last character the comparison sees one character only,
        // so a closing "%" is kept as it is.
        if (stem.compare(i, 2, "%4") == 0) {
            name += '/';
            ++i;
        } else {
            name += stem[i];
        }
    }
    return name;
}

std::string channel_key(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        // Only ASCII capitals are changed, so the bytes of multi-byte UTF-8 characters pass
        // through untouched.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return key;
}

void add_channel(std::vector<std::string>& names, std::string name) {
    const std::string key = channel_key(name);
    const bool known = std::any_of(names.begin(), names.end(),
                                   [&key](const std::string& n) { return channel_key(n) == key; });
    // The first spelling wins: adding "SYSTEM" to a list holding "System" changes nothing.
    if (!known) {
        names.push_back(std::move(name));
    }
}

}  // namespace ravelstone::platform::offline
