#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/offline/event_identity.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/log_file.h"

namespace ravelstone::platform::offline {

// The events of several files of one channel as one log, newest first: repeatedly the file
// whose next event has the latest System/TimeCreated/@SystemTime gives its event, ties going
// to the file listed first. Each file keeps its own order. An event without a readable time
// does not hold its file back: it is taken as soon as it is its file's next event. A file whose
// read fails (it changed under the walk, say) ends there, its read skipped: the others go on.
// Whoever made its cursor says why (see LabelledCursor in offline_store.cpp).
//
// Every file's event is given, copies included, unless keep_copies(false): then an event that
// several files hold (the same identity, see EventIdentity) is given once. Copies hold the same
// time, so the files holding one stand side by side at it: the first listed gives it, naming the
// others (copy_labels), and next() passes it in all of them. A copy met out of step (a file whose
// times run out of order where another's copy begins) is told by the identities given lately
// (RecentIdentities) and reads as Copy, without its file named on the event given before.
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
    void keep_copies(bool keep) override { one_copy_ = !keep; }
    std::vector<std::shared_ptr<const std::string>> copy_labels() const override;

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
    // Reads `head`'s event once and keeps it for its own read; false when it gives none.
    bool read_ahead(Head& head);
    ReadStatus read_head(Head& head, std::string& xml, std::string& error);
    // Whether the current event, of `xml`, is given here rather than as a copy given before;
    // finds the files standing at the same event.
    bool first_copy(std::string_view xml);
    void pass(Head& head);
    void forget_copies();

    std::vector<Head> heads_;
    std::size_t current_ = kNoFile;
    EventTree tree_;
    bool one_copy_ = false;
    // The current event's identity was looked at: `copy_` tells whether it was given before,
    // `copies_` the other files standing at it.
    bool checked_ = false;
    bool copy_ = false;
    std::vector<std::size_t> copies_;
    RecentIdentities given_;
};

}  // namespace ravelstone::platform::offline
