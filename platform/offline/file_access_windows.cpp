#include "platform/offline/file_access.h"

#include "platform/windows/win_support.h"

#include <limits>

namespace ravelstone::platform::offline {
namespace {

ReadOnlyFile::Opened failed(const std::string& path, OpenFailure failure, const std::string& why) {
    ReadOnlyFile::Opened opened;
    opened.failure = failure;
    opened.error = path + ": " + why;
    return opened;
}

ReadOnlyFile::Opened failed(const std::string& path, DWORD code) {
    const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
                         code == ERROR_INVALID_NAME || code == ERROR_BAD_NETPATH;
    return failed(path, missing ? OpenFailure::Missing : OpenFailure::Other,
                  win::describe_error("CreateFileW", code));
}

std::uint64_t join(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

// FILETIME counts 100 ns since 1601; counted from 1970, as the POSIX layer counts, in unsigned
// arithmetic so that no time can overflow (it is only ever compared).
std::int64_t nanoseconds(const FILETIME& time) {
    constexpr std::uint64_t kFrom1601To1970 = 116444736000000000u;
    const std::uint64_t ticks = join(time.dwHighDateTime, time.dwLowDateTime);
    return static_cast<std::int64_t>((ticks - kFrom1601To1970) * 100u);
}

HANDLE native(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity identity;
    identity.volume = info.dwVolumeSerialNumber;
    identity.file = join(info.nFileIndexHigh, info.nFileIndexLow);
    identity.size = join(info.nFileSizeHigh, info.nFileSizeLow);
    identity.modified_ns = nanoseconds(info.ftLastWriteTime);
    return identity;
}

}  // namespace

ReadOnlyFile::Opened ReadOnlyFile::open(const std::string& path) {
    const std::wstring wide = win::to_wide(path);
    if (wide.empty()) {
        return failed(path, OpenFailure::Missing, "no such file");
    }
    // A folder is refused before it is opened; anything else that is no file on a disk (a pipe,
    // a device such as CON) is refused by its type, which asking for never waits.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return failed(path, GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return failed(path, OpenFailure::NotRegular, "not a regular file");
    }
    // Other programs may go on writing, renaming and deleting the log while it is read.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return failed(path, GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return failed(path, OpenFailure::NotRegular, "not a regular file");
    }
    Opened opened;
    opened.file.reset(new ReadOnlyFile(reinterpret_cast<std::intptr_t>(handle), identity_of(info)));
    return opened;
}

// The file index is told only by a handle: the file is opened, not read.
std::optional<FileIdentity> identity_at(const std::string& path) {
    const ReadOnlyFile::Opened opened = ReadOnlyFile::open(path);
    if (!opened.file) {
        return std::nullopt;
    }
    return opened.file->identity();
}

std::optional<FileIdentity> ReadOnlyFile::identity_now() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(native(handle_), &info)) {
        return std::nullopt;
    }
    return identity_of(info);
}

ReadOnlyFile::~ReadOnlyFile() {
    CloseHandle(native(handle_));
}

std::size_t ReadOnlyFile::read_at(std::uint64_t offset, void* out, std::size_t n) const {
    auto* bytes = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t left = n - done;
        const DWORD ask = left > std::numeric_limits<DWORD>::max() / 2
                              ? std::numeric_limits<DWORD>::max() / 2
                              : static_cast<DWORD>(left);
        // The offset travels with each read, so threads sharing the handle do not race on a
        // file pointer.
        OVERLAPPED at{};
        const std::uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD got = 0;
        if (!ReadFile(native(handle_), bytes + done, ask, &got, &at) || got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

// Windows could tell the allocated ranges (FSCTL_QUERY_ALLOCATED_RANGES); sparse logs are not
// what it writes, so every byte is read.
std::uint64_t ReadOnlyFile::next_data(std::uint64_t offset) const {
    return offset;
}

}  // namespace ravelstone::platform::offline
