#pragma once

#include <QDateTime>

#include <cstdint>
#include <optional>

#include "app/logs_choice.h"
#include "sources/display_zone.h"

namespace ravelstone {

// "Now" for the Range presets, Reset and the start-up range, as a local date-time (as a reading
// of `zone`'s clock, sources::DisplayZone::reading, for another zone). Collected logs are read
// after the fact: their clock stops at their newest event, so that "Last 24h" is the last day
// before collection. The machine's own logs, and collected logs whose newest event is not known
// (not read yet, or none), go by `machine_now`.
QDateTime logs_now(const LogsChoice& logs, std::optional<std::int64_t> newest_ms,
                   const QDateTime& machine_now, const sources::DisplayZone& zone = {});

// Whether logs_now follows the logs rather than the machine.
bool on_logs_clock(const LogsChoice& logs, std::optional<std::int64_t> newest_ms);

}  // namespace ravelstone
