#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ravelstone::platform::offline {

class EventFileIndex;

// The indexes of a store's files, each built once and kept while its file keeps the same
// stamp. Safe for any number of threads; a file is indexed by one of them while the others
// asking for the same file wait for that index instead of building their own.
class IndexCache final {
public:
    struct Lookup {
        std::shared_ptr<const EventFileIndex> index;  // null on failure
        std::string error;
    };

    Lookup get(const std::string& path);

    // How many indexes have been built so far (failed attempts included).
    std::size_t builds() const;

private:
    struct Entry;

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Entry>> entries_;
    std::size_t builds_ = 0;
};

}  // namespace ravelstone::platform::offline
