#pragma once

// A store may hold thousands of log files, more than a process may keep open. Every log file is
// read through a PooledFile: what was learnt of it stays, but only the most recently read
// kPoolDescriptors files of the process keep their file open; the others are opened again by
// path when next read. Standard C++ only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/offline/file_access.h"

namespace ravelstone::platform::offline {

// Open files kept at most, besides those being read at this moment.
inline constexpr std::size_t kPoolDescriptors = 64;

class PooledFile final {
public:
    struct Opened {
        std::unique_ptr<PooledFile> file;  // null on failure
        OpenFailure failure = OpenFailure::None;
        std::string error;
    };
    // Opens the file now, to learn what it is.
    static Opened open(const std::string& path);

    ~PooledFile();
    PooledFile(const PooledFile&) = delete;
    PooledFile& operator=(const PooledFile&) = delete;

    const std::string& path() const;
    // As it was when opened.
    const FileIdentity& identity() const;
    std::uint64_t size() const { return identity().size; }

    // As ReadOnlyFile's. A file that is no longer the version first opened (replaced,
    // rewritten, grown, truncated: another file, size or time), whether found so when its open
    // descriptor is read or when it is opened again, reads nothing from then on: the store
    // opens it anew.
    std::size_t read_at(std::uint64_t offset, void* out, std::size_t n) const;
    std::uint64_t next_data(std::uint64_t offset) const;
    // Whether a read found the file changed so.
    bool changed() const;

    // Files of the process open at this moment through the pool.
    static std::size_t open_in_pool();

    struct State;

private:
    explicit PooledFile(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace ravelstone::platform::offline
