#pragma once

// The few operating-system services outside the event log that the front ends need. One
// implementation per family of systems; the build compiles the one for its target.

#include <atomic>

namespace ravelstone::platform {

// Whether standard output goes to a regular file (rather than a pipe or a terminal).
bool stdout_is_regular_file();

// Whether standard error is a terminal, where a progress line may rewrite itself.
bool stderr_is_terminal();

// Writes to standard output go out byte for byte: no translation of line ends.
void set_stdout_binary();

// From now on the user's interrupt (Ctrl-C: SIGINT; on Windows the console's Ctrl-C and
// Ctrl-Break) sets `*flag` instead of ending the process. `flag` must outlive the process's use
// of it; the last call wins.
void catch_interrupt(std::atomic_bool* flag);

// Whether `os_error`, as libcurl reports it (CURLINFO_OS_ERRNO), means the peer refused the
// connection.
bool is_connection_refused(long os_error);

}  // namespace ravelstone::platform
