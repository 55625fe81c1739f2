#include "platform/offline/offline_handles.h"

#include "platform/offline/classic_record.h"
#include "platform/offline/event_file_index.h"
#include "platform/offline/event_query.h"
#include "platform/offline/event_tree.h"

namespace ravelstone::platform::offline {

OfflineClassicLog::OfflineClassicLog(std::unique_ptr<EventFileReader> reader)
    : reader_(std::move(reader)), unread_(reader_->index().size()) {}

ReadBatch OfflineClassicLog::read_next() {
    ReadBatch batch;
    std::string error;
    while (unread_ > 0 && batch.records.size() < kBatchRecords) {
        const std::size_t i = unread_ - 1;
        if (!reader_->read_event(i, xml_, error)) {
            if (!batch.records.empty()) {
                break;  // deliver what was read; the next call meets the failure again
            }
            batch.outcome = ReadOutcome::Failed;
            batch.error = std::move(error);
            return batch;
        }
        unread_ = i;
        if (!parse_event_xml(xml_, tree_, error)) {
            continue;  // an unreadable event is skipped, as a damaged record would be
        }
        if (auto record = to_classic_record(tree_)) {
            batch.records.push_back(std::move(*record));
        }
    }
    batch.outcome = batch.records.empty() ? ReadOutcome::EndOfLog : ReadOutcome::Records;
    return batch;
}

OfflineChannelQuery::OfflineChannelQuery(std::unique_ptr<EventFileReader> reader,
                                         std::unique_ptr<EventQuery> query)
    : reader_(std::move(reader)), query_(std::move(query)), unread_(reader_->index().size()) {}

OfflineChannelQuery::~OfflineChannelQuery() = default;

bool OfflineChannelQuery::may_match(std::size_t i) const {
    const auto& bounds = query_->time_bounds();
    if (!bounds.any) {
        return true;
    }
    const Ticks time = reader_->index().span(i).time;
    if (time == EventFileIndex::kTimeUnknown) {
        return true;
    }
    return time != EventFileIndex::kTimeMissing && time >= bounds.earliest && time <= bounds.latest;
}

NextBatch OfflineChannelQuery::next(std::size_t max_events) {
    NextBatch batch;
    if (max_events == 0) {
        batch.outcome = NextOutcome::Failed;
        batch.error = "no room for any event was asked for";
        return batch;
    }
    while (unread_ > 0 && batch.events.size() < max_events) {
        const std::size_t i = unread_ - 1;
        if (!may_match(i)) {
            unread_ = i;
            continue;
        }
        std::string error;
        if (!reader_->read_event(i, xml_, error)) {
            if (!batch.events.empty()) {
                break;
            }
            batch.outcome = NextOutcome::Failed;
            batch.error = std::move(error);
            return batch;
        }
        unread_ = i;
        if (parse_event_xml(xml_, tree_, error) && query_->matches(tree_)) {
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
