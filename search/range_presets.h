#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "sources/display_zone.h"

namespace ravelstone {

// The Range list's entries, in order; the first is the default.
QStringList range_presets();

// The start of a preset's range ending at `now` (a reading of `zone`'s clock as
// sources::DisplayZone::reading gives it: a local date-time on the local clock), or nothing for
// "Custom" and any unknown text. The start is a reading of the same kind. Every span goes back on
// the clock, across a change to or from daylight-saving time too: day spans to the same clock time,
// "Last 1h" to one_hour_before. A clock time that falls in the hour skipped in spring goes back by
// that hour (so the whole span has elapsed), and one shown twice in autumn is its first pass: a
// range never starts later than its preset says.
std::optional<QDateTime> preset_start(const QString& preset, const QDateTime& now,
                                      const sources::DisplayZone& zone = {});

// The clock reading an hour before `now`'s (the start of "Last 1h", of the start-up range
// and of Reset). In the hour the clock repeats this is the earlier reading, never the first pass
// of the same one, which would make an empty range. A reading the clock skips in spring gives
// the hour that has actually elapsed instead, which starts before the change.
QDateTime one_hour_before(const QDateTime& now, const sources::DisplayZone& zone = {});

// The Range list's entry after the presets: From the oldest event of the logs open, To their
// newest, or now when that is later (the machine's own logs go on being written).
QString whole_span_entry();

// The span of the logs' events, milliseconds since 1970 UTC (LogsOverview::oldest_ms,
// newest_ms).
struct EventSpan {
    std::int64_t oldest_ms = 0;
    std::int64_t newest_ms = 0;
};

// From and To as a Range entry sets them.
struct RangeEnds {
    QDateTime from;
    QDateTime to;
};

// What the entry `entry` sets with the clock at `now` (a reading of `zone`'s clock, as for
// preset_start): the presets' range ending at `now`; for "Whole span", `span` read on `zone`'s
// clock (From at the oldest event's whole second, as classic rows tell it), To at least `now`
// and always later than From, or, while the span is unknown (logs not read yet, the live logs
// of a machine), from 1970-01-01 00:00 UTC, before any record of the classic logs. Nothing for
// "Custom" and any unknown text.
std::optional<RangeEnds> entry_range(const QString& entry, const QDateTime& now,
                                     const std::optional<EventSpan>& span,
                                     const sources::DisplayZone& zone = {});

}  // namespace ravelstone
