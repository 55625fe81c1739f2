/*
 * Reads XML event logs by way of an index of where their events lie. Opening a log builds the
 * index of the whole file, which is then shared with the cursors and channel probes that read
 * single events through it. The two free functions answer for a file that is not opened, indexing
 * only a bounded head, and for the summary a tail as well. In both, a head with fewer events than
 * its bound means the scan reached the end of the file.
 */
#include "platform/offline/xml_log.h"

#include <algorithm>

#include "platform/offline/event_file_index.h"
#include "platform/offline/event_file_reader.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/file_pool.h"
#include "platform/offline/log_channel.h"

namespace ravelstone::platform::offline {
namespace {

// How many of a file's oldest events may be tried for the channels they name.
constexpr std::size_t kChannelProbeEvents = 16;

// What the overview reads of a file's head (in events) and of its tail (in bytes).
constexpr std::size_t kSummaryHeadEvents = 16;
constexpr std::uint64_t kSummaryTailBytes = 1u << 20;

// The index and the cursor each have their own marks for an unknown and a missing time; both are
// translated here so that neither passes for a real time.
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
    // Depends on the wording of the index's error: without "truncated" in it, a cut-off file is
    // reported as no event log.
    return error.find("truncated") != std::string::npos ? "truncated" : "not an event log";
}

// Walks the index from the newest event to the oldest. `k_` is a rank, not a place in the file;
// position() turns it into the index entry that the time and the text are taken from. Call
// time_hint() and read() only while valid() holds. A failed read leaves the cursor where it is, so
// the caller can still go on with next().
class XmlLogCursor final : public LogCursor {
public:
    XmlLogCursor(std::shared_ptr<const PooledFile> file,
                 std::shared_ptr<const EventFileIndex> index)
        : reader_(std::move(file), std::move(index)) {}

    bool valid() const override { return k_ < reader_.index().size(); }
    void next() override { ++k_; }

    // Taken from the index, so the event itself is not read.
    Ticks time_hint() override { return cursor_time(reader_.index().span(position()).time); }

    ReadStatus read(std::string& xml, std::string& error) override {
        return reader_.read_event(position(), xml, error) ? ReadStatus::Ok : ReadStatus::Fail;
    }

private:
    std::size_t position() const { return reader_.index().newest(k_); }

    EventFileReader reader_;
    std::size_t k_ = 0;
};

// The channels that the oldest events of the index name, as XmlLogFile::channels.
std::vector<std::string> channels_of(std::shared_ptr<const PooledFile> file,
                                     std::shared_ptr<const EventFileIndex> index) {
    const std::size_t count = std::min(index->size(), kChannelProbeEvents);
    // Taken before the index is moved into the reader, as the pointer is empty afterwards.
    const std::size_t size = index->size();
    EventFileReader reader(std::move(file), std::move(index));
    std::vector<std::string> names;
    std::string xml;
    std::string error;
    EventTree tree;
    for (std::size_t k = 0; k < count; ++k) {
        // Rank size - 1 is the oldest event, so the probe goes from old to new: with 100 events it
        // tries ranks 99 down to 84. The first failed read ends it, keeping the names found so
        // far.
        if (!reader.read_event(reader.index().newest(size - 1 - k), xml, error)) {
            break;
        }
        if (auto channel = channel_of_event(xml, tree)) {
            add_channel(names, std::move(*channel));
        }
    }
    return names;
}

}  // namespace

XmlLogFile::OpenResult XmlLogFile::open(const std::string& path) {
    auto opened = PooledFile::open(path);
    if (!opened.file) {
        return {nullptr, "cannot open " + opened.error};
    }
    // Shared from here on, since the log and its cursors hold the same open file.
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
    // The cursor gets its own shares of file and index, so it may outlive this log.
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
    // Stops after 16 events, so a long log is not read through for its summary.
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
    // In a small file this stretch can overlap the head, so an event's time may be noted twice.
    const auto tail = EventFileIndex::build_tail(*opened.file, kSummaryTailBytes);
    // Noted before the error is looked at: damage near the end is reported beside the times found,
    // and the file still counts as a log.
    note_times(*tail.index, summary);
    if (!tail.error.empty()) {
        summary.damage = refusal(tail.error);
    }
    return summary;
}

std::vector<std::string> XmlLogFile::channels() const {
    return channels_of(file_, index_);
}

HeadChannels xml_log_channels(const std::string& path) {
    // A file that cannot be read, or whose head is no XML log, tells nothing more when read
    // through.
    HeadChannels head;
    head.whole = true;
    auto opened = PooledFile::open(path);
    if (!opened.file) {
        return head;
    }
    std::shared_ptr<const PooledFile> file(std::move(opened.file));
    auto built = EventFileIndex::build(*file, kChannelProbeEvents);
    if (!built.index) {
        return head;
    }
    head.is_log = true;
    // A scan that stopped short of its bound has read the whole file.
    head.whole = built.index->size() < kChannelProbeEvents;
    head.names = channels_of(std::move(file), std::move(built.index));
    return head;
}

}  // namespace ravelstone::platform::offline
