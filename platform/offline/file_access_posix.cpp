/*
 * Opens regular files read-only through POSIX calls and tells which version of a file a path or an
 * open descriptor names. The identity kept with an open file comes from its descriptor, not from
 * the path, so it describes the file really held even when the path is renamed over. Reads give
 * their offset with each call and share no file position. The descriptor lives as long as its
 * ReadOnlyFile.
 */
#include "platform/offline/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ravelstone::platform::offline {
namespace {

std::int64_t nanoseconds(const struct timespec& time) {
    // Widened before multiplying, so a 32-bit time_t does not overflow: 2 s and 5 ns give
    // 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileIdentity identity_of(const struct stat& info) {
    FileIdentity identity;
    identity.volume = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    identity.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
#if defined(__APPLE__)
    identity.modified_ns = nanoseconds(info.st_mtimespec);
    identity.changed_ns = nanoseconds(info.st_ctimespec);
#else
    identity.modified_ns = nanoseconds(info.st_mtim);
    identity.changed_ns = nanoseconds(info.st_ctim);
#endif
    return identity;
}

ReadOnlyFile::Opened failed(const std::string& path, int error) {
    ReadOnlyFile::Opened opened;
    // ENOTDIR counts as missing because a path that goes through a plain file, such as a.log/b,
    // names nothing. ENODEV is the mark open() passes for a path that is no regular file, and gets
    // its own text below.
    opened.failure = error == ENOENT || error == ENOTDIR ? OpenFailure::Missing
                     : error == ENODEV                   ? OpenFailure::NotRegular
                                                         : OpenFailure::Other;
    opened.error =
        path + ": " + (error == ENODEV ? std::string("not a regular file") : std::strerror(error));
    return opened;
}

}  // namespace

std::optional<FileIdentity> identity_at(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return identity_of(info);
}

ReadOnlyFile::Opened ReadOnlyFile::open(const std::string& path) {
    // The type is checked before opening, and again on what was opened in case the file was
    // swapped in between; O_NONBLOCK keeps that open from waiting for a FIFO's writer.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return failed(path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return failed(path, ENODEV);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return failed(path, errno);
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failed(path, ENODEV);
    }
    Opened opened;
    opened.file.reset(new ReadOnlyFile(fd, identity_of(info)));
    return opened;
}

std::optional<FileIdentity> ReadOnlyFile::identity_now() const {
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0) {
        return std::nullopt;
    }
    return identity_of(info);
}

ReadOnlyFile::~ReadOnlyFile() {
    ::close(static_cast<int>(handle_));
}

std::size_t ReadOnlyFile::read_at(std::uint64_t offset, void* out, std::size_t n) const {
    auto* bytes = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(static_cast<int>(handle_), bytes + done, n - done,
                                    static_cast<off_t>(offset + done));
        // A signal that interrupts the call before any byte arrives is no failure, so the same
        // range is asked for again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of file (0) and a read error both stop here, and the caller sees just a short count:
        // 100 bytes asked at offset 950 of a 1000-byte file give 50.
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::uint64_t ReadOnlyFile::next_data(std::uint64_t offset) const {
#ifdef SEEK_DATA
    if (offset < identity_.size) {
        // This moves the descriptor's file position, which read_at never uses.
        const off_t at = ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_DATA);
        if (at >= 0) {
            return std::max(offset, static_cast<std::uint64_t>(at));
        }
        // No data lies at or after the offset, so the rest is a hole and the answer is the size
        // measured at opening. Other errors fall through to the offset itself, which skips
        // nothing.
        if (errno == ENXIO) {
            return identity_.size;
        }
    }
#endif
    return offset;
}

}  // namespace ravelstone::platform::offline
