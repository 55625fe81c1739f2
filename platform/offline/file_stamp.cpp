/*
 * Takes a stamp of a file's current version and checks later whether a path still matches it. A
 * full stamp joins the identity from an open file with a hash of its two ends; the quick check
 * compares the identity alone and reads no content.
 */
#include "platform/offline/file_stamp.h"

#include <cstring>

#include "platform/offline/file_access.h"

namespace ravelstone::platform::offline {

namespace {

constexpr std::size_t kFingerprintBytes = 4096;

// FNV-1a-style over the first and the last few KiB, eight bytes a step: only its change counts.
std::uint64_t fingerprint_of(const ReadOnlyFile& file) {
    std::uint64_t hash = 14695981039346656037ull;
    unsigned char buffer[kFingerprintBytes];
    // Mixes one block into the hash: whole words first, then the leftover bytes, then the count
    // read, so blocks of different length differ even if their bytes hash alike.
    const auto take = [&](std::uint64_t offset) {
        const std::size_t got = file.read_at(offset, buffer, sizeof buffer);
        std::size_t i = 0;
        for (; i + 8 <= got; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, buffer + i, 8);
            hash = (hash ^ word) * 1099511628211ull;
            // Multiplying carries changes only towards higher bits; this shift brings them back
            // down to the low ones.
            hash ^= hash >> 29;
        }
        for (; i < got; ++i) {
            hash = (hash ^ buffer[i]) * 1099511628211ull;
        }
        hash = (hash ^ got) * 1099511628211ull;
    };
    take(0);
    // Up to 4096 bytes the first block covers the whole file. Beyond that the two may overlap: for
    // 5000 bytes they are 0 to 4095 and 904 to 4999.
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

bool same_identity(const FileStamp& stamp, const std::string& path) {
    const std::optional<FileIdentity> identity = identity_at(path);
    return identity && identity->volume == stamp.device && identity->file == stamp.inode &&
           static_cast<std::int64_t>(identity->size) == stamp.size &&
           identity->modified_ns == stamp.modified_ns && identity->changed_ns == stamp.changed_ns;
}

}  // namespace ravelstone::platform::offline
