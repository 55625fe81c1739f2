#pragma once

#include <QDateTime>
#include <QLatin1String>
#include <QSet>
#include <QString>

#include <array>
#include <atomic>
#include <optional>

#include "app/event_row.h"
#include "sources/data_filter.h"
#include "sources/display_zone.h"
#include "sources/event_id_filter.h"

namespace ravelstone::platform {
class EventPlatform;
}

namespace ravelstone::sources {

// Server name given to every open of a classic log.
inline constexpr QLatin1String server{"localhost"};

// The logs read for the channel "All" and for an empty or absent channel, in this order.
inline constexpr std::array<QLatin1String, 3> all_channels{
    QLatin1String("Application"), QLatin1String("System"), QLatin1String("Security")};

// The channel-list text that selects every classic log with a share each.
inline constexpr QLatin1String all_channel_text{"All"};

// Rows each log may contribute under the channel "All": min(max(1, ceil(max_rows / 3)) + 10,
// max_rows).
int per_cap(int max_rows);

// The rows of one search. A channel text starting with "Advanced: " goes to the channel reader
// (every "Advanced: " removed from it, the flag not passed on). Otherwise the classic logs are
// read: "All" takes up to per_cap rows from each of all_channels and returns the first
// `max_rows` sorted by Time then EventID, both descending; an empty or absent channel reads
// all_channels in turn against one running total, and any other text opens that log; both of
// these return rows in reading order. Rows lie within [frm, to] (both ends inclusive, on the
// wall clock of `zone`, by default the local one, which also gives the rows' Time); without
// either bound the result is empty. `event_id` is matched against the record's whole EventID
// field; `data` is tested before a row counts towards any cap, so caps count rows that pass it.
// `cancelled` is looked at before each log and each batch. Failures stay inside: a log that fails
// keeps the rows it gave.
EventRows fetch_events(platform::EventPlatform& platform, const std::optional<QDateTime>& frm,
                       const std::optional<QDateTime>& to, const std::optional<QString>& channel,
                       const std::optional<QString>& query, int max_rows,
                       const QSet<QString>& enabled_levels, const EventIdFilter& event_id,
                       const std::atomic_bool& cancelled, const DataFilter& data = {},
                       const DisplayZone& zone = {});

}  // namespace ravelstone::sources
