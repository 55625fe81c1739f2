#pragma once

// The event as the rule engine reads it, whatever decoded it: its System values by field, its
// data items by name and in order. Views only: an adapter hands out text it already holds, and
// the engine copies nothing per lookup.

#include <cstddef>
#include <optional>
#include <string_view>

namespace ravelstone::detection {

// The System values a rule may name, as Sigma names them (element, or element_attribute).
enum class SystemField : unsigned char {
    EventID,
    Channel,
    Provider_Name,
    Computer,
    Level,
    Keywords,
    Task,
    Opcode,
    Version,
    EventRecordID,
    Execution_ProcessID,
    Execution_ThreadID,
    Security_UserID,
    Correlation_ActivityID,
    Count,
};

inline constexpr std::size_t kSystemFieldCount = std::size_t(SystemField::Count);

// The Sigma name of a System field ("Provider_Name").
std::string_view system_field_name(SystemField field);
// The System field a rule's field name names, if any; names compare exactly.
std::optional<SystemField> system_field_by_name(std::string_view name);

class DetectionEvent {
public:
    virtual ~DetectionEvent() = default;

    // The System value as text (numbers in decimal, Keywords as 0x-hex), or nothing when the
    // event has none. The view lives as long as the event.
    virtual std::optional<std::string_view> system(SystemField field) const = 0;

    // The number of data items (EventData items, UserData leaves, attributes of the data's
    // elements, insertion strings) and each one's name and text, in document order. A UserData
    // leaf is named by its own element name, an attribute by "@" and its name.
    virtual std::size_t data_count() const = 0;
    virtual std::string_view data_name(std::size_t index) const = 0;
    virtual std::string_view data_value(std::size_t index) const = 0;
};

}  // namespace ravelstone::detection
