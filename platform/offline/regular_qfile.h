#pragma once

// A log file opened into a QFile the way open_regular_file opens it: never blocking on what was
// put in its place.

#include <QFile>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/offline/regular_file.h"

namespace ravelstone::platform::offline {

// Opens `file` for reading on `path` when it names a regular file. False, with `error` set to
// "cannot open PATH: why", when it cannot; `file` stays closed then.
inline bool open_regular_qfile(const std::string& path, QFile& file, std::string& error) {
    const int fd = open_regular_file(path);
    if (fd < 0) {
        error = "cannot open " + path + ": " +
                (errno == ENODEV ? std::string("not a regular file") : std::strerror(errno));
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = "cannot open " + path + ": " + file.errorString().toStdString();
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace ravelstone::platform::offline
