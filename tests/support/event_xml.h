#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ravelstone::test {

inline constexpr const char* kEventNs = "http://schemas.microsoft.com/win/2004/08/events/event";

// Builds the XML of one exported event, as Windows tools write it (one line). Every part has a
// plain default, so a test sets only what it looks at.
class EventXml final {
public:
    EventXml& provider(std::string name) {
        provider_ = std::move(name);
        return *this;
    }
    EventXml& source_name(std::string name) {
        source_name_ = std::move(name);
        return *this;
    }
    EventXml& id(std::uint32_t id) {
        event_id_ = std::to_string(id);
        return *this;
    }
    EventXml& id_text(std::string text) {
        event_id_ = std::move(text);
        return *this;
    }
    EventXml& qualifiers(std::string text) {
        qualifiers_ = std::move(text);
        return *this;
    }
    EventXml& level(std::optional<int> level) {
        level_ = level;
        return *this;
    }
    EventXml& keywords(std::optional<std::string> text) {
        keywords_ = std::move(text);
        return *this;
    }
    EventXml& time(std::string system_time) {
        time_ = std::move(system_time);
        return *this;
    }
    EventXml& record(std::uint64_t id) {
        record_ = id;
        return *this;
    }
    EventXml& channel(std::string name) {
        channel_ = std::move(name);
        return *this;
    }
    bool has_channel() const { return channel_.has_value(); }
    EventXml& user(std::string sid) {
        user_ = std::move(sid);
        return *this;
    }
    EventXml& data(std::string text, std::string name = {}) {
        data_.emplace_back(std::move(name), std::move(text));
        return *this;
    }
    EventXml& message(std::string text) {
        message_ = std::move(text);
        return *this;
    }
    // Leaves out the xmlns declaration (for events inside a root that declares it).
    EventXml& without_namespace() {
        namespace_ = false;
        return *this;
    }
    EventXml& double_quotes() {
        quote_ = '"';
        return *this;
    }
    // Replaces the whole System element's inner XML.
    EventXml& system_xml(std::string inner) {
        system_override_ = std::move(inner);
        return *this;
    }
    EventXml& without_system() {
        system_override_ = std::string("\x01");
        return *this;
    }
    // Extra XML placed after EventData.
    EventXml& extra(std::string xml) {
        extra_ = std::move(xml);
        return *this;
    }

    std::string xml() const;

private:
    std::string provider_ = "Service Control Manager";
    std::optional<std::string> source_name_;
    std::string event_id_ = "7036";
    std::optional<std::string> qualifiers_;
    std::optional<int> level_ = 4;
    std::optional<std::string> keywords_ = std::string("0x8080000000000000");
    std::string time_ = "2024-03-05T13:07:09.1234567Z";
    std::uint64_t record_ = 1;
    std::optional<std::string> channel_;  // "System" unless set
    std::optional<std::string> user_;
    std::vector<std::pair<std::string, std::string>> data_;
    std::optional<std::string> message_;
    std::optional<std::string> system_override_;
    std::string extra_;
    bool namespace_ = true;
    char quote_ = '\'';
};

// Text escaped for XML character data and attribute values.
std::string xml_escaped(const std::string& text);

// The file name of a channel in a store folder ("/" written "%4", ".xml").
QString log_file_name(const std::string& channel);

// Writes a log file: the events one a line, oldest first; with `root` non-empty, inside that
// root element, which declares the event namespace. Events that name no channel of their own
// name the log's, as exported events do. Returns false when the file cannot be written.
bool write_log(const QString& folder, const std::string& channel,
               const std::vector<EventXml>& events, const std::string& root = {});

// Writes a log file with exactly these bytes.
bool write_raw_log(const QString& folder, const std::string& channel, const std::string& bytes);

}  // namespace ravelstone::test
