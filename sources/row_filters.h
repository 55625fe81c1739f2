#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace ravelstone::sources {

// True when the level passes: an empty set means no level filter.
bool level_passes(const QSet<QString>& enabled_levels, const QString& level);

// True when the search text passes: absent means no text filter; otherwise the lower-cased query
// must be a substring of lower(message) + " " + lower(source), so a query may span the space.
bool text_passes(const std::optional<QString>& query, const QString& message,
                 const QString& source);

}  // namespace ravelstone::sources
