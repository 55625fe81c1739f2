#pragma once

#include <QString>

#include <optional>

#include "app/logs_choice.h"
#include "platform/event_platform.h"
#include "sources/display_zone.h"

namespace ravelstone {

// What the status bar says about the logs open: which they are, how many files, the span of
// their events and which clock the ranges go by; or, instead of an empty table with no word, why
// there is nothing to show. The tooltip holds what does not fit: full paths, damaged files.
struct LogsLabelText {
    QString text;
    QString tooltip;

    bool operator==(const LogsLabelText&) const = default;
};

// `reading`: the overview is still being computed. `overview`: what the platform said once
// computed; nothing when it cannot tell (the machine's own logs). Times are shown on `zone`'s
// clock, as the table shows them.
LogsLabelText logs_label_text(const LogsChoice& logs, bool reading,
                              const std::optional<platform::LogsOverview>& overview,
                              const sources::DisplayZone& zone = {});

}  // namespace ravelstone
