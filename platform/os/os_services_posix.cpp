#include <signal.h>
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

namespace {

// Read by the signal handler: a lock-free atomic, which a handler may store to.
std::atomic<std::atomic_bool*> interrupt_flag{nullptr};
static_assert(std::atomic<std::atomic_bool*>::is_always_lock_free);
static_assert(std::atomic_bool::is_always_lock_free);

extern "C" void on_interrupt(int) {
    if (std::atomic_bool* flag = interrupt_flag.load()) {
        flag->store(true);
    }
}

}  // namespace

void catch_interrupt(std::atomic_bool* flag) {
    interrupt_flag.store(flag);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // Writes under way go on rather than fail half done.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool is_connection_refused(long os_error) {
    return os_error == ECONNREFUSED;
}

}  // namespace ravelstone::platform
