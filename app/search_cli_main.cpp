/*
 * Hands the command line and this build's platform functions to run_search_cli, whose result
 * becomes the exit code.
 */
#include "app/search_cli.h"
#include "platform/event_platform.h"

int main(int argc, char* argv[]) {
    return ravelstone::run_search_cli(argc, argv, &ravelstone::platform::make_event_platform,
                                      &ravelstone::platform::event_store_folder);
}
