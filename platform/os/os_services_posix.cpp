#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/os_services.h"

namespace ravelstone::platform {

bool stdout_is_regular_file() {
    struct stat info {};
    return fstat(fileno(stdout), &info) == 0 && S_ISREG(info.st_mode);
}

bool stderr_is_terminal() {
    return isatty(fileno(stderr)) != 0;
}

void set_stdout_binary() {
    // POSIX streams never translate line ends.
}

bool is_connection_refused(long os_error) {
    return os_error == ECONNREFUSED;
}

}  // namespace ravelstone::platform
