#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/offline/log_file.h"

namespace ravelstone::platform::offline {

namespace evtx {
class EvtxFile;
}

// A chunk rendered whole: its records' XML and times in ascending record order.
struct RenderedChunk {
    bool loaded = false;
    std::string error;  // why the chunk could not be loaded
    std::vector<std::string> xml;
    std::vector<std::string> errors;  // per record: empty when it rendered
    std::vector<Ticks> times;         // per record: LogCursor's time hint
    std::vector<char> kept;           // per record: the filter may keep it (its XML is dropped)
};

// Renders the chunks that a newest-first walk comes to next on worker threads, a few chunks
// ahead of it, so that a scan through a large file uses every core. Stopping (destruction)
// waits for the chunk each worker is rendering, nothing more.
class ChunkPrefetcher final {
public:
    // The walk goes down from chunk `below - 1` to chunk 0. Records that `filter` (may be null)
    // would not keep are marked and their XML dropped.
    ChunkPrefetcher(std::shared_ptr<const evtx::EvtxFile> file, std::size_t below, unsigned threads,
                    std::shared_ptr<const EventFilter> filter);
    ~ChunkPrefetcher();
    ChunkPrefetcher(const ChunkPrefetcher&) = delete;
    ChunkPrefetcher& operator=(const ChunkPrefetcher&) = delete;

    // Chunk `i`, waiting for it when need be. Chunks are taken in descending order, each once.
    std::unique_ptr<RenderedChunk> take(std::size_t i);

private:
    void work();

    std::shared_ptr<const evtx::EvtxFile> file_;
    std::shared_ptr<const EventFilter> filter_;
    const std::size_t ahead_;  // chunks rendered or being rendered beyond the one taken last
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_;   // chunks below this one are still to be claimed by a worker
    std::size_t taken_;  // the walk has taken every chunk from this one up
    bool stopping_ = false;
    std::map<std::size_t, std::unique_ptr<RenderedChunk>> done_;
    std::vector<std::thread> workers_;
};

}  // namespace ravelstone::platform::offline
