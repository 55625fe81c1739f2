// The filter panel's From and To on the clock the operator chose to show times in.
#include <QDateTimeEdit>
#include <QSignalBlocker>

#include <utility>

#include "app/event_log_viewer.h"
#include "sources/wall_clock.h"

namespace ravelstone {

namespace {

// The instant an editor's value stands for on `zone`'s clock. A reading that clock shows twice
// is taken as From takes it (the earlier pass) or as To does (the later one), so that the range
// keeps every instant it held.
QDateTime editor_instant(const QDateTime& value, const sources::DisplayZone& zone,
                         sources::Occurrence occurrence) {
    if (zone.is_local()) {
        return value.toUTC();
    }
    const QDateTime utc = sources::local_naive_to_utc_naive(value, occurrence, zone);
    return QDateTime(utc.date(), utc.time(), Qt::UTC);
}

}  // namespace

void EventLogViewer::_follow_time_zone(const sources::DisplayZone& previous) {
    const sources::DisplayZone& zone = settings.time_zone;
    if (zone == previous || dtFrom == nullptr || dtTo == nullptr) {
        return;
    }
    const QDateTime from =
        editor_instant(dtFrom->dateTime(), previous, sources::Occurrence::Earlier);
    const QDateTime to = editor_instant(dtTo->dateTime(), previous, sources::Occurrence::Later);
    // The new clock may show the range's instants out of their order (it is set back inside
    // it): its range then runs from the earliest reading to the latest, so that it keeps every
    // instant it held and never turns empty.
    const sources::ReadingBounds bounds = from.isValid() && to.isValid() && from <= to
                                              ? sources::reading_bounds(from, to, zone)
                                              : sources::ReadingBounds{from, to};
    for (const auto& [edit, instant] :
         {std::pair{dtFrom, bounds.earliest}, std::pair{dtTo, bounds.latest}}) {
        // The caller decides whether to search: a change of clock is no edit of the range.
        const QSignalBlocker hold(edit);
        // Another zone's readings are held zone-less, so that the local clock's changes never
        // move or refuse them; the local clock keeps its own values, as always.
        edit->setTimeSpec(zone.is_local() ? Qt::LocalTime : Qt::UTC);
        edit->setDateTime(zone.reading(instant));
    }
    if (logs_label != nullptr) {
        _show_logs_label();
    }
}

}  // namespace ravelstone
