#include "platform/offline/evtx_prefetch.h"

#include "platform/offline/event_tree.h"
#include "platform/offline/evtx/evtx_file.h"

namespace ravelstone::platform::offline {

ChunkPrefetcher::ChunkPrefetcher(std::shared_ptr<const evtx::EvtxFile> file, std::size_t below,
                                 unsigned threads, std::shared_ptr<const EventFilter> filter)
    : file_(std::move(file)),
      filter_(std::move(filter)),
      ahead_(std::size_t{threads} + 1),
      next_(below),
      taken_(below) {
    for (unsigned t = 0; t < threads; ++t) {
        workers_.emplace_back([this] { work(); });
    }
}

ChunkPrefetcher::~ChunkPrefetcher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void ChunkPrefetcher::work() {
    evtx::Chunk chunk;
    EventTree scratch;
    for (;;) {
        std::size_t i = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock,
                          [this] { return stopping_ || (next_ > 0 && taken_ - next_ < ahead_); });
            if (stopping_) {
                return;
            }
            i = --next_;
        }
        auto rendered = std::make_unique<RenderedChunk>();
        rendered->loaded = file_->load_chunk(i, chunk, rendered->error);
        if (rendered->loaded) {
            const std::size_t count = chunk.records().size();
            rendered->xml.resize(count);
            rendered->errors.resize(count);
            rendered->times.resize(count);
            rendered->kept.assign(count, 1);
            for (std::size_t k = 0; k < count; ++k) {
                rendered->times[k] = chunk.time_created(k).value_or(LogCursor::kTimeUnknown);
                std::string& xml = rendered->xml[k];
                if (!chunk.render_xml(k, xml, rendered->errors[k])) {
                    if (rendered->errors[k].empty()) {
                        rendered->errors[k] = "the record could not be rendered";
                    }
                } else if (filter_ && !filter_->may_keep(xml, scratch)) {
                    rendered->kept[k] = 0;
                    std::string().swap(xml);
                }
            }
        }
        {
            std::lock_guard lock(mutex_);
            done_[i] = std::move(rendered);
        }
        changed_.notify_all();
    }
}

std::unique_ptr<RenderedChunk> ChunkPrefetcher::take(std::size_t i) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_.count(i) != 0; });
    auto rendered = std::move(done_[i]);
    done_.erase(i);
    taken_ = i;
    lock.unlock();
    changed_.notify_all();
    return rendered;
}

}  // namespace ravelstone::platform::offline
