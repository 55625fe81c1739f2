#pragma once

#include <QByteArray>

namespace ravelstone::test_support {

// Redirects the process's standard output (file descriptor 1), or with `fd` 2 its standard
// error, into a temporary file for as long as it lives, so a test can read back what the program
// wrote there.
class StdoutCapture final {
public:
    explicit StdoutCapture(int fd = 1);
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Ends the redirection and returns everything written meanwhile.
    QByteArray finish();

private:
    int fd_ = 1;
    int saved_fd_ = -1;
    int file_fd_ = -1;
    bool finished_ = false;
};

}  // namespace ravelstone::test_support
