/*
 * Keeps one index per path and rebuilds it when the file's stamp differs. The cache's lock covers
 * only the map and the counter, while each entry's own lock is held through the build, so a slow
 * file delays only callers asking for the same path.
 */
#include "platform/offline/index_cache.h"

#include <optional>

#include "platform/offline/event_file_index.h"
#include "platform/offline/file_stamp.h"

namespace ravelstone::platform::offline {

struct IndexCache::Entry {
    std::mutex mutex;
    std::optional<FileStamp> stamp;
    Lookup result;  // a failure is kept too: a broken file is not rescanned until it changes
};

IndexCache::Lookup IndexCache::get(const std::string& path) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(mutex_);
        auto& slot = entries_[path];
        if (!slot) {
            slot = std::make_shared<Entry>();
        }
        entry = slot;
    }
    std::lock_guard lock(entry->mutex);
    const auto stamp = stamp_of(path);
    if (!stamp) {
        entry->stamp.reset();
        entry->result = {};
        return {nullptr, "cannot open " + path + ": no such readable file"};
    }
    if (entry->stamp != stamp) {
        entry->result = {};
        auto built = EventFileIndex::build(path);
        entry->result = {std::move(built.index), std::move(built.error)};
        // The stamp was taken before the build, so a file that changes during it mismatches on the
        // next call and is indexed again.
        entry->stamp = stamp;
        std::lock_guard count(mutex_);
        ++builds_;
    }
    return entry->result;
}

std::size_t IndexCache::builds() const {
    std::lock_guard lock(mutex_);
    return builds_;
}

}  // namespace ravelstone::platform::offline
