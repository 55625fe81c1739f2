// The one place where the build's event-log platform is chosen.
#include <cstdlib>

#include "platform/event_platform.h"
#include "platform/offline/offline_store.h"

#if defined(RAVELSTONE_PLATFORM_WINDOWS)
#include "platform/windows/windows_platform.h"
#endif

namespace ravelstone::platform {

// Tells what the offline store opens: the chosen folder first, then a RAVELSTONE_LOG_STORE that is
// not empty, then the default. Builds without the offline platform give nullopt.
std::optional<std::string> event_store_folder(const std::string& default_store_dir,
                                              const std::string& chosen_store_dir) {
#if defined(RAVELSTONE_PLATFORM_OFFLINE)
    if (!chosen_store_dir.empty()) {
        return chosen_store_dir;
    }
    const char* folder = std::getenv("RAVELSTONE_LOG_STORE");
    // getenv gives null for an unset name, so the pointer is tested before its first character; a
    // variable set to nothing counts as unset.
    return folder && *folder ? std::string(folder) : default_store_dir;
#else
    (void)default_store_dir;
    (void)chosen_store_dir;
    return std::nullopt;
#endif
}

// Every build reads collected logs with its own reader, Windows included.
std::shared_ptr<EventPlatform> open_collected_logs(const std::vector<std::string>& paths) {
    return std::make_shared<OfflineLogStore>(paths);
}

// The offline branch dereferences the folder untested, which holds because event_store_folder
// gives a value whenever RAVELSTONE_PLATFORM_OFFLINE is defined.
std::shared_ptr<EventPlatform> make_event_platform(const std::string& default_store_dir,
                                                   const std::string& chosen_store_dir) {
#if defined(RAVELSTONE_PLATFORM_WINDOWS)
    (void)default_store_dir;
    (void)chosen_store_dir;
    return std::make_shared<WindowsEventPlatform>();
#elif defined(RAVELSTONE_PLATFORM_OFFLINE)
    // A folder, or a single log file.
    return std::make_shared<OfflineLogStore>(
        *event_store_folder(default_store_dir, chosen_store_dir));
#else
    (void)default_store_dir;
    (void)chosen_store_dir;
    // With neither platform defined there is no event log to read, and callers get null.
    return nullptr;
#endif
}

bool has_live_logs() {
#if defined(RAVELSTONE_PLATFORM_WINDOWS)
    return true;
#else
    return false;
#endif
}

}  // namespace ravelstone::platform
