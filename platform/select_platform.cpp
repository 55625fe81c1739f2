// The one place where the build's event-log platform is chosen.
#include <cstdlib>

#include "platform/event_platform.h"

#if defined(RAVELSTONE_PLATFORM_WINDOWS)
#include "platform/windows/windows_platform.h"
#elif defined(RAVELSTONE_PLATFORM_OFFLINE)
#include "platform/offline/offline_store.h"
#endif

namespace ravelstone::platform {

std::optional<std::string> event_store_folder(const std::string& default_store_dir,
                                              const std::string& chosen_store_dir) {
#if defined(RAVELSTONE_PLATFORM_OFFLINE)
    if (!chosen_store_dir.empty()) {
        return chosen_store_dir;
    }
    const char* folder = std::getenv("RAVELSTONE_LOG_STORE");
    return folder && *folder ? std::string(folder) : default_store_dir;
#else
    (void)default_store_dir;
    (void)chosen_store_dir;
    return std::nullopt;
#endif
}

std::shared_ptr<EventPlatform> open_collected_logs(const std::vector<std::string>& paths) {
#if defined(RAVELSTONE_PLATFORM_OFFLINE)
    return std::make_shared<OfflineLogStore>(paths.empty() ? std::string() : paths.front());
#else
    (void)paths;
    return nullptr;
#endif
}

std::shared_ptr<EventPlatform> make_event_platform(const std::string& default_store_dir,
                                                   const std::string& chosen_store_dir) {
#if defined(RAVELSTONE_PLATFORM_WINDOWS)
    (void)default_store_dir;
    (void)chosen_store_dir;
    return std::make_shared<WindowsEventPlatform>();
#elif defined(RAVELSTONE_PLATFORM_OFFLINE)
    return std::make_shared<OfflineLogStore>(
        *event_store_folder(default_store_dir, chosen_store_dir));
#else
    (void)default_store_dir;
    (void)chosen_store_dir;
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
