#pragma once

#include <QByteArray>

#include "app/event_row.h"

namespace ravelstone {

// How the command line writes rows: CSV exactly as Export CSV writes the table, or JSON lines.
enum class RowFormat { Csv, Jsonl };

// What comes before the first row: the CSV header line; nothing for JSON lines.
QByteArray rows_preamble(RowFormat format);

// One row as one line of the format, line end included. CSV: the row's seven cell texts as
// the results table shows them, through the export's own line writer. JSON: one object with
// the keys Time, Channel, Level, EventID, User, Provider, Message, in this order; Time as
// ISO 8601 local time to the second ("2024-03-05T14:07:09", no zone designator), EventID a
// number, the rest texts; the line ends with LF.
QByteArray row_line(const EventRow& row, RowFormat format);

}  // namespace ravelstone
