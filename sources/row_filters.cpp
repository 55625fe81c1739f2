/*
 * An absent filter passes every event, so callers need no check first; the text test lower-cases
 * both sides on each call, including the query.
 */
#include "sources/row_filters.h"

namespace ravelstone::sources {

bool level_passes(const QSet<QString>& enabled_levels, const QString& level) {
    return enabled_levels.isEmpty() || enabled_levels.contains(level);
}

bool text_passes(const std::optional<QString>& query, const QString& message,
                 const QString& source) {
    if (!query) {
        return true;
    }
    const QString haystack = message.toLower() + QLatin1Char(' ') + source.toLower();
    return haystack.contains(query->toLower());
}

}  // namespace ravelstone::sources
