#include "platform/offline/xml_log.h"

#include "platform/offline/event_file_index.h"
#include "platform/offline/event_file_reader.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/file_pool.h"
#include "platform/offline/log_channel.h"

namespace ravelstone::platform::offline {
namespace {

// How many events at the head of a file may be tried for the channel name.
constexpr std::size_t kChannelProbeEvents = 16;

// What the overview reads of a file's head (in events) and of its tail (in bytes).
constexpr std::size_t kSummaryHeadEvents = 16;
constexpr std::uint64_t kSummaryTailBytes = 1u << 20;

Ticks cursor_time(Ticks indexed) {
    if (indexed == EventFileIndex::kTimeUnknown) {
        return LogCursor::kTimeUnknown;
    }
    return indexed == EventFileIndex::kTimeMissing ? LogCursor::kTimeMissing : indexed;
}

void note_times(const EventFileIndex& index, LogSummary& summary) {
    for (std::size_t i = 0; i < index.size(); ++i) {
        summary.note(cursor_time(index.span(i).time));
    }
}

// In a few words, why the scan refused the file.
std::string refusal(const std::string& error) {
    return error.find("truncated") != std::string::npos ? "truncated" : "not an event log";
}

class XmlLogCursor final : public LogCursor {
public:
    XmlLogCursor(std::shared_ptr<const PooledFile> file,
                 std::shared_ptr<const EventFileIndex> index)
        : reader_(std::move(file), std::move(index)) {}

    bool valid() const override { return k_ < reader_.index().size(); }
    void next() override { ++k_; }

    Ticks time_hint() override { return cursor_time(reader_.index().span(position()).time); }

    ReadStatus read(std::string& xml, std::string& error) override {
        return reader_.read_event(position(), xml, error) ? ReadStatus::Ok : ReadStatus::Fail;
    }

private:
    std::size_t position() const { return reader_.index().newest(k_); }

    EventFileReader reader_;
    std::size_t k_ = 0;
};

}  // namespace

XmlLogFile::OpenResult XmlLogFile::open(const std::string& path) {
    auto opened = PooledFile::open(path);
    if (!opened.file) {
        return {nullptr, "cannot open " + opened.error};
    }
    std::shared_ptr<const PooledFile> file(std::move(opened.file));
    auto built = EventFileIndex::build(*file);
    if (!built.index) {
        return {nullptr, std::move(built.error)};
    }
    return {std::make_shared<XmlLogFile>(std::move(file), std::move(built.index)), {}};
}

XmlLogFile::XmlLogFile(std::shared_ptr<const PooledFile> file,
                       std::shared_ptr<const EventFileIndex> index)
    : file_(std::move(file)), index_(std::move(index)) {}

const std::string& XmlLogFile::path() const {
    return file_->path();
}

std::unique_ptr<LogCursor> XmlLogFile::newest_first() const {
    return std::make_unique<XmlLogCursor>(file_, index_);
}

LogSummary XmlLogFile::summary() const {
    LogSummary summary;
    summary.is_log = true;
    note_times(*index_, summary);
    return summary;
}

LogSummary xml_log_summary(const std::string& path) {
    LogSummary summary;
    const auto opened = PooledFile::open(path);
    if (!opened.file) {
        summary.unreadable = opened.error;
        return summary;
    }
    const auto head = EventFileIndex::build(*opened.file, kSummaryHeadEvents);
    if (!head.index) {
        summary.damage = refusal(head.error);
        return summary;
    }
    summary.is_log = true;
    note_times(*head.index, summary);
    if (head.index->size() < kSummaryHeadEvents) {
        return summary;  // the head scan read the whole file
    }
    const auto tail = EventFileIndex::build_tail(*opened.file, kSummaryTailBytes);
    note_times(*tail.index, summary);
    if (!tail.error.empty()) {
        summary.damage = refusal(tail.error);
    }
    return summary;
}

std::optional<std::string> xml_log_channel(const std::string& path) {
    auto opened = PooledFile::open(path);
    if (!opened.file) {
        return std::nullopt;
    }
    std::shared_ptr<const PooledFile> file(std::move(opened.file));
    auto head = EventFileIndex::build(*file, kChannelProbeEvents);
    if (!head.index) {
        return std::nullopt;
    }
    const std::size_t count = head.index->size();
    EventFileReader reader(std::move(file), std::move(head.index));
    std::string xml;
    std::string error;
    EventTree tree;
    for (std::size_t i = 0; i < count; ++i) {
        if (!reader.read_event(i, xml, error)) {
            return std::nullopt;
        }
        if (auto channel = channel_of_event(xml, tree)) {
            return channel;
        }
    }
    return std::nullopt;
}

}  // namespace ravelstone::platform::offline
