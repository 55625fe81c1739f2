#include "platform/offline/evtx_log.h"

#include <algorithm>

#include "platform/offline/core_count.h"
#include "platform/offline/event_time.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/evtx_prefetch.h"
#include "platform/offline/log_channel.h"
#include "platform/trace.h"

namespace ravelstone::platform::offline {
namespace {

// How many records (or unreadable chunks) at the head of a file may be tried for the channels
// they name.
constexpr std::size_t kChannelProbeRecords = 16;

void report_damage(const std::string& path, const std::string& error) {
    dprint("[WARN] Log file damaged:", path, error);
}

// A scan that has read every record of this many chunks in a row is taken for a full scan, and
// the chunks after them are rendered ahead on every core.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzzing renders ahead from the first chunk on, so that files of two chunks are read so too.
constexpr int kChunksBeforePrefetch = 0;
#else
constexpr int kChunksBeforePrefetch = 3;
#endif

// Threads besides the walk's own, which renders too.
unsigned prefetch_workers() {
    const unsigned cores = core_count();
    return cores > 2 ? cores - 1 : 1;
}

class EvtxLogCursor final : public LogCursor {
public:
    EvtxLogCursor(const std::string& path, std::shared_ptr<const evtx::EvtxFile> file)
        : path_(path), file_(std::move(file)), chunks_left_(file_->chunk_count()) {
        settle();
    }

    bool valid() const override { return records_left_ > 0 || stopped_; }

    void next() override {
        if (stopped_) {
            return;
        }
        --records_left_;
        settle();
    }

    Ticks time_hint() override {
        if (stopped_) {
            return kTimeUnknown;
        }
        const std::size_t k = records_left_ - 1;
        if (rendered_) {
            return rendered_->times[k];
        }
        return chunk_.time_created(k).value_or(kTimeUnknown);
    }

    void set_filter(std::shared_ptr<const EventFilter> filter) override {
        filter_ = std::move(filter);
    }

    // After settle(), the current chunk is chunk chunks_left_.
    std::string place() const override { return file_->chunk_place(chunks_left_); }

    ReadStatus read(std::string& xml, std::string& error) override {
        if (stopped_) {
            error = "changed while it was read; its older events are left out";
            return ReadStatus::Fail;
        }
        const std::size_t k = records_left_ - 1;
        ++reads_;
        bool ok = false;
        if (rendered_ && !rendered_->kept[k]) {
            return ReadStatus::Passed;  // dealt with, on a worker
        }
        if (rendered_) {
            ok = rendered_->errors[k].empty();
            if (ok) {
                xml.assign(rendered_->xml(k));
            } else {
                error = rendered_->errors[k];
            }
        } else {
            xml.clear();
            ok = chunk_.render_xml(k, xml, error);
        }
        if (ok) {
            return ReadStatus::Ok;
        }
        report_damage(path_, error);
        return ReadStatus::Skip;
    }

private:
    // Moves on to the next older chunk that holds records when the current one is done.
    void settle() {
        for (;;) {
            if (records_left_ > 0) {
                return;
            }
            if (chunks_left_ == 0) {
                // Done: a store merges many files, and one read through holds nothing.
                prefetcher_.reset();
                rendered_.reset();
                chunk_.release();
                return;
            }
            choose_mode();
            --chunks_left_;
            std::string error;
            if (prefetcher_) {
                rendered_ = prefetcher_->take(chunks_left_);
                if (rendered_->loaded) {
                    records_left_ = rendered_->size();
                } else {
                    report_damage(path_, rendered_->error);
                }
            } else if (file_->load_chunk(chunks_left_, chunk_, error)) {
                records_left_ = chunk_.records().size();
            } else {
                report_damage(path_, error);
            }
            records_in_chunk_ = records_left_;
            reads_ = 0;
            // Another version's chunks would mix with what was read of this one: the walk stops
            // at the change, and every read fails from there on.
            if (file_->changed()) {
                records_left_ = 0;
                chunks_left_ = 0;
                stopped_ = true;
                return;
            }
        }
    }

    // Renders ahead while the walk reads what it passes, and stops as soon as it mostly skips
    // (a time range it has left behind, say).
    void choose_mode() {
        if (prefetcher_ && rendered_) {
            prefetcher_->recycle(std::move(rendered_));
        }
        if (records_in_chunk_ > 0) {
            full_chunks_ = reads_ >= records_in_chunk_ ? full_chunks_ + 1 : 0;
            if (prefetcher_ && reads_ * 2 < records_in_chunk_) {
                prefetcher_.reset();
            }
        }
        rendered_.reset();
        if (!prefetcher_ && full_chunks_ >= kChunksBeforePrefetch && chunks_left_ > 1) {
            prefetcher_ =
                std::make_unique<ChunkPrefetcher>(file_, chunks_left_, prefetch_workers(), filter_);
            chunk_.release();  // the prefetcher's renderers hold the chunks now
        }
    }

    const std::string path_;
    std::shared_ptr<const evtx::EvtxFile> file_;
    evtx::Chunk chunk_;
    std::size_t chunks_left_;
    std::size_t records_left_ = 0;
    std::size_t records_in_chunk_ = 0;
    std::size_t reads_ = 0;  // of the current chunk's records
    int full_chunks_ = 0;    // chunks in a row read whole
    bool stopped_ = false;   // the file changed under the walk
    std::shared_ptr<const EventFilter> filter_;
    std::unique_ptr<ChunkPrefetcher> prefetcher_;
    std::unique_ptr<RenderedChunk> rendered_;
};

// System/TimeCreated/@SystemTime of an event's XML, for records whose values do not tell it.
Ticks time_of_xml(std::string_view xml, EventTree& tree) {
    std::string error;
    if (!parse_event_xml(xml, tree, error)) {
        return LogCursor::kTimeMissing;
    }
    const auto system = tree.child(tree.root(), "System");
    const auto created = system == EventTree::kNone ? system : tree.child(system, "TimeCreated");
    const auto text =
        created == EventTree::kNone ? std::nullopt : tree.attribute(created, "SystemTime");
    return text ? parse_system_time(*text).value_or(LogCursor::kTimeMissing)
                : LogCursor::kTimeMissing;
}

}  // namespace

LogSummary EvtxLogFile::summary() const {
    LogSummary summary;
    summary.is_log = true;
    const std::size_t count = file_->chunk_count();
    std::size_t skipped = file_->skipped_chunks();
    bool cut_off = false;
    std::vector<std::string> lost;
    evtx::Chunk chunk;
    EventTree tree;
    std::string xml;
    std::string error;
    // The oldest events sit in the first chunk and the newest in the last, give or take the
    // few written out of order.
    std::vector<std::size_t> ends;
    if (count > 0) {
        ends.push_back(0);
    }
    if (count > 1) {
        ends.push_back(count - 1);
    }
    for (const std::size_t i : ends) {
        const bool loaded = file_->load_chunk(i, chunk, error);
        cut_off = cut_off || chunk.cut_off();
        if (!loaded) {
            skipped += chunk.cut_off() ? 0 : 1;
        } else {
            if (chunk.records_lost()) {
                lost.push_back(i == 0 ? "first" : "last");
            }
            for (std::size_t k = 0; k < chunk.records().size(); ++k) {
                if (const auto time = chunk.time_created(k)) {
                    summary.note(*time);
                } else {
                    xml.clear();
                    if (chunk.render_xml(k, xml, error)) {
                        summary.note(time_of_xml(xml, tree));
                    }
                }
            }
        }
    }
    if (skipped > 0) {
        summary.add_damage(std::to_string(skipped) + " of " +
                           std::to_string(count + file_->skipped_chunks()) + " chunks skipped");
    }
    if (cut_off) {
        summary.add_damage("truncated");
    }
    for (const std::string& where : lost) {
        summary.add_damage("records skipped in the " + where + " chunk");
    }
    return summary;
}

EvtxLogFile::OpenResult EvtxLogFile::open(const std::string& path) {
    auto opened = evtx::EvtxFile::open(path);
    if (!opened.file) {
        return {nullptr, path + ": " + opened.error};
    }
    return {std::make_shared<EvtxLogFile>(path, std::move(opened.file)), {}};
}

EvtxLogFile::EvtxLogFile(std::string path, std::shared_ptr<const evtx::EvtxFile> file)
    : path_(std::move(path)), file_(std::move(file)) {}

std::unique_ptr<LogCursor> EvtxLogFile::newest_first() const {
    return std::make_unique<EvtxLogCursor>(path_, file_);
}

std::vector<std::string> EvtxLogFile::channels() const {
    evtx::Chunk chunk;
    EventTree tree;
    std::string xml;
    std::string error;
    std::vector<std::string> names;
    std::size_t tried = 0;
    for (std::size_t i = 0;
         i < file_->chunk_count() && tried < kChannelProbeRecords && names.empty(); ++i) {
        // The full reader takes a chunk's records by id, and one past the head may have the
        // lowest: the head alone stands for the first chunk only when nothing follows it. A
        // store of many files mostly reads no more than that of each to list its channels.
        const bool head = i == 0 && file_->load_chunk_head(0, chunk, error) && !chunk.partial();
        if (!head && !file_->load_chunk(i, chunk, error)) {
            ++tried;  // a damaged file is not read through for its name
            continue;
        }
        for (std::size_t k = 0; k < chunk.records().size() && tried < kChannelProbeRecords; ++k) {
            ++tried;
            xml.clear();
            if (chunk.render_xml(k, xml, error)) {
                if (auto channel = channel_of_event(xml, tree)) {
                    add_channel(names, std::move(*channel));
                }
            }
        }
    }
    return names;
}

std::optional<std::string> EvtxLogFile::channel() const {
    std::vector<std::string> names = channels();
    if (names.empty()) {
        return std::nullopt;
    }
    return std::move(names.front());
}

}  // namespace ravelstone::platform::offline
