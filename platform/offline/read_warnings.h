#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ravelstone::platform::offline {

// What the store's cursors met that the reader is told of after a search, from any thread: log
// files whose reading stopped, and records that reading skipped as damaged. Records skipped make
// one line per file however many there are, so that what is kept stays small.
class ReadWarnings final {
public:
    // A file whose reading stopped: "FILE: why".
    void add(std::string line);
    // One more record of `file` skipped at `place` (its chunk, say; may be empty) for `why`. The
    // first record skipped of a file gives the reason told.
    void skipped(const std::string& file, const std::string& place, const std::string& why);

    std::vector<std::string> take();
    // One line per file, "FILE: 13 records skipped in chunk 4 at file offset 0x41000 (why)".
    std::vector<std::string> take_skipped();

private:
    struct Skipped {
        std::size_t records = 0;
        std::size_t places = 0;  // changes of place, for a count of chunks
        std::string first_place;
        std::string last_place;
        std::string why;
    };

    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::map<std::string, Skipped> skipped_;
};

}  // namespace ravelstone::platform::offline
