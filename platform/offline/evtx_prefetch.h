#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/offline/evtx/folded_search.h"
#include "platform/offline/log_file.h"

namespace ravelstone::platform::offline {

namespace evtx {
class EvtxFile;
}

// Whether chunks read ahead let their filter decide on events' trees built from the decoded
// records, leaving unrendered what it passes over (the default), or render every event and
// decide on its XML: for tests and benches that set one against the other. Process-wide; read
// when a prefetcher starts.
void set_value_trees(bool on);
bool value_trees();

// A chunk rendered whole: its records' XML and times in ascending record order. The XML of
// all records shares one buffer, so that rendering a chunk on a worker costs one allocation,
// not one per record (and freeing it on the walk's thread contends with no worker).
struct RenderedChunk {
    bool loaded = false;
    std::string error;                // why the chunk could not be loaded
    std::string text;                 // every record's XML, one after the other
    std::vector<std::size_t> ends;    // per record: where its XML ends in `text`
    std::vector<std::string> errors;  // per record: empty when it rendered
    std::vector<Ticks> times;         // per record: LogCursor's time hint
    std::vector<char> kept;           // per record: the filter may keep it (its XML is dropped)

    std::size_t size() const { return ends.size(); }
    // The memory it holds, capacity included.
    std::size_t footprint() const;
    // Empty again, keeping the buffers' capacity.
    void clear() {
        loaded = false;
        error.clear();
        text.clear();
        ends.clear();
        errors.clear();
        times.clear();
        kept.clear();
    }
    std::string_view xml(std::size_t k) const {
        const std::size_t begin = k == 0 ? 0 : ends[k - 1];
        return std::string_view(text).substr(begin, ends[k] - begin);
    }
};

// Renders the chunks that a newest-first walk comes to next, a few chunks ahead of it, on
// worker threads and on the walk's own thread (which renders the next free chunk rather than
// sleep while a worker finishes the one it needs), so that a scan through a large file uses
// every core without waking a thread per chunk. Stopping (destruction) waits for the record
// each worker is rendering, nothing more.
//
// Memory: the chunks rendered ahead, those being rendered with the renderers rendering them,
// and the spare buffers together hold at most kMemory, however many cores there are: no more
// threads render than that leaves room for. A chunk being rendered counts for the most it and
// its renderer may come to (the reader caps a chunk's XML; a renderer gives back what one
// record grew), a finished or spare one for what it holds.
class ChunkPrefetcher final {
public:
    // Real chunks render to a few hundred KB, so the window ahead is never short of room for
    // them; seven chunks rendering to the reader's cap fit at once, with their renderers.
    static constexpr std::size_t kMemory = std::size_t{128} << 20;
    // The most a thread's renderer holds while it renders one record.
    static const std::size_t kRendererFootprint;
    // The most one chunk being rendered may come to: its XML's cap, twice over for the
    // string's growth, its records' entries and error messages, and its renderer.
    static const std::size_t kChunkFootprint;
    // The most threads besides the walk's that render: as many as kMemory has room for.
    static unsigned max_workers();

    // The walk goes down from chunk `below - 1` to chunk 0, with `workers` threads besides its
    // own. Records that `filter` (may be null) would not keep are marked and their XML dropped.
    ChunkPrefetcher(std::shared_ptr<const evtx::EvtxFile> file, std::size_t below, unsigned workers,
                    std::shared_ptr<const EventFilter> filter);
    ~ChunkPrefetcher();
    ChunkPrefetcher(const ChunkPrefetcher&) = delete;
    ChunkPrefetcher& operator=(const ChunkPrefetcher&) = delete;

    // Chunk `i`, rendering or waiting for it when need be. Chunks are taken in descending
    // order, each once, from one thread.
    std::unique_ptr<RenderedChunk> take(std::size_t i);

    // Hands a chunk the walk is done with back, so that its buffers serve again: a scan then
    // allocates (and gives back to the system) nothing per chunk.
    void recycle(std::unique_ptr<RenderedChunk> done);

    // The most memory held at once so far (see kMemory), for tests.
    std::size_t peak_memory() const;

private:
    // What a thread needs to render a chunk: its decoder state and a scratch tree.
    struct Renderer;

    void work();
    // Claims the next chunk to render when the window ahead of the walk has room (with the
    // lock held); false otherwise.
    bool claim(std::size_t& i, std::unique_ptr<RenderedChunk>& into);
    void render(std::size_t i, RenderedChunk& into, Renderer& renderer) const;
    // One pass over chunk `i`'s records, deciding on trees where `by_trees` lets it; false
    // when the chunk did not load or the pass was stopped.
    bool render_pass(std::size_t i, RenderedChunk& into, Renderer& renderer, bool by_trees) const;
    // A chunk rendered by a worker or the walk: it now counts for what it holds (lock held).
    void finished(std::size_t i, std::unique_ptr<RenderedChunk> rendered);

    std::shared_ptr<const evtx::EvtxFile> file_;
    std::shared_ptr<const EventFilter> filter_;
    const bool by_trees_;  // the filter decides on trees built from values where it can
    // With by_trees_: the filter's needles, a record holding none of which is passed over
    // before any tree is built.
    const std::vector<evtx::FoldedNeedle> needles_;
    const std::size_t ahead_;  // chunks rendered or being rendered beyond the one taken last
    mutable std::mutex mutex_;
    std::condition_variable ready_;      // a chunk was rendered
    std::condition_variable room_;       // a chunk was taken, or stopping
    std::size_t next_;                   // chunks below this one are still to be claimed
    std::size_t taken_;                  // the walk has taken every chunk from this one up
    std::atomic<bool> stopping_{false};  // also read between records without the lock
    std::size_t rendering_ = 0;          // chunks being rendered
    std::size_t held_ = 0;               // footprints of done_ and spare_
    std::size_t peak_ = 0;
    std::map<std::size_t, std::unique_ptr<RenderedChunk>> done_;
    std::vector<std::unique_ptr<RenderedChunk>> spare_;
    std::unique_ptr<Renderer> walk_renderer_;  // used on the walk's thread only
    std::vector<std::thread> workers_;
};

}  // namespace ravelstone::platform::offline
