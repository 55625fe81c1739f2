#pragma once

// The element, attribute and entity names of one chunk, read once each and kept as UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ravelstone::platform::offline::evtx {

class NameTable final {
public:
    struct Ref {
        std::uint32_t begin = 0;  // in text()
        std::uint32_t length = 0;
    };

    void clear();
    // Whether the table has grown enough that the next record should start it afresh.
    bool crowded() const;
    // The memory it holds, roughly.
    std::size_t footprint() const {
        return text_.capacity() + entries_.bucket_count() * sizeof(void*) +
               entries_.size() * (sizeof(Entry) + 2 * sizeof(void*));
    }

    // Resolves the name whose offset field is at `pos`, with the current structure ending at
    // `end`: inline (right after the field; `pos` then moves past it) or stored by an earlier
    // structure of the chunk. Throws Damage for anything else.
    Ref resolve(const std::uint8_t* chunk, std::uint32_t& pos, std::uint32_t end);

    std::string_view text(Ref ref) const {
        return std::string_view(text_).substr(ref.begin, ref.length);
    }

private:
    struct Entry {
        std::uint32_t end = 0;  // chunk offset just past the stored name
        Ref ref;
    };

    Ref decode(const std::uint8_t* chunk, std::uint32_t offset, std::uint32_t units);

    std::unordered_map<std::uint32_t, Entry> entries_;
    std::string text_;
};

}  // namespace ravelstone::platform::offline::evtx
