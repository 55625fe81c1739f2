#pragma once

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "app/viewer_environment.h"
#include "platform/event_platform.h"

namespace ravelstone {

class UiLink;

// What the window learns about logs it has opened, read off the UI thread since it may open
// every file.
struct LogsSnapshot {
    std::optional<platform::LogsOverview> overview;  // nothing when the platform cannot tell
    std::optional<QStringList> channels;             // the logs' channel paths, when asked for
};

// Reads it on the calling thread. A failure of the platform gives nothing for that part.
LogsSnapshot read_logs_snapshot(platform::EventPlatform& platform, bool with_channels);

// Reads it on a background thread (through `starter` when given, else a detached std::thread)
// and hands it to `done` on the UI thread through `link`. False when no thread could be started:
// `done` is then never called.
bool start_logs_snapshot(std::shared_ptr<platform::EventPlatform> platform, bool with_channels,
                         const std::shared_ptr<UiLink>& link,
                         std::function<void(LogsSnapshot)> done, const ThreadStarter& starter);

}  // namespace ravelstone
