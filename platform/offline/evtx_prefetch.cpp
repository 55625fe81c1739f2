#include "platform/offline/evtx_prefetch.h"

#include "platform/offline/event_tree.h"
#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/evtx/work_budget.h"
#include "platform/offline/value_tree.h"

namespace ravelstone::platform::offline {
namespace {

// What a chunk's records take besides their XML: per record an end, a time, a flag and an
// error message, which the reader keeps short.
constexpr std::size_t kPerRecordBytes =
    sizeof(std::size_t) + sizeof(std::string) + sizeof(Ticks) + sizeof(char) + 256;
// A 64 KiB chunk holds at most this many records (28 bytes each after its 512-byte header).
constexpr std::size_t kMaxRecordsPerChunk = (evtx::kChunkBytes - 512) / 28;
// What a renderer keeps between records: its scratch tree and decoder buffers give back what
// grew past this for one record.
constexpr std::size_t kKeptScratch = std::size_t{256} << 10;

}  // namespace

// A renderer holds the chunk's bytes and record index, and its decoder's output, value text,
// compiled templates and scratch tree, each given back after a record or chunk that grew it
// past a modest size: the most of that one record of a crafted chunk makes it hold at once.
const std::size_t ChunkPrefetcher::kRendererFootprint = std::size_t{8} << 20;

const std::size_t ChunkPrefetcher::kChunkFootprint =
    2 * evtx::kChunkOutput + kMaxRecordsPerChunk * kPerRecordBytes + kRendererFootprint;

std::size_t RenderedChunk::footprint() const {
    std::size_t bytes = error.capacity() + text.capacity() + ends.capacity() * sizeof(std::size_t) +
                        errors.capacity() * sizeof(std::string) + times.capacity() * sizeof(Ticks) +
                        kept.capacity();
    for (const std::string& e : errors) {
        bytes += e.capacity();
    }
    return bytes;
}

namespace {

std::atomic<bool> g_value_trees{true};

}  // namespace

void set_value_trees(bool on) {
    g_value_trees.store(on);
}

bool value_trees() {
    return g_value_trees.load();
}

struct ChunkPrefetcher::Renderer {
    evtx::Chunk chunk;
    EventTree scratch;
};

namespace {

// Whether `filter` passes over record `k` for certain, told from the decoded record alone.
bool passed_without_xml(const EventFilter& filter, evtx::Chunk& chunk, std::size_t k,
                        EventTree& tree) {
    const TreeExtent extent = filter.head_decides()         ? TreeExtent::head
                              : filter.first_item_decides() ? TreeExtent::first_item
                                                            : TreeExtent::whole;
    if (!build_value_tree(chunk, k, tree, extent)) {
        return false;
    }
    const std::optional<bool> keep = filter.may_keep_tree(tree);
    return keep && !*keep;
}

std::vector<evtx::FoldedNeedle> folded_needles(const std::vector<std::string>& texts) {
    std::vector<evtx::FoldedNeedle> out;
    for (const std::string& text : texts) {
        if (!text.empty()) {
            out.emplace_back(text);
        }
    }
    return out;
}

}  // namespace

ChunkPrefetcher::ChunkPrefetcher(std::shared_ptr<const evtx::EvtxFile> file, std::size_t below,
                                 unsigned workers, std::shared_ptr<const EventFilter> filter)
    : file_(std::move(file)),
      filter_(std::move(filter)),
      by_trees_(filter_ && filter_->decides_on_trees() && value_trees()),
      needles_(by_trees_ ? folded_needles(filter_->needles()) : std::vector<evtx::FoldedNeedle>()),
      ahead_(2 * (std::size_t{std::min(workers, max_workers())} + 1)),
      next_(below),
      taken_(below),
      walk_renderer_(std::make_unique<Renderer>()) {
    // More threads than chunks may render at once within kMemory would only wait, each
    // holding a renderer.
    for (unsigned t = 0; t < std::min(workers, max_workers()); ++t) {
        workers_.emplace_back([this] { work(); });
    }
}

unsigned ChunkPrefetcher::max_workers() {
    return static_cast<unsigned>(kMemory / kChunkFootprint) - 1;  // the walk renders too
}

ChunkPrefetcher::~ChunkPrefetcher() {
    {
        std::lock_guard lock(mutex_);
        stopping_.store(true);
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
    // A spare buffer's memory moves into the chunk's footprint while it renders.
    const std::size_t spare = spare_.empty() ? 0 : spare_.back()->footprint();
    const std::size_t after = held_ - spare + (rendering_ + 1) * kChunkFootprint;
    if (after > kMemory) {
        if (rendering_ > 0 || !done_.empty()) {
            return false;
        }
        // Nothing rendered or rendering: this is the chunk the walk waits for, and it goes
        // ahead in the room of the spares.
        if (!spare_.empty()) {
            spare_.erase(spare_.begin(), spare_.end() - 1);
        }
        held_ = spare;
    }
    i = --next_;
    if (!spare_.empty()) {
        into = std::move(spare_.back());
        spare_.pop_back();
        held_ -= spare;
    }
    ++rendering_;
    peak_ = std::max(peak_, held_ + rendering_ * kChunkFootprint);
    return true;
}

void ChunkPrefetcher::finished(std::size_t i, std::unique_ptr<RenderedChunk> rendered) {
    --rendering_;
    held_ += rendered->footprint();
    peak_ = std::max(peak_, held_ + rendering_ * kChunkFootprint);
    done_[i] = std::move(rendered);
}

std::size_t ChunkPrefetcher::peak_memory() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

void ChunkPrefetcher::work() {
    Renderer renderer;
    for (;;) {
        std::size_t i = 0;
        std::unique_ptr<RenderedChunk> rendered;
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return stopping_.load() || claim(i, rendered); });
            if (stopping_.load()) {
                return;
            }
        }
        if (!rendered) {
            rendered = std::make_unique<RenderedChunk>();
        }
        render(i, *rendered, renderer);
        {
            std::lock_guard lock(mutex_);
            finished(i, std::move(rendered));
        }
        ready_.notify_one();  // only the walk waits for rendered chunks
    }
}

void ChunkPrefetcher::render(std::size_t i, RenderedChunk& into, Renderer& renderer) const {
    if (!render_pass(i, into, renderer, by_trees_) || !by_trees_ ||
        !renderer.chunk.budget().read_spent()) {
        return;
    }
    // The chunk's reading budget ran out though trees spared some records their rendering:
    // read it again as a walk without trees reads it, so that the same records are skipped,
    // for the same reason, on every path.
    render_pass(i, into, renderer, false);
}

bool ChunkPrefetcher::render_pass(std::size_t i, RenderedChunk& into, Renderer& renderer,
                                  bool by_trees) const {
    into.clear();
    into.loaded = file_->load_chunk(i, renderer.chunk, into.error);
    if (!into.loaded) {
        return false;
    }
    evtx::Chunk& chunk = renderer.chunk;
    const std::size_t count = chunk.records().size();
    into.ends.resize(count);
    into.errors.resize(count);
    into.times.resize(count);
    into.kept.assign(count, 1);
    std::string& text = into.text;
    for (std::size_t k = 0; k < count; ++k) {
        if (stopping_.load(std::memory_order_relaxed)) {
            return false;  // nobody will take it
        }
        into.times[k] = chunk.time_created(k).value_or(LogCursor::kTimeUnknown);
        const std::size_t begin = text.size();
        if (by_trees && ((!needles_.empty() && !chunk.may_hold(k, needles_)) ||
                         passed_without_xml(*filter_, chunk, k, renderer.scratch))) {
            into.kept[k] = 0;  // never rendered
        } else if (!chunk.render_xml(k, text, into.errors[k])) {
            if (into.errors[k].empty()) {
                into.errors[k] = "the record could not be rendered";
            }
        } else if (filter_ &&
                   !filter_->may_keep(std::string_view(text).substr(begin), renderer.scratch)) {
            into.kept[k] = 0;
            text.resize(begin);
        }
        into.ends[k] = text.size();
        renderer.scratch.release_above(kKeptScratch);
    }
    return true;
}

std::unique_ptr<RenderedChunk> ChunkPrefetcher::take(std::size_t i) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (const auto found = done_.find(i); found != done_.end()) {
            auto rendered = std::move(found->second);
            done_.erase(found);
            held_ -= rendered->footprint();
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
            finished(j, std::move(rendered));
            continue;
        }
        ready_.wait(lock);
    }
}

void ChunkPrefetcher::recycle(std::unique_ptr<RenderedChunk> done) {
    std::lock_guard lock(mutex_);
    // Kept only while it fits beside what may be rendering: a chunk that rendered large gives
    // its memory back rather than hold it as a spare.
    const std::size_t bytes = done->footprint();
    if (spare_.size() < ahead_ && held_ + bytes + rendering_ * kChunkFootprint <= kMemory) {
        spare_.push_back(std::move(done));
        held_ += bytes;
        peak_ = std::max(peak_, held_ + rendering_ * kChunkFootprint);
    }
}

}  // namespace ravelstone::platform::offline
