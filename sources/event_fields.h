#pragma once

// The fields an event carries beside its seven table fields, named in one place: the key the
// command line, JSON lines and the data filter use, the label of the table's column and of the
// event pane, and the text of a value. Everything that shows or tests such a field walks this
// table.

#include <QLatin1String>
#include <QString>

#include <optional>
#include <span>

#include "platform/event_content.h"

namespace ravelstone::sources {

enum class EventField {
    Computer,
    RecordID,
    Keywords,
    Task,
    Opcode,
    Version,
    Qualifiers,
    ProcessID,
    ThreadID,
    UserSID,
    ActivityID,
    EventData,
    File,
    Copies,  // the other files of collected logs that hold the same event
};

struct EventFieldInfo {
    EventField field;
    QLatin1String key;    // "RecordID": command line, JSON lines, data filter
    QLatin1String label;  // "Record ID": column header, event pane
    bool numeric;         // sorts and exports as a number
    bool column;          // offered as an optional table column
};

// Every field, in the order of the table's optional columns, then the rest.
std::span<const EventFieldInfo> event_fields();
const EventFieldInfo& field_info(EventField field);

// The field whose key is `key`, compared without regard to ASCII case.
std::optional<EventField> field_by_key(QStringView key);

// The text of a field: numbers in decimal, Keywords in hex with the names Windows shows for the
// audit and classic bits ("0x8020000000000000 Audit Success"), EventData as event_data_line,
// Copies as the files joined by "; ". Empty when the event does not carry the field.
QString field_text(const platform::EventContent& content, EventField field);

// The value of a numeric field, when the event carries it.
std::optional<std::uint64_t> field_number(const platform::EventContent& content, EventField field);

// The data on one line: "Name: value" pairs joined by " · ".
QString event_data_line(const platform::EventContent& content);

// Keywords as hex with the names of the audit and classic bits.
QString keywords_text(std::uint64_t keywords);

}  // namespace ravelstone::sources
