#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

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

}  // namespace ravelstone
