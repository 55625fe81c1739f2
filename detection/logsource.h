#pragma once

// Which Windows events a rule's logsource names: channels, providers, Event IDs, the field
// names the events carry instead of the taxonomy's, and further field values (the standard
// Windows taxonomy of Sigma, as its regression tests map it).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravelstone::detection {

// One way a logsource is met: an event of one of `channels` (any when empty) from one of
// `providers` (any when empty) with one of `event_ids` (any when empty) whose data hold each of
// `conditions` (field, value; exact, in any case). Names compare in any case.
struct LogsourceAlternative {
    std::vector<std::string_view> channels;
    std::vector<std::string_view> providers;
    std::vector<std::uint32_t> event_ids;
    // Taxonomy name → the name the event carries (Image → NewProcessName on Security 4688).
    std::vector<std::pair<std::string_view, std::string_view>> renames;
    std::vector<std::pair<std::string_view, std::string_view>> conditions;
};

struct LogsourceEntry {
    std::string_view name;  // the category or service
    std::vector<LogsourceAlternative> alternatives;
};

// The table itself: categories, and services (one alternative each, channels only).
const std::vector<LogsourceEntry>& windows_categories();
const std::vector<LogsourceEntry>& windows_services();

struct LogsourceMatch {
    std::vector<LogsourceAlternative> alternatives;
    std::string error;  // why the logsource names no Windows events; empty when it does
};

// The alternatives of a rule's logsource (each value empty when absent). A product other than
// windows, or a category or service the table does not hold, gives an error; a category and
// a service together keep the category's alternatives on the service's channels.
LogsourceMatch windows_logsource(std::string_view product, std::string_view category,
                                 std::string_view service);

}  // namespace ravelstone::detection
