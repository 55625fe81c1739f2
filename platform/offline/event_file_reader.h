#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ravelstone::platform::offline {

class EventFileIndex;
class PooledFile;

// Reads single events of one indexed file, for one handle at a time. Reading runs backwards
// through the file, so each read fetches a window of bytes ending at the event asked for and
// the events before it come from memory.
class EventFileReader final {
public:
    EventFileReader(std::shared_ptr<const PooledFile> file,
                    std::shared_ptr<const EventFileIndex> index);

    const EventFileIndex& index() const { return *index_; }

    // Puts event `i` into `xml` as stored, with the namespace declarations it inherits; `xml`'s
    // storage is reused. Fails, with `error` set, when the bytes are no longer those indexed (the
    // file shrank or changed meanwhile) or cannot be read.
    bool read_event(std::size_t i, std::string& xml, std::string& error);

private:
    bool load_window(std::uint64_t begin, std::uint64_t end, std::string& error);

    std::shared_ptr<const EventFileIndex> index_;
    std::shared_ptr<const PooledFile> file_;
    std::string window_;
    std::uint64_t window_begin_ = 0;
};

}  // namespace ravelstone::platform::offline
