#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace ravelstone::sources {

// The clock on which times are shown and read: the rows' Time, the From/To values, the range
// presets and the exports. By default the machine's local clock (the C runtime's, so that TZ
// keeps working), else UTC or a named zone ("Europe/Berlin"). Immutable; copies share the
// zone's data and may be used on any thread.
class DisplayZone final {
public:
    DisplayZone() = default;  // the machine's local clock

    static DisplayZone utc();
    // "local" or "UTC" (any case), or a zone name the system knows ("Europe/Berlin",
    // "America/New_York", "UTC+05:30"); nothing for any other text. Names are read only as
    // letters, digits and "/_+-:" below the system's zone folder, never as a path.
    static std::optional<DisplayZone> from_text(const QString& text);

    bool is_local() const { return !_zone.isValid(); }
    // "local", "UTC" or the zone's name, as from_text reads it back.
    QString text() const;

    // Seconds east of UTC at an instant (seconds since 1970-01-01 00:00:00 UTC).
    int offset_at(std::int64_t utc_seconds) const;

    // The clock reading at `instant`, milliseconds kept: on the local clock a Qt::LocalTime
    // value, as the window's editors have always held it; in any other zone a zone-less value
    // (see naive_datetime) holding that zone's date and time.
    QDateTime reading(const QDateTime& instant) const;

    bool operator==(const DisplayZone& other) const;

private:
    explicit DisplayZone(QTimeZone zone) : _zone(std::move(zone)) {}

    QTimeZone _zone;  // invalid: the local clock
};

}  // namespace ravelstone::sources
