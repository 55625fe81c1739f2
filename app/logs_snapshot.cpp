/*
 * Gathers what opened logs hold, their overview and optionally their channel list, away from the
 * calling thread. The finished snapshot goes through the link to the caller's callback. A part
 * whose read throws a standard exception is logged and left empty.
 */
#include "app/logs_snapshot.h"

#include <exception>
#include <thread>

#include "app/trace.h"
#include "app/ui_link.h"
#include "sources/catalogue.h"

namespace ravelstone {

LogsSnapshot read_logs_snapshot(platform::EventPlatform& platform, bool with_channels) {
    LogsSnapshot snapshot;
    // Each read has its own try block, so a failed overview still lets the channels be listed.
    try {
        snapshot.overview = platform.logs_overview();
    } catch (const std::exception& e) {
        dprint("[WARN] logs overview:", e.what());
    }
    if (with_channels) {
        try {
            snapshot.channels = sources::list_all_event_logs(platform);
        } catch (const std::exception& e) {
            dprint("[WARN] logs channels:", e.what());
        }
    }
    return snapshot;
}

bool start_logs_snapshot(std::shared_ptr<platform::EventPlatform> platform, bool with_channels,
                         const std::shared_ptr<UiLink>& link,
                         std::function<void(LogsSnapshot)> done, const ThreadStarter& starter) {
    // Mutable, because the body resets its platform pointer and moves the callback out; it can
    // therefore run only once.
    auto body = [platform = std::move(platform), with_channels, link,
                 done = std::move(done)]() mutable {
        // A null platform gives an empty snapshot, so the callback is still posted.
        LogsSnapshot snapshot =
            platform ? read_logs_snapshot(*platform, with_channels) : LogsSnapshot{};
        // The platform goes with this thread, not with the UI.
        platform.reset();
        link->post([done = std::move(done), snapshot = std::move(snapshot)]() mutable {
            done(std::move(snapshot));
        });
    };
    try {
        if (starter) {
            starter(std::move(body));
        } else {
            std::thread(std::move(body)).detach();
        }
    } catch (const std::exception& e) {
        dprint("[ERROR] logs overview:", e.what());
        return false;
    }
    return true;
}

}  // namespace ravelstone
