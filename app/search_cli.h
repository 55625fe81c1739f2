#pragma once

#include <optional>
#include <string>

#include "app/startup.h"

namespace ravelstone {

// The build's answer to "which folder does the store read?", platform::event_store_folder,
// handed in by the executable like the PlatformFactory.
using StoreFolderFn = std::optional<std::string> (*)(const std::string&, const std::string&);

// The command-line front end, ravelstone-search: parses the options into one search request,
// runs it through the window's search pipeline on a worker thread, and writes the rows on
// standard output. Never builds a widget and needs no display. Returns the exit status: 0 with
// rows or none, 2 for a bad option or value, 1 when the store cannot be read or the search
// fails, a refused worker thread included. The worker is started through `start_thread` when
// given (tests refuse it there), else on a thread of its own that is joined before returning.
int run_search_cli(int argc, char** argv, PlatformFactory make_platform, StoreFolderFn store_folder,
                   const ThreadStarter& start_thread = {});

}  // namespace ravelstone
