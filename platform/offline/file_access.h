#pragma once

// Reading log files by offset, the same on every system: the one place that calls the system's
// file functions (file_access_posix.cpp or file_access_windows.cpp, the build picks one).
// Standard C++ only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ravelstone::platform::offline {

// What tells one version of a file from another: the file itself on its volume, its size and
// its times. A file replaced, rewritten or grown has another identity.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;  // the inode, or the file index on Windows
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;  // 0 where the system keeps no change time

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at `path` (UTF-8), told without reading it; nothing when no
// regular file is there.
std::optional<FileIdentity> identity_at(const std::string& path);

enum class OpenFailure {
    None,
    Missing,     // nothing is there
    NotRegular,  // a folder, FIFO, device or anything else but a regular file
    Other,       // no access, too many open files, …
};

// A regular file open for reading. Opening never waits on what was put in a log file's place:
// a FIFO or device is refused at once. Reads at given offsets, so any number of threads may
// read one file at once.
class ReadOnlyFile final {
public:
    struct Opened {
        std::unique_ptr<ReadOnlyFile> file;  // null on failure
        OpenFailure failure = OpenFailure::None;
        std::string error;  // "PATH: why" on failure
    };
    // `path` is UTF-8.
    static Opened open(const std::string& path);

    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // As it was when opened.
    const FileIdentity& identity() const { return identity_; }
    std::uint64_t size() const { return identity_.size; }
    // As it is now, asked of the open file; nothing when the system cannot tell.
    std::optional<FileIdentity> identity_now() const;

    // Reads up to `n` bytes at `offset` into `out`: fewer at the end of the file or on a read
    // error.
    std::size_t read_at(std::uint64_t offset, void* out, std::size_t n) const;

    // Where the first bytes at or after `offset` that the file stores start: a hole of a sparse
    // file reads as zeros, so nothing in it needs reading. The size when only a hole follows;
    // `offset` itself where the system cannot tell.
    std::uint64_t next_data(std::uint64_t offset) const;

private:
    ReadOnlyFile(std::intptr_t handle, const FileIdentity& identity)
        : handle_(handle), identity_(identity) {}

    std::intptr_t handle_;  // the descriptor, or the Windows HANDLE
    FileIdentity identity_;
};

}  // namespace ravelstone::platform::offline
