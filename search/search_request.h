#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace ravelstone {

// The query of one search, taken on the UI thread and owned by the search's worker afterwards.
// `frm` and `to` are zone-less local wall-clock values (see naive_datetime), fractions of a second
// included.
struct SearchRequest {
    std::optional<QDateTime> frm;
    std::optional<QDateTime> to;
    std::optional<QString> channel;
    std::optional<QString> query;  // trimmed; absent when empty
    int max_rows = 100;
    QSet<QString> enabled_levels;  // empty: no level filter
    std::optional<qint64>
        event_id;  // saturates beyond the 64-bit range, so it still matches nothing
};

}  // namespace ravelstone
