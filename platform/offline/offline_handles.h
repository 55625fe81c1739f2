#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_platform.h"
#include "platform/offline/event_tree.h"

namespace ravelstone::platform::offline {

class EventQuery;
class LogCursor;

// A classic log read backwards from its newest event.
class OfflineClassicLog final : public ClassicLog {
public:
    // One batch stands for what one ReadEventLog call returns from a 64 KiB buffer: about 64
    // records of ordinary size. Only the reader's early stop, which counts batches, sees it.
    static constexpr std::size_t kBatchRecords = 64;

    explicit OfflineClassicLog(std::unique_ptr<LogCursor> events);
    ~OfflineClassicLog() override;
    ReadBatch read_next() override;
    void set_sieve(std::shared_ptr<const EventSieve> sieve) override;
    // From the XML each record of this log keeps, read as the readers read it where its names
    // allow.
    RecordContent record_content(ClassicRecord& record) override;

private:
    std::unique_ptr<LogCursor> events_;
    std::shared_ptr<const EventSieve> sieve_;
    std::string xml_;  // the event being read, its storage kept from one event to the next
    EventTree tree_;
};

// The events of one channel that match a query, newest first.
class OfflineChannelQuery final : public ChannelQuery {
public:
    OfflineChannelQuery(std::unique_ptr<LogCursor> events, std::unique_ptr<EventQuery> query);
    ~OfflineChannelQuery() override;
    NextBatch next(std::size_t max_events) override;
    void set_sieve(std::shared_ptr<const EventSieve> sieve) override;
    void set_cancel(const std::atomic_bool* cancelled) override { cancelled_ = cancelled; }
    void count_left_out(std::shared_ptr<const EventSieve> count) override {
        count_ = std::move(count);
    }
    std::int64_t left_out() const override { return left_out_; }

private:
    bool may_match();
    bool cancelled() const { return cancelled_ && cancelled_->load(std::memory_order_relaxed); }

    std::shared_ptr<const EventQuery> query_;  // shared with the cursor's filter
    std::shared_ptr<const EventSieve> sieve_;  // likewise
    std::shared_ptr<const EventSieve> count_;  // read by this walk alone
    std::int64_t left_out_ = 0;
    const std::atomic_bool* cancelled_ = nullptr;
    std::unique_ptr<LogCursor> events_;
    std::string xml_;  // the event being read; its storage is kept while events do not match
    EventTree tree_;
};

class OfflineChannelEvent final : public ChannelEvent {
public:
    // `file`: the store's name of the file it came from, shared by the file's events; may be
    // null.
    explicit OfflineChannelEvent(std::string xml, std::shared_ptr<const std::string> file = nullptr)
        : xml_(std::move(xml)), file_(std::move(file)) {}
    RenderResult render_xml() override { return {true, xml_, {}}; }
    const std::string& file() const override { return file_ ? *file_ : ChannelEvent::file(); }

private:
    std::string xml_;
    std::shared_ptr<const std::string> file_;
};

class OfflineChannelEnum final : public ChannelEnum {
public:
    explicit OfflineChannelEnum(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    EnumStep next() override;

private:
    std::vector<std::string> paths_;
    std::size_t next_ = 0;
};

}  // namespace ravelstone::platform::offline
