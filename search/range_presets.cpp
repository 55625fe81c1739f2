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

QString whole_span_entry() {
    return QStringLiteral("Whole span");
}

std::optional<RangeEnds> entry_range(const QString& entry, const QDateTime& now,
                                     const std::optional<EventSpan>& span,
                                     const sources::DisplayZone& zone) {
    if (entry != whole_span_entry()) {
        const std::optional<QDateTime> start = preset_start(entry, now, zone);
        if (!start) {
            return std::nullopt;
        }
        return RangeEnds{*start, now};
    }
    const auto reading = [&zone](std::int64_t ms) {
        return zone.reading(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    };
    if (!span) {
        return RangeEnds{reading(0), now};
    }
    // From the oldest event's whole second: classic rows carry their time to the second, and
    // one starting a fraction before the oldest event's own time would be left out.
    const std::int64_t oldest_second = span->oldest_ms - (((span->oldest_ms % 1000) + 1000) % 1000);
    RangeEnds ends{reading(oldest_second), reading(span->newest_ms)};
    if (ends.to < now) {
        ends.to = now;
    }
    // A range must end after it starts; a range ending at an event's time holds the event.
    if (ends.to <= ends.from) {
        ends.to = ends.from.addMSecs(1);
    }
    return ends;
}

}  // namespace ravelstone
