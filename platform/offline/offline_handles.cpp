#include "platform/offline/offline_handles.h"

#include "platform/event_content.h"
#include "platform/offline/classic_record.h"
#include "platform/offline/event_query.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/fast_event_parser.h"
#include "platform/offline/log_file.h"
#include "platform/offline/sieve_fields.h"
#include "platform/offline/tree_content.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace ravelstone::platform::offline {

OfflineClassicLog::OfflineClassicLog(std::unique_ptr<LogCursor> events)
    : events_(std::move(events)) {}

OfflineClassicLog::~OfflineClassicLog() = default;

namespace {

// Records a record that the sieve passed over, of time `seconds` (nothing when unknown).
void pass_over(ReadBatch& batch, std::optional<std::int64_t> seconds) {
    const std::int64_t time = seconds.value_or(std::numeric_limits<std::int64_t>::max());
    batch.passed_over_latest =
        batch.passed_over == 0 ? time : std::max(batch.passed_over_latest, time);
    ++batch.passed_over;
}

// What a thread keeps for the events its filter looks at is reused from event to event, but
// given back after an event that grew it past a sound event's size.
constexpr std::size_t kKeptContent = std::size_t{64} << 10;

void release_if_large(ClassicRecord& record) {
    std::size_t bytes = record.source.capacity() + record.computer.capacity() +
                        record.xml.capacity() + record.strings.capacity() * sizeof(std::string);
    for (const std::string& s : record.strings) {
        bytes += s.capacity();
    }
    if (bytes > kKeptContent) {
        record = ClassicRecord();
    }
}

void release_if_large(EventContent& content) {
    std::size_t bytes = content.computer.capacity() + content.user_sid.capacity() +
                        content.activity_id.capacity() + content.file.capacity() +
                        content.xml.capacity() + content.packed_xml.capacity() +
                        content.data.capacity() * sizeof(DataItem);
    for (const DataItem& item : content.data) {
        bytes += item.name.capacity() + item.value.capacity();
    }
    if (bytes > kKeptContent) {
        content = EventContent();
    }
}

// The classic record of an event's XML, read into `tree`; nothing when the event is unreadable.
std::optional<ClassicRecord> classic_record(std::string_view xml, EventTree& tree) {
    std::string error;
    if (!parse_event_xml(xml, tree, error)) {
        return std::nullopt;
    }
    return to_classic_record(tree);
}

// Whether the sieve may keep `record`, read from `tree`; a sieve of data terms tests the
// event's content, read from the tree where its names allow, else from the XML (copied into
// the record for that). Nothing when that XML is not at hand (`xml` null): the XML decides.
std::optional<bool> sieve_keeps_record(const EventSieve& sieve, ClassicRecord& record,
                                       const EventTree& tree, const std::string_view* xml) {
    if (!sieve.wants_content()) {
        return sieve.may_keep(record);
    }
    // One per thread, its storage reused from event to event.
    thread_local EventContent content;
    if (tree.names_plain() && content_from_tree(tree, content)) {
        const bool keep = sieve.may_keep(record, content);
        release_if_large(content);
        return keep;
    }
    if (!xml) {
        return std::nullopt;
    }
    record.xml.assign(*xml);
    const bool keep = sieve.may_keep(record);
    record.xml.clear();
    return keep;
}

// The reader's sieve on a cursor that reads ahead on other threads: the sieve keeps no state,
// so several threads may test with it at once.
class ClassicSieveFilter final : public EventFilter {
public:
    explicit ClassicSieveFilter(std::shared_ptr<const EventSieve> sieve)
        : sieve_(std::move(sieve)) {}
    bool may_keep(std::string_view xml, EventTree& scratch) const override {
        // A record's fields but its strings come from the first System element: where the
        // sieve reads no strings, the event's head tells it all.
        std::size_t end = 0;
        std::optional<ClassicRecord> record;
        if (!sieve_->reads_strings() &&
            parse_event_head_fast(xml, scratch, end) == FastParse::Parsed) {
            record = to_classic_record(scratch);
            return !record || sieve_->may_keep(*record);
        }
        record = classic_record(xml, scratch);
        return !record || *sieve_keeps_record(*sieve_, *record, scratch, &xml);
    }
    std::optional<bool> may_keep_tree(const EventTree& tree) const override {
        // One per thread, its storage reused from event to event.
        thread_local ClassicRecord record;
        std::optional<bool> keep = true;
        if (to_classic_record(tree, record)) {
            keep = sieve_keeps_record(*sieve_, record, tree, nullptr);
        }
        release_if_large(record);
        return keep;
    }
    bool decides_on_trees() const override { return true; }
    // A record's fields but its strings come from the first System element.
    bool head_decides() const override { return !sieve_->reads_strings(); }
    // ... and its first string from the first Data item of the first EventData.
    bool first_item_decides() const override { return sieve_->reads_first_string_only(); }
    std::vector<std::string> needles() const override { return sieve_->data_needles(); }

private:
    std::shared_ptr<const EventSieve> sieve_;
};

}  // namespace

ReadBatch OfflineClassicLog::read_next() {
    ReadBatch batch;
    std::string error;
    while (events_->valid() && batch.records.size() + batch.passed_over < kBatchRecords) {
        const Ticks hint = events_->time_hint();
        const ReadStatus status = events_->read(xml_, error);
        auto file = status == ReadStatus::Ok ? events_->file_label() : nullptr;
        if (status == ReadStatus::Fail) {
            if (!batch.records.empty() || batch.passed_over > 0) {
                break;  // deliver what was read; the next call meets the failure again
            }
            batch.outcome = ReadOutcome::Failed;
            batch.error = std::move(error);
            return batch;
        }
        events_->next();
        if (status == ReadStatus::Passed) {
            pass_over(batch, hint == LogCursor::kTimeUnknown || hint == LogCursor::kTimeMissing
                                 ? std::nullopt
                                 : std::optional(ticks_to_seconds(hint)));
            continue;
        }
        // A damaged or unreadable event is skipped, as a damaged record would be.
        if (status != ReadStatus::Ok) {
            continue;
        }
        if (auto record = classic_record(xml_, tree_)) {
            record->file = std::move(file);
            const std::string_view xml = xml_;
            if (sieve_ && !*sieve_keeps_record(*sieve_, *record, tree_, &xml)) {
                pass_over(batch, record->time_generated);
            } else {
                // The record's content is read from it only if the reader keeps it.
                record->xml = std::move(xml_);
                xml_.clear();  // moved from: empty again in any case
                batch.records.push_back(std::move(*record));
            }
        }
    }
    batch.outcome = batch.records.empty() && batch.passed_over == 0 ? ReadOutcome::EndOfLog
                                                                    : ReadOutcome::Records;
    return batch;
}

RecordContent OfflineClassicLog::record_content(ClassicRecord& record) {
    RecordContent taken;
    std::string error;
    if (!record.xml.empty() && parse_event_xml(record.xml, tree_, error) && tree_.names_plain()) {
        EventContent content;
        if (content_from_tree(tree_, content)) {
            taken.content = std::move(content);
        }
    }
    taken.xml = std::move(record.xml);
    record.xml.clear();
    return taken;
}

void OfflineClassicLog::set_sieve(std::shared_ptr<const EventSieve> sieve) {
    sieve_ = std::move(sieve);
    events_->set_filter(sieve_ ? std::make_shared<ClassicSieveFilter>(sieve_) : nullptr);
}

namespace {

// Whether `text` may hold an element whose local name is `a` or `b` (or a longer one beginning
// so). A prefix is looked past: the query and the readers find elements by local name.
bool names_an_element(std::string_view text, std::string_view a, std::string_view b) {
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        // The local name follows the last colon of the qualified name. The walk stops at the
        // next '<' at the latest, so the text is walked once in all.
        std::size_t begin = at + 1;
        for (std::size_t i = begin; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '<' || c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' ||
                c == '\n') {
                break;
            }
            if (c == ':') {
                begin = i + 1;
            }
        }
        const std::string_view name = text.substr(begin);
        if (name.substr(0, a.size()) == a || name.substr(0, b.size()) == b) {
            return true;
        }
    }
    return false;
}

// Whether the sieve (if any) may keep the event parsed into `tree`. A tree of the event's head
// alone may miss its Message: then none is given.
bool sieve_keeps(const EventSieve* sieve, std::string_view xml, const EventTree& tree,
                 bool message_known = true) {
    if (!sieve) {
        return true;
    }
    if (!sieve->wants_content()) {
        SieveFields fields = sieve_fields(xml, tree);
        if (!message_known) {
            fields.message.reset();
        }
        return sieve->may_keep(fields);
    }
    EventContent content;
    return sieve->may_keep(sieve_fields(xml, tree, &content));
}

// The query and the reader's sieve, for cursors that read ahead on other threads: both are
// const and keep no state, so several threads may match with them at once.
class QueryFilter final : public EventFilter {
public:
    QueryFilter(std::shared_ptr<const EventQuery> query, std::shared_ptr<const EventSieve> sieve)
        : query_(std::move(query)), sieve_(std::move(sieve)) {}
    bool may_keep(std::string_view xml, EventTree& scratch) const override {
        // Where neither the query nor the sieve reads beyond System, the event's head decides,
        // unless the rest holds another System, or a RenderingInfo whose Message the sieve reads.
        std::size_t end = 0;
        const bool message = sieve_ && sieve_->reads_message();
        if (query_->reads_only_system() && (!sieve_ || !sieve_->wants_content()) &&
            parse_event_head_fast(xml, scratch, end) == FastParse::Parsed &&
            !names_an_element(xml.substr(end), "System", message ? "RenderingInfo" : "System")) {
            return query_->matches(scratch) && sieve_keeps(sieve_.get(), xml, scratch, message);
        }
        std::string error;
        return parse_event_xml(xml, scratch, error) && query_->matches(scratch) &&
               sieve_keeps(sieve_.get(), xml, scratch);
    }
    std::optional<bool> may_keep_tree(const EventTree& tree) const override {
        if (!query_->matches(tree)) {
            return false;
        }
        if (!sieve_) {
            return true;
        }
        if (!sieve_->wants_content()) {
            return sieve_->may_keep(sieve_fields({}, tree));
        }
        // One per thread, its storage reused from event to event.
        thread_local EventContent content;
        const SieveFields fields = sieve_fields({}, tree, &content);
        const std::optional<bool> keep = fields.content
                                             ? std::optional(sieve_->may_keep(fields))
                                             : std::nullopt;  // the sieve would read the XML
        release_if_large(content);
        return keep;
    }
    bool decides_on_trees() const override { return true; }
    bool head_decides() const override {
        return query_->reads_only_system() && (!sieve_ || !sieve_->wants_content());
    }
    std::vector<std::string> needles() const override {
        return sieve_ ? sieve_->data_needles() : std::vector<std::string>();
    }

private:
    std::shared_ptr<const EventQuery> query_;
    std::shared_ptr<const EventSieve> sieve_;
};

}  // namespace

OfflineChannelQuery::OfflineChannelQuery(std::unique_ptr<LogCursor> events,
                                         std::unique_ptr<EventQuery> query)
    : query_(std::move(query)), events_(std::move(events)) {
    events_->set_filter(std::make_shared<QueryFilter>(query_, nullptr));
}

OfflineChannelQuery::~OfflineChannelQuery() = default;

void OfflineChannelQuery::set_sieve(std::shared_ptr<const EventSieve> sieve) {
    sieve_ = std::move(sieve);
    events_->set_filter(std::make_shared<QueryFilter>(query_, sieve_));
}

bool OfflineChannelQuery::may_match() {
    const auto& bounds = query_->time_bounds();
    if (!bounds.any) {
        return true;
    }
    const Ticks time = events_->time_hint();
    if (time == LogCursor::kTimeUnknown) {
        return true;
    }
    return time != LogCursor::kTimeMissing && time >= bounds.earliest && time <= bounds.latest;
}

NextBatch OfflineChannelQuery::next(std::size_t max_events) {
    NextBatch batch;
    if (max_events == 0) {
        batch.outcome = NextOutcome::Failed;
        batch.error = "no room for any event was asked for";
        return batch;
    }
    // A sieve that passes over every event would otherwise keep one fetch going to the end of
    // the log: a cancelled search stops at the next event.
    while (events_->valid() && batch.events.size() < max_events && !cancelled()) {
        if (!may_match()) {
            events_->next();
            continue;
        }
        std::string error;
        const ReadStatus status = events_->read(xml_, error);
        if (status == ReadStatus::Fail) {
            if (!batch.events.empty()) {
                break;
            }
            batch.outcome = NextOutcome::Failed;
            batch.error = std::move(error);
            return batch;
        }
        auto file = status == ReadStatus::Ok ? events_->file_label() : nullptr;
        events_->next();
        if (status == ReadStatus::Ok && parse_event_xml(xml_, tree_, error) &&
            query_->matches(tree_) && sieve_keeps(sieve_.get(), xml_, tree_)) {
            if (count_ && !sieve_keeps(count_.get(), xml_, tree_)) {
                ++left_out_;
                continue;
            }
            batch.events.push_back(
                std::make_unique<OfflineChannelEvent>(std::move(xml_), std::move(file)));
            xml_.clear();  // moved from: empty again in any case
        }
    }
    batch.outcome = batch.events.empty() ? NextOutcome::End : NextOutcome::Events;
    return batch;
}

EnumStep OfflineChannelEnum::next() {
    if (next_ >= paths_.size()) {
        return {EnumOutcome::End, {}, {}};
    }
    return {EnumOutcome::Path, paths_[next_++], {}};
}

}  // namespace ravelstone::platform::offline
