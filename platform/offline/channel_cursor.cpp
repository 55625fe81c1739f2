/*
 * Narrows a cursor over a whole file's events to a single channel by working out, event by event,
 * which channel owns it. The wrapped cursor reads first, and an event owned by another channel
 * comes back as Passed.
 */
#include "platform/offline/channel_cursor.h"

#include <algorithm>

#include "platform/offline/log_channel.h"

namespace ravelstone::platform::offline {

ChannelCursor::ChannelCursor(std::unique_ptr<LogCursor> events,
                             const std::vector<std::string>& channels, std::size_t wanted)
    : events_(std::move(events)), wanted_(wanted) {
    for (const std::string& channel : channels) {
        keys_.push_back(channel_key(channel));
    }
}

bool ChannelCursor::wanted(const std::string& xml) {
    const std::optional<std::string> named = channel_of_event(xml, tree_);
    const auto at =
        named ? std::find(keys_.begin(), keys_.end(), channel_key(*named)) : keys_.end();
    // With keys for channels A and B, an event naming B gets 1, while one naming C or nothing gets
    // 0.
    const std::size_t owner = at == keys_.end() ? 0 : static_cast<std::size_t>(at - keys_.begin());
    return owner == wanted_;
}

ReadStatus ChannelCursor::read(std::string& xml, std::string& error) {
    const ReadStatus status = events_->read(xml, error);
    if (status == ReadStatus::Ok && !wanted(xml)) {
        return ReadStatus::Passed;
    }
    return status;
}

}  // namespace ravelstone::platform::offline
