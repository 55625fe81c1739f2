/*
 * Windows versions of the few system services the front ends use, built on the C runtime's file
 * descriptors and the console control handler. An interrupt travels through one shared pointer:
 * catch_interrupt() stores it, and the handler sets the flag it points at.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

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
    // In text mode the runtime would write each "\n" as "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
}

namespace {

// Atomic because the handler reads it on another thread.
std::atomic<std::atomic_bool*> interrupt_flag{nullptr};

// Runs on a thread the system starts for the event.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (std::atomic_bool* flag = interrupt_flag.load()) {
        flag->store(true);
        // TRUE ends the handling here, so the default handler does not end the process.
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void catch_interrupt(std::atomic_bool* flag) {
    // Stored before the handler is registered, so the first interrupt already finds its flag.
    interrupt_flag.store(flag);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool is_connection_refused(long os_error) {
    constexpr long kWsaConnectionRefused = 10061;  // WSAECONNREFUSED: Winsock's own numbering
    return os_error == kWsaConnectionRefused;
}

}  // namespace ravelstone::platform
