#include "search/range_presets.h"

namespace ravelstone {

namespace {

// The local date-time that shows the clock reading `date` `time`, on the earlier side of a
// change: a reading the clock shows twice is its first pass, and a reading it skips when put
// forward is read on the offset in force after the change, which shows as the same reading moved
// back by the length of the gap. So a range never starts later than its preset says, and
// "Last 1h" and the day presets treat a change alike. Qt's own constructor calls a reading in
// the gap invalid (or, in later versions, moves it forward) and leaves the pass of a repeated
// one to the C runtime.
QDateTime local_reading(QDate date, QTime time, const sources::DisplayZone& zone) {
    const QDateTime wall(date, time, Qt::UTC);
    const auto offset_at = [&zone](const QDateTime& instant) {
        return zone.offset_at(instant.toSecsSinceEpoch());
    };
    // The offsets a day before and a day after (changes are months apart).
    const int before = offset_at(wall.addDays(-1));
    const int after = offset_at(wall.addDays(1));
    std::optional<QDateTime> earliest;
    std::optional<QDateTime> earliest_instant;
    for (const int offset : {before, after}) {
        const QDateTime instant = wall.addSecs(-offset);
        const QDateTime shown = zone.reading(instant);
        if (shown.date() == date && shown.time() == time &&
            (!earliest_instant || instant < *earliest_instant)) {
            earliest = shown;
            earliest_instant = instant;
        }
    }
    return earliest ? *earliest : zone.reading(wall.addSecs(-after));
}

}  // namespace

QStringList range_presets() {
    return {QStringLiteral("Last 1h"), QStringLiteral("Last 24h"), QStringLiteral("Last 7d"),
            QStringLiteral("Last 30d"), QStringLiteral("Custom")};
}

QDateTime one_hour_before(const QDateTime& now, const sources::DisplayZone& zone) {
    // Arithmetic on the clock reading itself: a zone without changes does not move it.
    const QDateTime reading = QDateTime(now.date(), now.time(), Qt::UTC).addSecs(-3600);
    return local_reading(reading.date(), reading.time(), zone);
}

std::optional<QDateTime> preset_start(const QString& preset, const QDateTime& now,
                                      const sources::DisplayZone& zone) {
    if (preset == QLatin1String("Last 1h")) {
        return one_hour_before(now, zone);
    }
    // The same clock time on an earlier day: adding seconds would shift it by an hour whenever
    // the span crosses a daylight-saving change.
    const auto days_before = [&](int days) {
        return local_reading(now.date().addDays(-days), now.time(), zone);
    };
    if (preset == QLatin1String("Last 24h")) {
        return days_before(1);
    }
    if (preset == QLatin1String("Last 7d")) {
        return days_before(7);
    }
    if (preset == QLatin1String("Last 30d")) {
        return days_before(30);
    }
    return std::nullopt;
}

}  // namespace ravelstone
