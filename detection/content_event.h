#pragma once

// The rule engine's view of an event as the readers decode it today: the row's Event ID,
// channel, provider and level beside its platform::EventContent (unpacked: `data` filled).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "detection/detection_event.h"
#include "platform/event_content.h"

namespace ravelstone::detection {

struct RowFields {
    std::uint32_t event_id = 0;
    // The event's own System/Channel: a collected file's log name may differ from it (forwarded
    // events, files named otherwise), and logsources name the channel the event was written to.
    std::string_view channel;
    std::string_view provider;
    std::int64_t level = 0;
};

class ContentEvent final : public DetectionEvent {
public:
    // Both must outlive this view.
    ContentEvent(const platform::EventContent& content, const RowFields& row);

    std::optional<std::string_view> system(SystemField field) const override;
    std::size_t data_count() const override { return content_.data.size(); }
    std::string_view data_name(std::size_t index) const override;
    std::string_view data_value(std::size_t index) const override {
        return content_.data[index].value;
    }

private:
    const platform::EventContent& content_;
    RowFields row_;
    // Numbers written out once, so that lookups hand out views.
    std::array<std::string, kSystemFieldCount> numbers_;
    std::array<bool, kSystemFieldCount> present_{};
};

}  // namespace ravelstone::detection
