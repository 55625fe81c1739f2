// Small hand-made events and rules for the detection tests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "detection/detection_event.h"
#include "detection/rule_loader.h"
#include "detection/rule_set.h"

namespace ravelstone::test::detection {

namespace det = ravelstone::detection;

// An event held as plain strings.
class MapEvent final : public det::DetectionEvent {
public:
    MapEvent& system(det::SystemField field, std::string value) {
        system_[field] = std::move(value);
        return *this;
    }
    MapEvent& data(std::string name, std::string value) {
        data_.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    std::optional<std::string_view> system(det::SystemField field) const override {
        const auto found = system_.find(field);
        if (found == system_.end()) {
            return std::nullopt;
        }
        return std::string_view(found->second);
    }
    std::size_t data_count() const override { return data_.size(); }
    std::string_view data_name(std::size_t index) const override { return data_[index].first; }
    std::string_view data_value(std::size_t index) const override { return data_[index].second; }

private:
    std::map<det::SystemField, std::string> system_;
    std::vector<std::pair<std::string, std::string>> data_;
};

// An event of `channel` with Event ID `id`.
inline MapEvent event_on(const std::string& channel, int id) {
    MapEvent event;
    event.system(det::SystemField::Channel, channel)
        .system(det::SystemField::EventID, std::to_string(id))
        .system(det::SystemField::Provider_Name, "Test-Provider")
        .system(det::SystemField::Level, "4");
    return event;
}

// A whole rule around `detection` (its lines, indented by four) for `logsource` (a flow map).
inline std::string rule_text(const std::string& detection,
                             const std::string& logsource = "{product: windows, service: security}",
                             const std::string& title = "Test rule") {
    std::string text = "title: " + title + "\nid: 00000000-0000-4000-8000-000000000001\n" +
                       "level: high\nlogsource: " + logsource + "\ndetection:\n";
    std::size_t at = 0;
    while (at < detection.size()) {
        std::size_t end = detection.find('\n', at);
        if (end == std::string::npos) {
            end = detection.size();
        }
        text += "    " + detection.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return text;
}

inline det::LoadResult load_text(const std::string& text, const det::LoadLimits& limits = {}) {
    det::LoadResult result;
    det::load_rule_text(text, "test.yml", result, limits);
    return result;
}

// Whether the one rule of `text` loads and matches `event`, with and without needles alike;
// -1 when it does not load, -2 when the two ways disagree.
inline int fires(const std::string& text, const det::DetectionEvent& event) {
    det::LoadResult loaded = load_text(text);
    if (loaded.rules.size() != 1 || !loaded.refused.empty()) {
        return -1;
    }
    const det::RuleSet set(std::move(loaded.rules));
    det::MatchScratch scratch = set.make_scratch();
    std::vector<std::uint32_t> with;
    std::vector<std::uint32_t> without;
    set.match(event, scratch, with, true);
    set.match(event, scratch, without, false);
    if (with != without) {
        return -2;
    }
    return with.empty() ? 0 : 1;
}

}  // namespace ravelstone::test::detection
