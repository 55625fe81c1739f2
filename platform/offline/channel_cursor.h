#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/offline/event_tree.h"
#include "platform/offline/log_file.h"

namespace ravelstone::platform::offline {

// The events of one channel of a file whose events name several. Each event goes to the channel
// it names when that is one of the file's; an event naming none of them, or none at all, goes to
// the file's own channel (its first), so that every event of the file is read under one channel.
// The others read as passed over.
class ChannelCursor final : public LogCursor {
public:
    // `channels`: the file's channels, its own first; `wanted`: the one read, an index into them.
    ChannelCursor(std::unique_ptr<LogCursor> events, const std::vector<std::string>& channels,
                  std::size_t wanted);

    bool valid() const override { return events_->valid(); }
    void next() override { events_->next(); }
    Ticks time_hint() override { return events_->time_hint(); }
    ReadStatus read(std::string& xml, std::string& error) override;
    void set_filter(std::shared_ptr<const EventFilter> filter) override {
        events_->set_filter(std::move(filter));
    }
    std::shared_ptr<const std::string> file_label() const override { return events_->file_label(); }

private:
    bool wanted(const std::string& xml);

    std::unique_ptr<LogCursor> events_;
    std::vector<std::string> keys_;  // channel_key of each of the file's channels
    std::size_t wanted_;
    EventTree tree_;
};

}  // namespace ravelstone::platform::offline
