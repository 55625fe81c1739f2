#include "search/range_presets.h"

namespace ravelstone {

QStringList range_presets() {
    return {QStringLiteral("Last 1h"), QStringLiteral("Last 24h"), QStringLiteral("Last 7d"),
            QStringLiteral("Last 30d"), QStringLiteral("Custom")};
}

std::optional<QDateTime> preset_start(const QString& preset, const QDateTime& now) {
    if (preset == QLatin1String("Last 1h")) {
        return now.addSecs(-3600);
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
