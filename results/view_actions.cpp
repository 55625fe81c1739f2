/*
 * Sends what the table shows to a file or to the clipboard. Both ways take their columns from
 * view_columns, so an export and a copy made from the same table state agree in columns and order.
 * export_view tells its outcome in the status label, while copying shows no message.
 */
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableWidget>

#include "app/event_log_viewer.h"
#include "app/trace.h"
#include "results/save_file_dialog.h"
#include "results/view_export.h"

namespace ravelstone {

void EventLogViewer::export_view() {
    if (table->rowCount() == 0) {
        status_label->setText(QStringLiteral("No rows to export."));
        return;
    }
    const QString path =
        ask_save_file_name(env.save_file_name, this, QStringLiteral("Export View"),
                           view_proposed_name(env.current_time()), view_file_filter());
    // A cancelled dialog leaves the status label as it was.
    if (path.isEmpty()) {
        return;
    }
    // Read only now, as Export CSV does: a search that ended meanwhile has refilled the table.
    const QString failure =
        write_view(*table, view_columns(*table, shown_columns), view_format_for(path), path);
    if (!failure.isEmpty()) {
        dprint("[ERROR] Export view", failure);
        status_label->setText(QStringLiteral("Export view error: %1").arg(failure));
        return;
    }
    status_label->setText(QStringLiteral("Exported to %1").arg(QFileInfo(path).fileName()));
}

void EventLogViewer::_copy_selected_rows() {
    QList<int> rows;
    // selectedRows gives only rows selected across all columns, in no promised order; rows_as_tsv
    // sorts them.
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    if (rows.isEmpty()) {
        return;  // nothing selected: the clipboard keeps what it held
    }
    QApplication::clipboard()->setText(
        rows_as_tsv(*table, view_columns(*table, shown_columns), rows));
}

}  // namespace ravelstone
