#pragma once

// What one event says beyond the seven table fields: its System fields and its data, as the
// readers decode it. Standard C++ only, so that every reader and back end fills the same type and
// every view (columns, filters, pane, exports) reads it. All text is UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravelstone::platform {

// One data item: an EventData/Data element (unnamed ones numbered "1", "2", … as insertion
// strings are), a leaf of UserData named by its path below the payload element, or a classic
// record's insertion string. Binary values are written as hex.
struct DataItem {
    std::string name;
    std::string value;

    bool operator==(const DataItem&) const = default;
};

struct EventContent {
    std::string computer;
    std::optional<std::uint64_t> record_id;
    std::optional<std::uint64_t> keywords;
    std::optional<std::uint32_t> task;
    std::optional<std::uint32_t> opcode;
    std::optional<std::uint32_t> version;
    std::optional<std::uint32_t> qualifiers;
    std::optional<std::uint32_t> process_id;
    std::optional<std::uint32_t> thread_id;
    std::string user_sid;     // System/Security/@UserID
    std::string activity_id;  // System/Correlation/@ActivityID, as written
    std::vector<DataItem> data;
    // Where the event came from, when the reader knows a file (collected logs).
    std::string file;
    // The event's XML as the reader rendered it; empty when the reader gives none (classic
    // records).
    std::string xml;
    // A result row holds its event's XML compressed instead, and `xml` and `data` empty: both
    // are read back from it when a view asks (see sources/event_content_xml.h), so that a row
    // costs a fraction of its rendering.
    std::string packed_xml;

    bool operator==(const EventContent&) const = default;
};

}  // namespace ravelstone::platform
