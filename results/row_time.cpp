/*
 * Finds the UTC instant of a row and writes it as text, either on a zone's clock or in UTC. Both
 * text functions start from row_instant and stop with an empty string when it is invalid. The
 * zone's offset is looked up once by whole seconds and used twice, to shift the clock reading and
 * to write the suffix.
 */
#include "results/row_time.h"

#include <cstdint>
#include <cstdlib>

#include "sources/wall_clock.h"

namespace ravelstone {

namespace {

// Whole seconds since the epoch, rounded down also before 1970.
std::int64_t floor_seconds(const QDateTime& instant) {
    const qint64 ms = instant.toMSecsSinceEpoch();
    // Division truncates toward zero, so -1 ms would fall into second 0; this form gives -((1 +
    // 999) / 1000) = -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

QString two_digits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString offset_text(int offset) {
    const int magnitude = std::abs(offset);
    // The sign is taken apart from the digits: -12600 seconds gives "-03:30".
    QString text = (offset < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                   two_digits(magnitude / 3600) + u':' + two_digits(magnitude / 60 % 60);
    if (magnitude % 60 != 0) {
        text += u':' + two_digits(magnitude % 60);
    }
    return text;
}

}  // namespace

QDateTime row_instant(const EventRow& row, const sources::DisplayZone& zone) {
    if (row.Instant.isValid()) {
        return row.Instant.toUTC();
    }
    const QDateTime utc =
        sources::local_naive_to_utc_naive(row.Time, sources::Occurrence::Earlier, zone);
    return utc.isValid() ? QDateTime(utc.date(), utc.time(), Qt::UTC) : QDateTime();
}

QString iso_time_with_offset(const EventRow& row, const sources::DisplayZone& zone) {
    const QDateTime instant = row_instant(row, zone);
    if (!instant.isValid()) {
        return {};
    }
    const int offset = zone.offset_at(floor_seconds(instant));
    return instant.addSecs(offset).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
           offset_text(offset);
}

QString system_time_text(const EventRow& row, const sources::DisplayZone& zone) {
    const QDateTime instant = row_instant(row, zone);
    if (!instant.isValid()) {
        return {};
    }
    return instant.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'0000Z'"));
}

}  // namespace ravelstone
