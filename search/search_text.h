#pragma once

#include "app/number_text.h"

#include <QDateTime>
#include <QString>

#include <optional>

#include "app/event_row.h"
#include "sources/display_zone.h"
#include "sources/event_id_filter.h"

namespace ravelstone {

// What the Event ID field gave: a number, nothing (empty field), or nothing plus the reason the
// text was refused.
struct EventIdParse {
    std::optional<qint64> value;
    QString error;  // non-empty exactly when the text was refused
};

// Trims white space (Unicode White_Space) at both ends. An optional sign followed by decimal
// digits is a number; any count of digits is accepted and a value beyond the 64-bit range
// saturates, so that it still reads as a number that matches no event.
EventIdParse parse_event_id(const QString& text);

// What the Event ID field gave as a filter: a text that parse_event_id reads as a number from 0
// to EventIdFilter::largest_id (a sign "+" allowed) is that one identifier, exactly as before;
// any other text is read as a list in Windows' syntax ("4624,4625,4670-4680,-4634",
// sources::parse_event_id_list), so a lone "-4634" keeps every identifier but 4634 and a number
// beyond the range is refused. A text neither reads gives no filter and the reason (for a text
// without a comma or a range, parse_event_id's).
struct EventIdFilterParse {
    sources::EventIdFilter filter;
    QString error;  // non-empty exactly when the text was refused
};
EventIdFilterParse parse_event_id_filter(const QString& text);

// The text trimmed of Unicode white space; absent when nothing is left.
std::optional<QString> trimmed_or_absent(const QString& text);

// The fields of `value` as a zone-less wall-clock reading (see naive_datetime), milliseconds
// included, without any conversion between zones. Absent for an invalid value.
std::optional<QDateTime> qdatetime_to_datetime(const QDateTime& value);

// "{count} events • {from} → {to} • {elapsed} ms", times as "%Y-%m-%d %H:%M". Times of a zone
// other than the local clock are followed by its name: "… → 2024-03-05 14:07 UTC • 532 ms".
QString search_status_line(qint64 count, const QDateTime& frm, const QDateTime& to,
                           qint64 elapsed_ms, const sources::DisplayZone& zone = {});

// Newest first; equal times by EventID, highest first; rows equal in both keep their order.
void order_newest_first(EventRows& rows);

}  // namespace ravelstone
