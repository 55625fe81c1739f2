#pragma once

#include <QDateTime>
#include <QString>

#include "app/event_row.h"
#include "sources/display_zone.h"

namespace ravelstone {

// The instant of a row, as a Qt::UTC value: its Instant; for a row made without a reader, its
// Time read on `zone`'s clock (the earlier pass of a time the clock shows twice). Invalid when
// neither tells.
QDateTime row_instant(const EventRow& row, const sources::DisplayZone& zone);

// The row's time as ISO 8601 on `zone`'s clock, to the millisecond, with that clock's offset at
// the instant: "2022-05-01T04:42:11.069+00:00" (the fraction cut, never rounded, so that the
// second is the table's). Offsets of whole minutes are written "+hh:mm"; the seconds of an old
// local mean time follow as ":ss", so that the text still names the instant exactly. Empty when
// the row has no instant.
QString iso_time_with_offset(const EventRow& row, const sources::DisplayZone& zone);

// The row's instant in UTC as an event's SystemTime writes it: "2022-05-01T04:42:11.0690000Z".
// Empty when the row has no instant.
QString system_time_text(const EventRow& row, const sources::DisplayZone& zone);

}  // namespace ravelstone
