#include "sources/wall_clock.h"

#include "app/event_row.h"

namespace ravelstone::sources {

namespace {

QDateTime local_instant(const QDateTime& local) {
    return QDateTime(local.date(), local.time(), Qt::LocalTime);
}

// Offset from UTC of the local clock just before a skipped stretch of wall-clock time. Stepping
// back half an hour at a time reaches a shown time within any real gap (the longest are a day).
std::optional<int> offset_before_gap(const QDateTime& local) {
    constexpr int step = 30 * 60;
    constexpr int steps = 2 * 50;
    for (int i = 1; i <= steps; ++i) {
        const QDateTime earlier = local_instant(as_naive(local).addSecs(-qint64{i} * step));
        if (earlier.isValid()) {
            return earlier.offsetFromUtc();
        }
    }
    return std::nullopt;
}

}  // namespace

QDateTime as_naive(const QDateTime& value) {
    return naive_datetime(value.date(), value.time());
}

QDateTime local_naive_from_epoch(std::int64_t seconds) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    if (!local.isValid()) {
        return {};
    }
    return naive_datetime(local.date(), local.time());
}

QDateTime utc_naive_to_local_naive(const QDateTime& utc) {
    const QDateTime local = QDateTime(utc.date(), utc.time(), Qt::UTC).toLocalTime();
    if (!local.isValid()) {
        return {};
    }
    return naive_datetime(local.date(), local.time());
}

QDateTime local_naive_to_utc_naive(const QDateTime& local) {
    const QDateTime instant = local_instant(local);
    if (instant.isValid()) {
        // A time shown twice (the hour the clock is set back) is taken as its first, summer-time
        // occurrence, which is what QDateTime picks for a Qt::LocalTime value.
        const QDateTime utc = instant.toUTC();
        return naive_datetime(utc.date(), utc.time());
    }
    // A time the clock skips: QDateTime 6.4 calls it invalid, later versions move it forward
    // by the gap. We do the latter, reading it with the offset in force before the gap, so
    // 02:30 on a night that jumps from 02:00 to 03:00 is the instant of 03:30 summer time.
    const std::optional<int> offset = offset_before_gap(local);
    if (!offset) {
        return {};
    }
    return as_naive(local).addSecs(-*offset);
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
