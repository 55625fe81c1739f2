#include "app/event_log_viewer.h"

namespace ravelstone {

EventRows EventLogViewer::_fetch_events(platform::EventPlatform&, const std::optional<QDateTime>&,
                                        const std::optional<QDateTime>&,
                                        const std::optional<QString>&,
                                        const std::optional<QString>&, int, const QSet<QString>&,
                                        std::optional<qint64>, const std::atomic_bool&) {
    return {};
}

EventRows EventLogViewer::_fetch_events_modern(platform::EventPlatform&,
                                               const std::optional<QDateTime>&,
                                               const std::optional<QDateTime>&,
                                               const std::optional<QString>&,
                                               const std::optional<QString>&, int,
                                               const QSet<QString>&, std::optional<qint64>) {
    return {};
}

QString EventLogViewer::_map_legacy_event_type(int event_type) {
    return QString::number(event_type);
}

QString EventLogViewer::_map_event_type(qint64 level_num) {
    return QString::number(level_num);
}

}  // namespace ravelstone
