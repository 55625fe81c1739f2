#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/os/os_services.h"

namespace ravelstone::platform {

bool stdout_is_regular_file() {
    struct _stat info {};
    return _fstat(_fileno(stdout), &info) == 0 && (info.st_mode & _S_IFREG) != 0;
}

bool stderr_is_terminal() {
    return _isatty(_fileno(stderr)) != 0;
}

void set_stdout_binary() {
    _setmode(_fileno(stdout), _O_BINARY);
}

bool is_connection_refused(long os_error) {
    constexpr long kWsaConnectionRefused = 10061;  // WSAECONNREFUSED: Winsock's own numbering
    return os_error == kWsaConnectionRefused;
}

}  // namespace ravelstone::platform
