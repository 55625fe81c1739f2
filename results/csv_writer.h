#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ravelstone {

// The header line of an exported table, fixed whatever the table's own headers say.
QStringList csv_header();

// One field as written: CR and LF each become a blank (so a line never breaks inside a field),
// then the field is quoted, with quotes doubled, only when it holds a comma or a double quote.
QString csv_field(const QString& text);

// One line in UTF-8 without a byte-order mark, fields joined by commas, ended by CR LF.
QByteArray csv_line(const QStringList& fields);

// The name the save dialog proposes: "events_YYYYMMDD_HHMMSS.csv" at the given local time.
QString csv_proposed_name(const QDateTime& now);

}  // namespace ravelstone
