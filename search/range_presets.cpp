#include "search/range_presets.h"

namespace ravelstone {

QStringList range_presets() {
    return {QStringLiteral("Last 1h"), QStringLiteral("Last 24h"), QStringLiteral("Last 7d"),
            QStringLiteral("Last 30d"), QStringLiteral("Custom")};
}

QDateTime one_hour_before(const QDateTime& now) {
    // Arithmetic on the clock reading itself: a zone without changes does not move it.
    const QDateTime reading = QDateTime(now.date(), now.time(), Qt::UTC).addSecs(-3600);
    const QDateTime start(reading.date(), reading.time(), Qt::LocalTime);
    // Qt calls a reading inside the spring gap invalid.
    return start.isValid() ? start : now.addSecs(-3600);
}

std::optional<QDateTime> preset_start(const QString& preset, const QDateTime& now) {
    if (preset == QLatin1String("Last 1h")) {
        return one_hour_before(now);
    }
    // addDays keeps the local clock time; adding seconds would shift it by an hour whenever
    // the span crosses a daylight-saving change.
    if (preset == QLatin1String("Last 24h")) {
        return now.addDays(-1);
    }
    if (preset == QLatin1String("Last 7d")) {
        return now.addDays(-7);
    }
    if (preset == QLatin1String("Last 30d")) {
        return now.addDays(-30);
    }
    return std::nullopt;
}

}  // namespace ravelstone
