#include "platform/offline/offline_handles.h"

#include "platform/offline/classic_record.h"
#include "platform/offline/event_query.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/log_file.h"

namespace ravelstone::platform::offline {

OfflineClassicLog::OfflineClassicLog(std::unique_ptr<LogCursor> events)
    : events_(std::move(events)) {}

OfflineClassicLog::~OfflineClassicLog() = default;

ReadBatch OfflineClassicLog::read_next() {
    ReadBatch batch;
    std::string error;
    while (events_->valid() && batch.records.size() < kBatchRecords) {
        const ReadStatus status = events_->read(xml_, error);
        if (status == ReadStatus::Fail) {
            if (!batch.records.empty()) {
                break;  // deliver what was read; the next call meets the failure again
            }
            batch.outcome = ReadOutcome::Failed;
            batch.error = std::move(error);
            return batch;
        }
        events_->next();
        // A damaged or unreadable event is skipped, as a damaged record would be.
        if (status == ReadStatus::Ok && parse_event_xml(xml_, tree_, error)) {
            if (auto record = to_classic_record(tree_)) {
                batch.records.push_back(std::move(*record));
            }
        }
    }
    batch.outcome = batch.records.empty() ? ReadOutcome::EndOfLog : ReadOutcome::Records;
    return batch;
}

namespace {

// The query, for cursors that read ahead on other threads: it is const and keeps no state, so
// several threads may match with it at once.
class QueryFilter final : public EventFilter {
public:
    explicit QueryFilter(std::shared_ptr<const EventQuery> query) : query_(std::move(query)) {}
    bool may_keep(std::string_view xml, EventTree& scratch) const override {
        std::string error;
        return parse_event_xml(xml, scratch, error) && query_->matches(scratch);
    }

private:
    std::shared_ptr<const EventQuery> query_;
};

}  // namespace

OfflineChannelQuery::OfflineChannelQuery(std::unique_ptr<LogCursor> events,
                                         std::unique_ptr<EventQuery> query)
    : query_(std::move(query)), events_(std::move(events)) {
    events_->set_filter(std::make_shared<QueryFilter>(query_));
}

OfflineChannelQuery::~OfflineChannelQuery() = default;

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
    while (events_->valid() && batch.events.size() < max_events) {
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
        events_->next();
        if (status == ReadStatus::Ok && parse_event_xml(xml_, tree_, error) &&
            query_->matches(tree_)) {
            batch.events.push_back(std::make_unique<OfflineChannelEvent>(std::move(xml_)));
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
