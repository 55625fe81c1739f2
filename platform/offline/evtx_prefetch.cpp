#include "platform/offline/evtx_prefetch.h"

#include "platform/offline/event_tree.h"
#include "platform/offline/evtx/evtx_file.h"

namespace ravelstone::platform::offline {

struct ChunkPrefetcher::Renderer {
    evtx::Chunk chunk;
    EventTree scratch;
};

ChunkPrefetcher::ChunkPrefetcher(std::shared_ptr<const evtx::EvtxFile> file, std::size_t below,
                                 unsigned workers, std::shared_ptr<const EventFilter> filter)
    : file_(std::move(file)),
      filter_(std::move(filter)),
      ahead_(2 * (std::size_t{workers} + 1)),
      next_(below),
      taken_(below),
      walk_renderer_(std::make_unique<Renderer>()) {
    for (unsigned t = 0; t < workers; ++t) {
        workers_.emplace_back([this] { work(); });
    }
}

ChunkPrefetcher::~ChunkPrefetcher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    room_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

bool ChunkPrefetcher::claim(std::size_t& i, std::unique_ptr<RenderedChunk>& into) {
    if (next_ == 0 || taken_ - next_ >= ahead_) {
        return false;
    }
    i = --next_;
    if (!spare_.empty()) {
        into = std::move(spare_.back());
        spare_.pop_back();
    }
    return true;
}

void ChunkPrefetcher::work() {
    Renderer renderer;
    for (;;) {
        std::size_t i = 0;
        std::unique_ptr<RenderedChunk> rendered;
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return stopping_ || claim(i, rendered); });
            if (stopping_) {
                return;
            }
        }
        if (!rendered) {
            rendered = std::make_unique<RenderedChunk>();
        }
        render(i, *rendered, renderer);
        {
            std::lock_guard lock(mutex_);
            done_[i] = std::move(rendered);
        }
        ready_.notify_one();  // only the walk waits for rendered chunks
    }
}

void ChunkPrefetcher::render(std::size_t i, RenderedChunk& into, Renderer& renderer) const {
    into.clear();
    into.loaded = file_->load_chunk(i, renderer.chunk, into.error);
    if (!into.loaded) {
        return;
    }
    evtx::Chunk& chunk = renderer.chunk;
    const std::size_t count = chunk.records().size();
    into.ends.resize(count);
    into.errors.resize(count);
    into.times.resize(count);
    into.kept.assign(count, 1);
    std::string& text = into.text;
    for (std::size_t k = 0; k < count; ++k) {
        into.times[k] = chunk.time_created(k).value_or(LogCursor::kTimeUnknown);
        const std::size_t begin = text.size();
        if (!chunk.render_xml(k, text, into.errors[k])) {
            if (into.errors[k].empty()) {
                into.errors[k] = "the record could not be rendered";
            }
        } else if (filter_ &&
                   !filter_->may_keep(std::string_view(text).substr(begin), renderer.scratch)) {
            into.kept[k] = 0;
            text.resize(begin);
        }
        into.ends[k] = text.size();
    }
}

std::unique_ptr<RenderedChunk> ChunkPrefetcher::take(std::size_t i) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (const auto found = done_.find(i); found != done_.end()) {
            auto rendered = std::move(found->second);
            done_.erase(found);
            taken_ = i;
            lock.unlock();
            room_.notify_one();  // one more chunk may be claimed
            return rendered;
        }
        // Rather than sleep while a worker renders chunk i, render the next free chunk here.
        std::size_t j = 0;
        std::unique_ptr<RenderedChunk> rendered;
        if (claim(j, rendered)) {
            lock.unlock();
            if (!rendered) {
                rendered = std::make_unique<RenderedChunk>();
            }
            render(j, *rendered, *walk_renderer_);
            lock.lock();
            done_[j] = std::move(rendered);
            continue;
        }
        ready_.wait(lock);
    }
}

void ChunkPrefetcher::recycle(std::unique_ptr<RenderedChunk> done) {
    std::lock_guard lock(mutex_);
    if (spare_.size() < ahead_) {
        spare_.push_back(std::move(done));
    }
}

}  // namespace ravelstone::platform::offline
