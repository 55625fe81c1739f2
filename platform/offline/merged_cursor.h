#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/offline/event_tree.h"
#include "platform/offline/log_file.h"

namespace ravelstone::platform::offline {

// The events of several files of one channel as one log, newest first: repeatedly the file
// whose next event has the latest System/TimeCreated/@SystemTime gives its event, ties going
// to the file listed first. Each file keeps its own order. An event without a readable time
// does not hold its file back: it is taken as soon as it is its file's next event. A file whose
// read fails (it changed under the walk, say) ends there, its read skipped: the others go on.
// Whoever made its cursor says why (see LabelledCursor in offline_store.cpp).
class MergedCursor final : public LogCursor {
public:
    // `files` in the order that breaks ties (by path).
    explicit MergedCursor(std::vector<std::unique_ptr<LogCursor>> files);

    bool valid() const override { return current_ != kNoFile; }
    void next() override;
    Ticks time_hint() override;
    ReadStatus read(std::string& xml, std::string& error) override;
    void set_filter(std::shared_ptr<const EventFilter> filter) override;
    std::shared_ptr<const std::string> file_label() const override {
        return heads_[current_].cursor->file_label();
    }

private:
    static constexpr std::size_t kNoFile = static_cast<std::size_t>(-1);

    struct Head {
        std::unique_ptr<LogCursor> cursor;
        Ticks hint = kTimeUnknown;  // what the file tells without reading the event
        Ticks time = kTimeUnknown;  // the time that orders it, resolved once per event
        bool resolved = false;
        // The event as read to learn its time, kept for its own read.
        ReadStatus status = ReadStatus::Ok;
        std::string xml;
        std::string error;
        bool has_read = false;
        bool failed = false;  // its read failed: it gives no more events
    };

    void resolve(Head& head);
    void choose();

    std::vector<Head> heads_;
    std::size_t current_ = kNoFile;
    EventTree tree_;
};

}  // namespace ravelstone::platform::offline
