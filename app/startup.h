#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/viewer_environment.h"

namespace ravelstone {

namespace platform {
class EventPlatform;
}

// The build's platform choice, platform::make_event_platform. It is handed in by the
// executables, which link the choice, so that one library serves each of them.
using PlatformFactory = std::shared_ptr<platform::EventPlatform> (*)(const std::string&,
                                                                     const std::string&);

// The build's other ways to open logs, handed in the same way: platform::open_collected_logs
// and platform::has_live_logs.
struct LogOpeners {
    std::shared_ptr<platform::EventPlatform> (*open_collected)(const std::vector<std::string>&) =
        nullptr;
    bool live_logs = false;
};

// The folder "demo-logs" beside the running executable, found without the toolkit (the
// platform check runs before any application object exists). `argv0` serves only when the
// system cannot name the executable itself.
std::string default_store_dir(const char* argv0);

// The log store folder named on the command line: the first argument, unless it is an option
// (those belong to the toolkit). Empty when there is none.
std::string store_dir_argument(int argc, char** argv);

// The logs named on the command line: the leading arguments up to the first option, a folder or
// one or more log files. None when the first argument is an option or empty.
std::vector<std::string> log_arguments(int argc, char** argv);

// One meta-type registration: the name it registers and the call that does it (a type id,
// 0 or less on failure; may throw).
struct MetaTypeRegistration {
    QString name;
    std::function<int()> run;
};

// The three registrations of program start, in their order.
std::vector<MetaTypeRegistration> startup_registrations();

// Runs `steps` in order and stops at the first that fails; returns that failure's description.
std::optional<QString> run_registrations(const std::vector<MetaTypeRegistration>& steps);

// Program start before the application object, in order: the platform check, the AI key from
// the environment, the settings path (its folder created), the meta-type registrations.
// Nothing when this build has no event-log platform: the refusal has then been written to
// standard error and nothing else was done.
std::optional<ViewerEnvironment> prepare_program(const char* argv0, PlatformFactory make_platform,
                                                 const std::string& store_dir = {});

// The same, and the window can open collected logs through `openers`. Logs named in `named_logs`
// are opened as collected logs, with their own clock; without them the window starts on the
// build's own platform (off Windows the default store, standing in for this computer's logs).
std::optional<ViewerEnvironment> prepare_program(const char* argv0, PlatformFactory make_platform,
                                                 const std::vector<std::string>& named_logs,
                                                 const LogOpeners& openers);

// Ends the process with `code` once the window is gone. Search workers are never waited for
// and may still be inside the event sources: a normal exit would run static destructors under
// their feet, so the process ends here without them, after flushing the standard streams.
[[noreturn]] void end_process(int code);

// The whole program: start, window, event loop, end.
[[noreturn]] void run_program(int argc, char** argv, PlatformFactory make_platform,
                              const LogOpeners& openers = {});

}  // namespace ravelstone
