#pragma once

#include <QByteArray>

namespace ravelstone::test_support {

// Redirects the process's standard output (file descriptor 1) into a temporary file for as long
// as it lives, so a test can read back what the program wrote there.
class StdoutCapture final {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Ends the redirection and returns everything written meanwhile.
    QByteArray finish();

private:
    int saved_fd_ = -1;
    int file_fd_ = -1;
    bool finished_ = false;
};

}  // namespace ravelstone::test_support
