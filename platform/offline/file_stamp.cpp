#include "platform/offline/file_stamp.h"

#include <array>

#include "platform/offline/file_access.h"

namespace ravelstone::platform::offline {

namespace {

constexpr std::size_t kFingerprintBytes = 4096;

// FNV-1a over the first and the last few KiB.
std::uint64_t fingerprint_of(const ReadOnlyFile& file) {
    std::uint64_t hash = 14695981039346656037ull;
    std::array<unsigned char, kFingerprintBytes> buffer{};
    const auto take = [&](std::uint64_t offset) {
        const std::size_t got = file.read_at(offset, buffer.data(), buffer.size());
        for (std::size_t i = 0; i < got; ++i) {
            hash = (hash ^ buffer[i]) * 1099511628211ull;
        }
    };
    take(0);
    if (file.size() > kFingerprintBytes) {
        take(file.size() - kFingerprintBytes);
    }
    return hash;
}

}  // namespace

std::optional<FileStamp> stamp_of(const std::string& path) {
    const auto opened = ReadOnlyFile::open(path);
    if (!opened.file) {
        return std::nullopt;
    }
    const FileIdentity& identity = opened.file->identity();
    FileStamp stamp;
    stamp.device = identity.volume;
    stamp.inode = identity.file;
    stamp.size = static_cast<std::int64_t>(identity.size);
    stamp.modified_ns = identity.modified_ns;
    stamp.changed_ns = identity.changed_ns;
    stamp.fingerprint = fingerprint_of(*opened.file);
    return stamp;
}

}  // namespace ravelstone::platform::offline
