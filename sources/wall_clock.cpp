#include "sources/wall_clock.h"

#include "app/event_row.h"

#include <algorithm>

namespace ravelstone::sources {

namespace {

constexpr qint64 day_seconds = 24 * 60 * 60;

// Offset from UTC of the zone's clock at an instant. Goes through the UTC-to-local direction
// only, which is deterministic; the local-to-UTC direction of the C runtime (mktime) resolves
// ambiguous times by state left from earlier calls.
int offset_at(qint64 utc_seconds, const DisplayZone& zone) {
    return zone.offset_at(utc_seconds);
}

// True when the zone's clock shows `wall` (as seconds of a zone-less value) at `utc_seconds`.
bool shows(qint64 utc_seconds, qint64 wall, const DisplayZone& zone) {
    return utc_seconds + offset_at(utc_seconds, zone) == wall;
}

}  // namespace

QDateTime as_naive(const QDateTime& value) {
    return naive_datetime(value.date(), value.time());
}

QDateTime local_naive_from_epoch(std::int64_t seconds, const DisplayZone& zone) {
    const QDateTime local = zone.is_local()
                                ? QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime)
                                : zone.reading(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
    if (!local.isValid()) {
        return {};
    }
    return naive_datetime(local.date(), local.time());
}

std::int64_t latest_wall_up_to(std::int64_t seconds, const DisplayZone& zone) {
    const int offset = offset_at(seconds, zone);
    std::int64_t latest = seconds + offset;
    // Only a clock set back within the last day can have shown a later time: one change at most,
    // whose last second before it a bisection finds.
    std::int64_t before = seconds - day_seconds;
    if (offset_at(before, zone) <= offset) {
        return latest;
    }
    std::int64_t after = seconds;
    while (after - before > 1) {
        const std::int64_t middle = before + (after - before) / 2;
        (offset_at(middle, zone) == offset ? after : before) = middle;
    }
    return std::max(latest, before + offset_at(before, zone));
}

ReadingBounds reading_bounds(const QDateTime& from, const QDateTime& to, const DisplayZone& zone) {
    ReadingBounds bounds{from, to};
    const qint64 first = from.toSecsSinceEpoch();
    const qint64 last = to.toSecsSinceEpoch();
    // The last second before the one change in (begin, end] at which the offset falls, if any.
    const auto set_back = [&](qint64 begin, qint64 end) -> std::optional<qint64> {
        if (end <= begin || offset_at(end, zone) >= offset_at(begin, zone)) {
            return std::nullopt;
        }
        const int before = offset_at(begin, zone);
        while (end - begin > 1) {
            const qint64 middle = begin + (end - begin) / 2;
            (offset_at(middle, zone) == before ? begin : end) = middle;
        }
        return begin;
    };
    const auto reading = [&](qint64 second) { return second + offset_at(second, zone); };
    if (const auto change = set_back(first, std::min(last, first + day_seconds))) {
        if (reading(*change + 1) < reading(first)) {
            bounds.earliest = QDateTime::fromSecsSinceEpoch(*change + 1, Qt::UTC);
        }
    }
    if (const auto change = set_back(std::max(first, last - day_seconds), last)) {
        if (reading(*change) > reading(last)) {
            // Every instant of that last second shows the reading.
            bounds.latest = QDateTime::fromSecsSinceEpoch(*change, Qt::UTC).addMSecs(999);
        }
    }
    return bounds;
}

QDateTime utc_naive_to_local_naive(const QDateTime& utc, const DisplayZone& zone) {
    const QDateTime local = zone.reading(QDateTime(utc.date(), utc.time(), Qt::UTC));
    if (!local.isValid()) {
        return {};
    }
    return naive_datetime(local.date(), local.time());
}

QDateTime local_naive_to_utc_naive(const QDateTime& local, Occurrence occurrence,
                                   const DisplayZone& zone) {
    const QDateTime wall_value = as_naive(local);
    if (!wall_value.isValid()) {
        return {};
    }
    // Whole seconds here; the fraction is carried over, except to the instant of a change.
    int fraction_ms = wall_value.time().msec();
    const qint64 wall = wall_value.addMSecs(-fraction_ms).toSecsSinceEpoch();
    // The offsets in force a day before and a day after: a wall-clock time is the instant
    // `wall - offset` for whichever of them the clock really shows there.
    const int before = offset_at(wall - day_seconds, zone);
    const int after = offset_at(wall + day_seconds, zone);
    const qint64 early = wall - before;
    const qint64 late = wall - after;
    qint64 instant = early;
    if (shows(early, wall, zone) && shows(late, wall, zone)) {
        // Shown twice (the hour the clock is set back).
        instant = occurrence == Occurrence::Earlier ? std::min(early, late) : std::max(early, late);
    } else if (shows(late, wall, zone)) {
        instant = late;
    } else if (!shows(early, wall, zone) && late < early) {
        // Skipped (set forward): the instant of the change, the first one in (late, early] on
        // the new offset. A bound in the gap then neither reaches back before the jump nor
        // passes over the events just after it.
        qint64 lo = late;
        qint64 hi = early;
        while (hi - lo > 1) {
            const qint64 mid = lo + (hi - lo) / 2;
            (offset_at(mid, zone) == offset_at(late, zone) ? lo : hi) = mid;
        }
        instant = hi;
        fraction_ms = 0;
    }
    // Qt 6.4 itself calls gap times invalid and leaves overlaps to the C runtime, whose answer
    // depends on earlier calls; hence the offsets worked out here.
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(instant, Qt::UTC).addMSecs(fraction_ms);
    return naive_datetime(utc.date(), utc.time());
}

std::optional<QDateTime> parse_iso_seconds(QStringView text) {
    static constexpr char shape[] = "dddd-dd-ddTdd:dd:dd";
    constexpr qsizetype length = sizeof(shape) - 1;
    if (text.size() != length) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text[i].unicode();
        const bool ok = shape[i] == 'd' ? (c >= u'0' && c <= u'9') : c == char16_t(shape[i]);
        if (!ok) {
            return std::nullopt;
        }
    }
    const auto number = [&](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            value = value * 10 + (text[i].unicode() - u'0');
        }
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return naive_datetime(date, time);
}

}  // namespace ravelstone::sources
