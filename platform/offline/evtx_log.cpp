#include "platform/offline/evtx_log.h"

#include "app/trace.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/log_channel.h"

namespace ravelstone::platform::offline {
namespace {

// How many records at the head of a file may be tried for the channel name.
constexpr std::size_t kChannelProbeRecords = 16;

void report_damage(const std::string& path, const std::string& error) {
    dprint("[WARN] Log file damaged:", path, error);
}

class EvtxLogCursor final : public LogCursor {
public:
    EvtxLogCursor(const std::string& path, std::shared_ptr<const evtx::EvtxFile> file)
        : path_(path), file_(std::move(file)), chunks_left_(file_->chunk_count()) {
        settle();
    }

    bool valid() const override { return records_left_ > 0; }

    void next() override {
        --records_left_;
        settle();
    }

    Ticks time_hint() override {
        return chunk_.time_created(records_left_ - 1).value_or(kTimeUnknown);
    }

    ReadStatus read(std::string& xml, std::string& error) override {
        xml.clear();
        if (chunk_.render_xml(records_left_ - 1, xml, error)) {
            return ReadStatus::Ok;
        }
        report_damage(path_, error);
        return ReadStatus::Skip;
    }

private:
    // Moves on to the next older chunk that holds records, when the current one is done.
    void settle() {
        std::string error;
        while (records_left_ == 0 && chunks_left_ > 0) {
            --chunks_left_;
            if (file_->load_chunk(chunks_left_, chunk_, error)) {
                records_left_ = chunk_.records().size();
            } else {
                report_damage(path_, error);
            }
        }
    }

    const std::string path_;
    std::shared_ptr<const evtx::EvtxFile> file_;
    evtx::Chunk chunk_;
    std::size_t chunks_left_;
    std::size_t records_left_ = 0;
};

}  // namespace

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

std::optional<std::string> EvtxLogFile::channel() const {
    evtx::Chunk chunk;
    EventTree tree;
    std::string xml;
    std::string error;
    std::size_t tried = 0;
    for (std::size_t i = 0; i < file_->chunk_count() && tried < kChannelProbeRecords; ++i) {
        if (!file_->load_chunk(i, chunk, error)) {
            continue;
        }
        for (std::size_t k = 0; k < chunk.records().size() && tried < kChannelProbeRecords; ++k) {
            ++tried;
            xml.clear();
            if (!chunk.render_xml(k, xml, error)) {
                continue;
            }
            if (auto channel = channel_of_event(xml, tree)) {
                return channel;
            }
        }
    }
    return std::nullopt;
}

}  // namespace ravelstone::platform::offline
