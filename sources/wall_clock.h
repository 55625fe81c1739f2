#pragma once

#include <QDateTime>

#include <cstdint>
#include <optional>

#include "sources/display_zone.h"

namespace ravelstone::sources {

// Conversions between the zone-less wall-clock values of EventRow/SearchRequest (see
// naive_datetime) and the clock of a DisplayZone, by default the machine's local zone ("local"
// below stands for that zone's clock). Every result is zone-less and whole seconds only where
// noted.

// The field values of `value` as a zone-less wall-clock value, whatever Qt::TimeSpec it carries.
QDateTime as_naive(const QDateTime& value);

// Seconds since 1970-01-01 00:00:00 UTC as the local wall clock, to the second. Invalid when the
// instant lies beyond what QDateTime can represent.
QDateTime local_naive_from_epoch(std::int64_t seconds, const DisplayZone& zone = {});

// The latest wall-clock reading, as seconds of a zone-less value, that the local clock shows at
// any instant up to `seconds` (since 1970-01-01 00:00:00 UTC). It is the clock at `seconds`
// except within a day after the clock was set back, when earlier instants showed later times.
std::int64_t latest_wall_up_to(std::int64_t seconds, const DisplayZone& zone = {});

// The instants of [from, to] (Qt::UTC values, from not later than to) whose readings on `zone`'s
// clock are the earliest and the latest any instant of the range shows: the ends themselves,
// unless the clock is set back within a day of an end inside the range, when the first instant
// after the change shows an earlier reading than `from` does, or the last one before it a later
// reading than `to`. The readings of the two instants bound every reading of the range.
struct ReadingBounds {
    QDateTime earliest;
    QDateTime latest;
};
ReadingBounds reading_bounds(const QDateTime& from, const QDateTime& to, const DisplayZone& zone);

// A UTC wall-clock value read as the same instant on the local clock. The fraction of a second is
// kept as given.
QDateTime utc_naive_to_local_naive(const QDateTime& utc, const DisplayZone& zone = {});

// Which of the two instants a time the clock shows twice (set back) stands for.
enum class Occurrence { Earlier, Later };

// A local wall-clock value as the UTC wall clock of the same instant, fraction kept. A time the
// clock shows twice is the occurrence asked for; a time it skips (set forward) is the instant of
// the change, whole seconds. Invalid input gives an invalid result.
QDateTime local_naive_to_utc_naive(const QDateTime& local, Occurrence occurrence,
                                   const DisplayZone& zone = {});

// Strict "YYYY-MM-DDTHH:MM:SS" (exactly 19 characters, ASCII digits) as a zone-less value.
std::optional<QDateTime> parse_iso_seconds(QStringView text);

}  // namespace ravelstone::sources
