#pragma once

// Opening a log file for reading without ever blocking on what was put in its place.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ravelstone::platform::offline {

// A descriptor open for reading on `path` when it names a regular file, else -1 with errno
// set (ENODEV for another kind of file). A FIFO or device swapped in for a log file is refused,
// not waited on.
inline int open_regular_file(const std::string& path) {
    // The type is checked before opening, and again on what was opened in case the file was
    // swapped in between; O_NONBLOCK keeps that open from waiting for a FIFO's writer.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        errno = ENODEV;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = ENODEV;
        return -1;
    }
    return fd;
}

}  // namespace ravelstone::platform::offline
