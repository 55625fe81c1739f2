#pragma once

#include <QDateTime>
#include <QLatin1String>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/event_row.h"
#include "sources/data_filter.h"
#include "sources/display_zone.h"
#include "sources/event_id_filter.h"

namespace ravelstone::platform {
class EventPlatform;
}

namespace ravelstone::sources {

// The channel-list text of an advanced channel is this prefix followed by the channel path.
inline constexpr QLatin1String advanced_prefix{"Advanced: "};

// Events the channel reader asks for per fetch.
inline constexpr std::size_t channel_batch_size = 10;

// The XPath filter of a channel query. `frm` and `to` are wall-clock values of `zone` (by
// default the local clock); the event service compares SystemTime, which is UTC, so both are
// converted to UTC and written to the second (a fraction is dropped). An `event_id` filter adds its
// EventID clause, except a single identifier 0, which adds none. A non-empty `data_clause`
// (DataFilter::xpath_prefilter) is joined to the event predicate.
QString channel_query_text(const QDateTime& frm, const QDateTime& to, const EventIdFilter& event_id,
                           const QString& data_clause = {}, const DisplayZone& zone = {});

// Reads up to `max_rows` events of the channel `channel` (a path) within [frm, to], newest
// first, applying the level, text and data filters here (the data filter's pre-filter also goes
// into the query) and the range and identifier through the query; `max_rows` counts rows that
// pass every filter. The query narrows the range to the instants the bounds can stand for;
// around a change of the clock those include local times outside the range, so each row's local
// time is then compared with both ends, as the classic reader compares it, to the 100-ns tick of
// the event's SystemTime (the query, written to the second, asks up to To's next second). An
// event at To's very instant is inside. Row times are wall-clock values of `zone` (the
// bounds' clock), to the second; each row's Instant keeps the event's milliseconds. Never fails: a
// failure of the query, a fetch or a render ends the read with the rows taken so far; an event that
// cannot be read is skipped. It does not look at any cancellation: once started it runs to its end.
// Both `frm` and `to` are required; without either the result is empty. With
// `unnamed_levels_left_out`, the events left out only because their level has no name while every
// named level is enabled are added to it.
EventRows fetch_events_modern(
    platform::EventPlatform& platform, const std::optional<QDateTime>& frm,
    const std::optional<QDateTime>& to, const std::optional<QString>& channel,
    const std::optional<QString>& query, int max_rows, const QSet<QString>& enabled_levels,
    const EventIdFilter& event_id, const DataFilter& data = {},
    std::int64_t* unnamed_levels_left_out = nullptr, const DisplayZone& zone = {});

}  // namespace ravelstone::sources
