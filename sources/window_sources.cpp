// The main window's names for the event sources; the readers themselves live beside this file.
#include "app/event_log_viewer.h"
#include "sources/channel_reader.h"
#include "sources/classic_reader.h"
#include "sources/level_names.h"

namespace ravelstone {

// Hands its arguments on in the order sources::fetch_events takes them. frm and to have the same
// type, so the compiler would not notice if they were swapped.
EventRows EventLogViewer::_fetch_events(
    platform::EventPlatform& platform, const std::optional<QDateTime>& frm,
    const std::optional<QDateTime>& to, const std::optional<QString>& channel,
    const std::optional<QString>& query, int max_rows, const QSet<QString>& enabled_levels,
    const sources::EventIdFilter& event_id, const std::atomic_bool& cancelled,
    const sources::DataFilter& data, const sources::DisplayZone& zone) {
    return sources::fetch_events(platform, frm, to, channel, query, max_rows, enabled_levels,
                                 event_id, cancelled, data, zone);
}

// Unlike _fetch_events, this takes neither a cancel flag nor a display zone, so a caller cannot
// pass them on through it.
EventRows EventLogViewer::_fetch_events_modern(
    platform::EventPlatform& platform, const std::optional<QDateTime>& frm,
    const std::optional<QDateTime>& to, const std::optional<QString>& channel,
    const std::optional<QString>& query, int max_rows, const QSet<QString>& enabled_levels,
    const sources::EventIdFilter& event_id, const sources::DataFilter& data) {
    return sources::fetch_events_modern(platform, frm, to, channel, query, max_rows, enabled_levels,
                                        event_id, data);
}

// Names the event type of a classic record. Channel levels are a separate numbering, so they
// belong to _map_event_type.
QString EventLogViewer::_map_legacy_event_type(int event_type) {
    return sources::map_legacy_event_type(event_type);
}

// The level stays 64 bits wide on its way to the naming rule, so an out-of-range number is not cut
// down to one that has a name.
QString EventLogViewer::_map_event_type(qint64 level_num) {
    return sources::map_event_type(level_num);
}

}  // namespace ravelstone
