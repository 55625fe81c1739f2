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

void MergedCursor::pass(Head& head) {
    if (!head.failed) {
        head.cursor->next();
    }
    head.resolved = false;
    head.has_read = false;
}

void MergedCursor::forget_copies() {
    checked_ = false;
    copy_ = false;
    copies_.clear();
}

void MergedCursor::next() {
    for (const std::size_t copy : copies_) {
        pass(heads_[copy]);
    }
    pass(heads_[current_]);
    forget_copies();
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
    forget_copies();
    choose();
}

ReadStatus MergedCursor::read_head(Head& head, std::string& xml, std::string& error) {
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

bool MergedCursor::read_ahead(Head& head) {
    if (!head.has_read) {
        head.has_read = true;
        head.status = head.cursor->read(head.xml, head.error);
        head.failed = head.status == ReadStatus::Fail;
    }
    return head.status == ReadStatus::Ok;
}

bool MergedCursor::first_copy(std::string_view xml) {
    std::optional<EventIdentity> identity = identity_of(xml, tree_);
    tree_.release_above(kKeptXml);
    if (!identity) {
        return true;
    }
    if (given_.contains(*identity)) {
        return false;
    }
    // Copies share the time: only files whose next event has it can stand at this one. Ties go
    // to the file listed first, so those are all listed after the current one.
    const Ticks time = heads_[current_].time;
    if (time != kTimeMissing && time != kTimeUnknown) {
        for (std::size_t i = current_ + 1; i < heads_.size(); ++i) {
            Head& other = heads_[i];
            if (other.failed || !other.resolved || other.time != time || !other.cursor->valid() ||
                !read_ahead(other)) {
                continue;
            }
            if (identity_of(other.xml, tree_) == identity) {
                copies_.push_back(i);
            }
            tree_.release_above(kKeptXml);
            if (other.xml.capacity() > kKeptXml) {
                std::string().swap(other.xml);  // read again when taken, as resolve() does
                other.has_read = false;
            }
        }
    }
    given_.add(std::move(*identity));
    return true;
}

ReadStatus MergedCursor::read(std::string& xml, std::string& error) {
    const ReadStatus status = read_head(heads_[current_], xml, error);
    if (!one_copy_ || status != ReadStatus::Ok) {
        return status;
    }
    if (!checked_) {
        checked_ = true;
        copy_ = !first_copy(xml);
    }
    return copy_ ? ReadStatus::Copy : status;
}

std::vector<std::shared_ptr<const std::string>> MergedCursor::copy_labels() const {
    std::vector<std::shared_ptr<const std::string>> labels;
    if (copy_) {
        return labels;
    }
    for (const std::size_t copy : copies_) {
        if (auto label = heads_[copy].cursor->file_label()) {
            labels.push_back(std::move(label));
        }
    }
    return labels;
}

}  // namespace ravelstone::platform::offline
