/*
 * Turns a decoded event into the text views the rule engine asks for. The constructor writes
 * numeric System values out as strings held in the object and marks those present, so a later
 * lookup formats nothing. Text values come straight from the event content and the row, so the
 * text behind both must stay alive while the views are used.
 */
#include "detection/content_event.h"

#include <cstdio>

namespace ravelstone::detection {

namespace {

std::string hex_text(std::uint64_t value) {
    char text[24];
    // The longest result is 0x, 16 digits and the ending zero, 19 bytes in all; 255 becomes 0xff.
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

ContentEvent::ContentEvent(const platform::EventContent& content, const RowFields& row)
    : content_(content), row_(row) {
    const auto put = [this](SystemField field, std::string text) {
        numbers_[std::size_t(field)] = std::move(text);
        present_[std::size_t(field)] = true;
    };
    put(SystemField::EventID, std::to_string(row.event_id));
    put(SystemField::Level, std::to_string(row.level));
    // An absent optional leaves its slot unmarked, so system() answers nothing rather than an
    // empty text.
    if (content.keywords) {
        put(SystemField::Keywords, hex_text(*content.keywords));
    }
    if (content.task) {
        put(SystemField::Task, std::to_string(*content.task));
    }
    if (content.opcode) {
        put(SystemField::Opcode, std::to_string(*content.opcode));
    }
    if (content.version) {
        put(SystemField::Version, std::to_string(*content.version));
    }
    if (content.record_id) {
        put(SystemField::EventRecordID, std::to_string(*content.record_id));
    }
    if (content.process_id) {
        put(SystemField::Execution_ProcessID, std::to_string(*content.process_id));
    }
    if (content.thread_id) {
        put(SystemField::Execution_ThreadID, std::to_string(*content.thread_id));
    }
}

std::optional<std::string_view> ContentEvent::system(SystemField field) const {
    switch (field) {
        case SystemField::Channel:
            return row_.channel;
        case SystemField::Provider_Name:
            return row_.provider;
        case SystemField::Computer:
            return std::string_view(content_.computer);
        case SystemField::Security_UserID:
            // An empty SID counts as absent, and so does an empty activity ID; an empty channel,
            // provider or computer is still returned as a present, empty text.
            if (content_.user_sid.empty()) {
                return std::nullopt;
            }
            return std::string_view(content_.user_sid);
        case SystemField::Correlation_ActivityID:
            if (content_.activity_id.empty()) {
                return std::nullopt;
            }
            return std::string_view(content_.activity_id);
        default:
            break;
    }
    const std::size_t at = std::size_t(field);
    // The bound turns away Count and anything past it before either array is indexed.
    if (at >= kSystemFieldCount || !present_[at]) {
        return std::nullopt;
    }
    return std::string_view(numbers_[at]);
}

std::string_view ContentEvent::data_name(std::size_t index) const {
    // A UserData leaf carries its path below the payload element; rules name the leaf.
    const std::string_view name = content_.data[index].name;
    // The last slash decides: EventXML/Param1 gives Param1.
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace ravelstone::detection
