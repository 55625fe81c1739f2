#pragma once

// What one event says beyond the seven table fields: its System fields and its data, as the
// readers decode it. Standard C++ only, so that every reader and back end fills the same type and
// every view (columns, filters, pane, exports) reads it. All text is UTF-8.

#include <cstddef>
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

// What the data items of one event may hold, names and values together: an event made to name
// thousands of UserData leaves by long paths would otherwise make names of many times its size.
// Items are offered in document order. Each keeps its full name (a leaf's path) while the items
// so far, it included, hold at most kBase bytes plus kPerByte times their own text (values and
// own names: a leaf's own element name, an EventData item's name); from the first that would
// pass it on, every item is named by its own name alone. What the items hold then stays within
// kBase plus kPerByte times their own text, which the event's XML holds. Real events stay far
// below kBase.
class DataItemBudget final {
public:
    static constexpr std::uint64_t kBase = std::uint64_t{64} << 10;
    static constexpr std::uint64_t kPerByte = 8;

    // Whether an item of `value` bytes whose full name has `full` bytes and own name `own`
    // keeps its full name; the item is counted either way.
    bool keeps_full_name(std::size_t full, std::size_t own, std::size_t value) {
        earned_ += std::uint64_t{own} + value;
        const std::uint64_t allowance = kBase + kPerByte * earned_;  // never below spent_
        cut_ = cut_ || std::uint64_t{full} + value > allowance - spent_;
        spent_ += (cut_ ? own : full) + std::uint64_t{value};
        return !cut_;
    }

private:
    std::uint64_t earned_ = 0;
    std::uint64_t spent_ = 0;
    bool cut_ = false;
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
    // The other files of collected logs that hold this very event, which is read once.
    std::vector<std::string> copies;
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
