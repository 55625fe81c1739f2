#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>

#include "app/event_log_viewer.h"
#include "app/trace.h"
#include "results/csv_writer.h"
#include "results/save_file_dialog.h"

namespace ravelstone {

namespace {

// Writes the header and every row of the table in its display order; returns an empty text on
// success, else the description of the failure. What was written before a failure stays.
QString write_table_csv(const QTableWidget& table, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return file.errorString();
    }
    const auto put = [&file](const QStringList& fields) {
        const QByteArray line = csv_line(fields);
        return file.write(line) == line.size();
    };
    if (!put(csv_header())) {
        return file.errorString();
    }
    // The seven columns only: optional columns shown after them are not part of the export.
    const int columns = std::min(table.columnCount(), static_cast<int>(csv_header().size()));
    QStringList fields;
    for (int row = 0; row < table.rowCount(); ++row) {
        fields.clear();
        for (int column = 0; column < columns; ++column) {
            const QTableWidgetItem* cell = table.item(row, column);
            fields.append(cell != nullptr ? cell->text() : QString());
        }
        if (!put(fields)) {
            return file.errorString();
        }
    }
    if (!file.flush()) {
        return file.errorString();
    }
    file.close();
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}

}  // namespace

void EventLogViewer::export_csv() {
    if (table->rowCount() == 0) {
        status_label->setText(QStringLiteral("No rows to export."));
        return;
    }
    const QString path = ask_save_file_name(
        env.save_file_name, this, QStringLiteral("Export Events to CSV"),
        csv_proposed_name(env.current_time()), QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    // The table is read only now: a search that ended while the dialog was open has refilled it.
    const QString failure = write_table_csv(*table, path);
    if (!failure.isEmpty()) {
        dprint("[ERROR] Export CSV", failure);
        status_label->setText(QStringLiteral("Export CSV Error"));
        return;
    }
    status_label->setText(QStringLiteral("Exported to %1").arg(QFileInfo(path).fileName()));
}

}  // namespace ravelstone
