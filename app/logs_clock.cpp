#include "app/logs_clock.h"

namespace ravelstone {

bool on_logs_clock(const LogsChoice& logs, std::optional<std::int64_t> newest_ms) {
    return logs.collected() && newest_ms.has_value();
}

QDateTime logs_now(const LogsChoice& logs, std::optional<std::int64_t> newest_ms,
                   const QDateTime& machine_now) {
    if (!on_logs_clock(logs, newest_ms)) {
        return machine_now.toLocalTime();
    }
    return QDateTime::fromMSecsSinceEpoch(*newest_ms).toLocalTime();
}

}  // namespace ravelstone
