#pragma once

#include <QByteArray>
#include <QList>

#include "app/event_row.h"
#include "sources/display_zone.h"
#include "sources/event_fields.h"

namespace ravelstone {

// How the command line writes rows: CSV exactly as Export CSV writes the table, JSON lines, or
// the events' XML.
enum class RowFormat { Csv, Jsonl, Xml };

// Fields appended to each CSV line after the seven, in this order (--columns).
using ExtraColumns = QList<sources::EventField>;

// What comes before the first row: the CSV header line (the extra columns' keys appended);
// nothing for JSON lines; the XML declaration and the opening "<Events>" for XML.
QByteArray rows_preamble(RowFormat format, const ExtraColumns& columns = {});

// What comes after the last row: "</Events>" and a line end for XML, else nothing.
QByteArray rows_epilogue(RowFormat format);

// One row as one piece of the format, line end included.
// CSV: the row's seven cell texts as the results table shows them, then the extra columns'
// texts, through the export's own line writer. Without extra columns the line is exactly Export
// CSV's.
// JSON: one object with the keys Time, Channel, Level, EventID, User, Provider, Message, in this
// order; Time as ISO 8601 on `zone`'s clock (by default the local one) to the millisecond with
// that clock's offset ("2024-03-05T14:07:09.250+01:00", iso_time_with_offset), EventID a
// number, the rest texts; then Computer, RecordID, Keywords, Task, Opcode, Version,
// Qualifiers, ProcessID, ThreadID, UserSID, ActivityID (numbers as numbers, null when the event
// does not carry them; Keywords as its hex text), File (the log file, only when the event came
// from one) and Data, an object of the data items in
// document order (a name met again keeps its first value); the line ends with LF.
// XML: the event's own XML when the reader rendered it, else an Event element built from what
// the classic record gives (System fields, its time in UTC as SystemTime, the insertion strings
// as EventData/Data), indented by two blanks, LF ended.
QByteArray row_line(const EventRow& row, RowFormat format, const ExtraColumns& columns = {},
                    const sources::DisplayZone& zone = {});

}  // namespace ravelstone
