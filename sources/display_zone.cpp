#include "sources/display_zone.h"

#include <utility>

namespace ravelstone::sources {

namespace {

// The longest zone name taken; real ones stay below 40 characters.
constexpr qsizetype kLongestName = 64;

// Whether `name` may be handed to the system as a zone name: the system looks it up as a file
// below its zone folder, so nothing that could climb out of it (no ".", no leading "/") and
// nothing but the characters zone names are made of.
bool plausible_name(const QString& name) {
    if (name.isEmpty() || name.size() > kLongestName || name.startsWith(u'/') ||
        name.endsWith(u'/') || name.contains(QLatin1String("//"))) {
        return false;
    }
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                        (u >= u'0' && u <= u'9') || u == u'/' || u == u'_' || u == u'+' ||
                        u == u'-' || u == u':';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

DisplayZone DisplayZone::utc() {
    return DisplayZone(QTimeZone::utc());
}

std::optional<DisplayZone> DisplayZone::from_text(const QString& text) {
    const QString name = text.trimmed();
    if (name.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0) {
        return DisplayZone();
    }
    if (name.compare(QLatin1String("UTC"), Qt::CaseInsensitive) == 0) {
        return utc();
    }
    if (!plausible_name(name)) {
        return std::nullopt;
    }
    QTimeZone zone(name.toLatin1());
    if (!zone.isValid()) {
        return std::nullopt;
    }
    return DisplayZone(std::move(zone));
}

QString DisplayZone::text() const {
    return is_local() ? QStringLiteral("local") : QString::fromLatin1(_zone.id());
}

int DisplayZone::offset_at(std::int64_t utc_seconds) const {
    if (is_local()) {
        return QDateTime::fromSecsSinceEpoch(utc_seconds, Qt::LocalTime).offsetFromUtc();
    }
    return _zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc_seconds, Qt::UTC));
}

QDateTime DisplayZone::reading(const QDateTime& instant) const {
    if (is_local()) {
        return instant.toLocalTime();
    }
    const QDateTime utc = instant.toUTC();
    const QDateTime shown = utc.addSecs(_zone.offsetFromUtc(utc));
    return QDateTime(shown.date(), shown.time(), Qt::UTC);
}

bool DisplayZone::operator==(const DisplayZone& other) const {
    if (is_local() || other.is_local()) {
        return is_local() == other.is_local();
    }
    return _zone.id() == other._zone.id();
}

}  // namespace ravelstone::sources
