#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ravelstone::platform::offline {

// What identifies one version of a file: a file replaced, rewritten, grown or touched gets
// another stamp. The change time catches writers that restore the modification time; the
// fingerprint of the file's first and last bytes catches a rewrite within one tick of the file
// system's clock, which leaves both times as they were.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    std::uint64_t fingerprint = 0;

    bool operator==(const FileStamp&) const = default;
};

// Nothing when the path names no readable regular file.
std::optional<FileStamp> stamp_of(const std::string& path);

// Whether the file at `path` has the identity, size and times `stamp` was taken with: one query
// of the file system, the fingerprint not read again.
bool same_identity(const FileStamp& stamp, const std::string& path);

}  // namespace ravelstone::platform::offline
