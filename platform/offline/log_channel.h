#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravelstone::platform::offline {

class EventTree;

// The System/Channel text of an event's XML, or nothing when the event does not parse or names
// no channel. `tree` is scratch space.
std::optional<std::string> channel_of_event(std::string_view xml, EventTree& tree);

// The channel a log file stands for by its name alone, as in a Windows logs folder: the file
// name without its extension, "%4" read as "/".
std::string channel_of_file_name(const std::string& path);

// Channel names compare without regard to ASCII case, as the event log compares them.
std::string channel_key(std::string_view name);

// Appends `name` to `names` unless one of them names the same channel.
void add_channel(std::vector<std::string>& names, std::string name);

}  // namespace ravelstone::platform::offline
