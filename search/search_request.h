#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "sources/data_filter.h"
#include "sources/display_zone.h"
#include "sources/event_id_filter.h"

namespace ravelstone {

// The query of one search, taken on the UI thread and owned by the search's worker afterwards.
// `frm` and `to` are zone-less wall-clock values (see naive_datetime) of `zone`, fractions of a
// second included.
struct SearchRequest {
    std::optional<QDateTime> frm;
    std::optional<QDateTime> to;
    std::optional<QString> channel;
    // Several channels read as one timeline, merged newest first, at most `max_rows` in all; the
    // single entry "*" means every channel of the logs. When not empty, it replaces `channel`.
    QStringList channels;
    std::optional<QString> query;  // trimmed; absent when empty
    int max_rows = 100;
    QSet<QString> enabled_levels;  // empty: no level filter
    // One identifier (saturating beyond the 64-bit range, so it still matches nothing) or a
    // list of identifiers and ranges; none keeps every identifier.
    sources::EventIdFilter event_id;
    sources::DataFilter data;  // terms over the event's data and System fields
    // Why the event-data text could not be read; when set, no search runs and this is the
    // status line.
    QString data_error;
    // The clock of frm, to and the rows' Time: the local clock unless the operator chose another.
    sources::DisplayZone zone{};
};

}  // namespace ravelstone
