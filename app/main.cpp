/*
 * Passes the platform's factory, collected-logs opener and live-logs flag to the program's
 * startup.
 */
#include "app/startup.h"
#include "platform/event_platform.h"

int main(int argc, char* argv[]) {
    ravelstone::run_program(
        argc, argv, &ravelstone::platform::make_event_platform,
        {&ravelstone::platform::open_collected_logs, ravelstone::platform::has_live_logs()});
}
