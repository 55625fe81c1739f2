/*
 * Points a descriptor at a temporary file, then restores it and returns the bytes written
 * meanwhile, once only.
 */
#include "support/stdout_capture.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#define RS_DUP _dup
#define RS_DUP2 _dup2
#define RS_CLOSE _close
#define RS_READ _read
#define RS_LSEEK _lseek
#define RS_FILENO _fileno
#else
#include <unistd.h>
#define RS_DUP dup
#define RS_DUP2 dup2
#define RS_CLOSE close
#define RS_READ read
#define RS_LSEEK lseek
#define RS_FILENO fileno
#endif

namespace ravelstone::test_support {

StdoutCapture::StdoutCapture(int fd) : fd_(fd) {
    // Text buffered earlier must leave first, or it would land in the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        std::abort();
    }
    // This duplicate keeps the temporary file open after fclose.
    file_fd_ = RS_DUP(RS_FILENO(file));
    std::fclose(file);
    saved_fd_ = RS_DUP(fd_);
    RS_DUP2(file_fd_, fd_);
}

StdoutCapture::~StdoutCapture() {
    finish();
}

QByteArray StdoutCapture::finish() {
    QByteArray written;
    // The destructor comes here again after an explicit finish and must not close the descriptors
    // twice.
    if (finished_) {
        return written;
    }
    finished_ = true;
    std::fflush(stdout);
    std::fflush(stderr);
    RS_DUP2(saved_fd_, fd_);
    RS_CLOSE(saved_fd_);
    // The duplicated descriptors share one offset, which the writes have moved forward.
    RS_LSEEK(file_fd_, 0, SEEK_SET);
    char buffer[4096];
    for (;;) {
        const auto got = RS_READ(file_fd_, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        written.append(buffer, static_cast<qsizetype>(got));
    }
    RS_CLOSE(file_fd_);
    return written;
}

}  // namespace ravelstone::test_support
