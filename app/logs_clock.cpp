/*
 * Picks the instant that counts as now, the newest collected event or the machine's time, and
 * reads it on the zone's clock.
 */
#include "app/logs_clock.h"

namespace ravelstone {

bool on_logs_clock(const LogsChoice& logs, std::optional<std::int64_t> newest_ms) {
    return logs.collected() && newest_ms.has_value();
}

QDateTime logs_now(const LogsChoice& logs, std::optional<std::int64_t> newest_ms,
                   const QDateTime& machine_now, const sources::DisplayZone& zone) {
    if (!on_logs_clock(logs, newest_ms)) {
        return zone.reading(machine_now);
    }
    // on_logs_clock has already established that `newest_ms` holds a value.
    return zone.reading(QDateTime::fromMSecsSinceEpoch(*newest_ms));
}

}  // namespace ravelstone
