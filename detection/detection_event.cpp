/*
 * Translates between System fields and the names rules use for them, both ways, through one table
 * indexed by the enum's value.
 */
#include "detection/detection_event.h"

#include <array>

namespace ravelstone::detection {

namespace {

// The order must follow SystemField: a swapped pair would still compile, but both lookups would
// then answer with the wrong field.
constexpr std::array<std::string_view, kSystemFieldCount> kNames{
    "EventID",
    "Channel",
    "Provider_Name",
    "Computer",
    "Level",
    "Keywords",
    "Task",
    "Opcode",
    "Version",
    "EventRecordID",
    "Execution_ProcessID",
    "Execution_ThreadID",
    "Security_UserID",
    "Correlation_ActivityID",
};

}  // namespace

std::string_view system_field_name(SystemField field) {
    const std::size_t at = std::size_t(field);
    return at < kNames.size() ? kNames[at] : std::string_view();
}

std::optional<SystemField> system_field_by_name(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) {
            return SystemField(i);
        }
    }
    return std::nullopt;
}

}  // namespace ravelstone::detection
