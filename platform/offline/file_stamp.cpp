#include "platform/offline/file_stamp.h"

#include "platform/offline/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace ravelstone::platform::offline {

namespace {

constexpr std::size_t kFingerprintBytes = 4096;

// FNV-1a over the first and the last few KiB.
std::uint64_t fingerprint_of(int fd, std::int64_t size) {
    std::uint64_t hash = 14695981039346656037ull;
    std::array<char, kFingerprintBytes> buffer{};
    const auto take = [&](std::int64_t offset) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        for (ssize_t i = 0; i < got; ++i) {
            hash = (hash ^ static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)])) *
                   1099511628211ull;
        }
    };
    take(0);
    const auto tail = static_cast<std::int64_t>(kFingerprintBytes);
    if (size > tail) {
        take(size - tail);
    }
    return hash;
}

}  // namespace

std::optional<FileStamp> stamp_of(const std::string& path) {
    const int fd = open_regular_file(path);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
#if defined(__APPLE__)
    const auto& modified = info.st_mtimespec;
    const auto& changed = info.st_ctimespec;
#else
    const auto& modified = info.st_mtim;
    const auto& changed = info.st_ctim;
#endif
    stamp.modified_ns =
        static_cast<std::int64_t>(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec;
    stamp.changed_ns = static_cast<std::int64_t>(changed.tv_sec) * 1'000'000'000 + changed.tv_nsec;
    stamp.fingerprint = fingerprint_of(fd, stamp.size);
    ::close(fd);
    return stamp;
}

}  // namespace ravelstone::platform::offline
