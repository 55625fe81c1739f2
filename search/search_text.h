#pragma once

#include "app/number_text.h"

#include <QDateTime>
#include <QString>

#include <optional>

#include "app/event_row.h"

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

// The text trimmed of Unicode white space; absent when nothing is left.
std::optional<QString> trimmed_or_absent(const QString& text);

// The fields of `value` as a zone-less wall-clock reading (see naive_datetime), milliseconds
// included, without any conversion between zones. Absent for an invalid value.
std::optional<QDateTime> qdatetime_to_datetime(const QDateTime& value);

// "{count} events • {from} → {to} • {elapsed} ms", times as "%Y-%m-%d %H:%M".
QString search_status_line(qint64 count, const QDateTime& frm, const QDateTime& to,
                           qint64 elapsed_ms);

// Newest first; equal times by EventID, highest first; rows equal in both keep their order.
void order_newest_first(EventRows& rows);

}  // namespace ravelstone
