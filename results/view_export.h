#pragma once

// "Export view…" and the copy of selected rows: the results table as it is shown, every visible
// column in the order shown and the rows in their display order, read from the cells (as Export
// CSV reads them) so that what is written is what the operator sees.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "results/table_columns.h"

class QTableWidget;

namespace ravelstone {

// One column of the view: its table column, its header text, its key in JSON lines (the
// command line's keys: "EventID", "RecordID", …) and whether its cells are numbers there.
struct ViewColumn {
    int index = 0;
    QString header;
    QString key;
    bool numeric = false;
};

// The table's columns as shown: left to right as the header places them, hidden ones left out.
// `shown` names the optional columns after the seven.
QList<ViewColumn> view_columns(const QTableWidget& table, const ColumnFields& shown);

enum class ViewFormat { Csv, Jsonl };

// Chosen by the file type: ".jsonl", ".ndjson" or ".json" (any case) is JSON lines, anything
// else CSV.
ViewFormat view_format_for(const QString& path);

// The save dialog's filter and proposed name ("events_view_YYYYMMDD_HHMMSS.csv").
QString view_file_filter();
QString view_proposed_name(const QDateTime& now);

// CSV: the header texts, then one line per row, through Export CSV's own line writer (UTF-8,
// CR LF, quoted only where needed). JSON lines: one object per row, the columns' keys in order,
// each value the cell's text, numbers as numbers (an empty numeric cell is null), LF ended.
QByteArray view_preamble(const QList<ViewColumn>& columns, ViewFormat format);
QByteArray view_line(const QTableWidget& table, int row, const QList<ViewColumn>& columns,
                     ViewFormat format);

// Writes the whole view to `path`, replacing the file; returns an empty text on success, else
// the description of the failure (what was written before it stays).
QString write_view(const QTableWidget& table, const QList<ViewColumn>& columns, ViewFormat format,
                   const QString& path);

// The table rows `rows` (display positions, any order) as tab-separated lines, top to bottom,
// each ended by a line feed; a tab or line break inside a cell becomes a blank, so that every
// row stays one line of as many fields as there are columns.
QString rows_as_tsv(const QTableWidget& table, const QList<ViewColumn>& columns, QList<int> rows);

}  // namespace ravelstone
