#include "platform/offline/merged_cursor.h"

#include <utility>

#include "platform/offline/event_time.h"

namespace ravelstone::platform::offline {
namespace {

// An event read to learn its time is kept for its own read up to this size: a sound event is
// a few KB, and the merge holds one per file.
constexpr std::size_t kKeptXml = std::size_t{64} << 10;

}  // namespace

MergedCursor::MergedCursor(std::vector<std::unique_ptr<LogCursor>> files) {
    heads_.reserve(files.size());
    for (auto& file : files) {
        Head head;
        head.cursor = std::move(file);
        heads_.push_back(std::move(head));
    }
    choose();
}

void MergedCursor::resolve(Head& head) {
    if (head.resolved) {
        return;
    }
    head.resolved = true;
    head.has_read = false;
    head.hint = head.cursor->time_hint();
    head.time = head.hint;
    if (head.time != kTimeUnknown) {
        return;
    }
    // Only the event itself tells its time: read it now and keep it for its own read.
    head.has_read = true;
    head.status = head.cursor->read(head.xml, head.error);
    head.failed = head.status == ReadStatus::Fail;
    head.time = kTimeMissing;
    std::string error;
    if (head.status == ReadStatus::Ok && parse_event_xml(head.xml, tree_, error)) {
        const auto system = tree_.child(tree_.root(), "System");
        const auto created =
            system == EventTree::kNone ? system : tree_.child(system, "TimeCreated");
        const auto text =
            created == EventTree::kNone ? std::nullopt : tree_.attribute(created, "SystemTime");
        if (text) {
            head.time = parse_system_time(*text).value_or(kTimeMissing);
        }
    }
    tree_.release_above(kKeptXml);
    if (head.status == ReadStatus::Ok && head.xml.capacity() > kKeptXml) {
        // Read again when taken, rather than held for every file at once; a file reads its
        // current event again at no further cost to its budget.
        std::string().swap(head.xml);
        head.has_read = false;
    }
}

void MergedCursor::choose() {
    current_ = kNoFile;
    for (std::size_t i = 0; i < heads_.size(); ++i) {
        Head& head = heads_[i];
        if (head.failed || !head.cursor->valid()) {
            continue;
        }
        resolve(head);
        if (head.failed) {
            continue;
        }
        if (head.time == kTimeMissing) {
            current_ = i;
            return;
        }
        if (current_ == kNoFile || head.time > heads_[current_].time) {
            current_ = i;
        }
    }
}

void MergedCursor::next() {
    Head& head = heads_[current_];
    if (!head.failed) {
        head.cursor->next();
    }
    head.resolved = false;
    head.has_read = false;
    choose();
}

// The file's own hint: a time learnt by reading may not be the one a query looks at (an event
// naming several).
Ticks MergedCursor::time_hint() {
    return heads_[current_].hint;
}

void MergedCursor::set_filter(std::shared_ptr<const EventFilter> filter) {
    for (Head& head : heads_) {
        head.cursor->set_filter(filter);
    }
    choose();
}

ReadStatus MergedCursor::read(std::string& xml, std::string& error) {
    Head& head = heads_[current_];
    if (!head.has_read) {
        const ReadStatus status = head.cursor->read(xml, error);
        if (status != ReadStatus::Fail) {
            return status;
        }
        head.failed = true;
        return ReadStatus::Skip;
    }
    xml = head.xml;
    error = head.error;
    return head.status;
}

}  // namespace ravelstone::platform::offline
