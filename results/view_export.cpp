/*
 * Writes the table as displayed, as CSV, JSON lines or tab-separated text. view_columns settles
 * which columns take part, and the functions that produce lines receive that list, so headers,
 * keys and cells stay aligned. Values come from the cells' texts in the present row order, not
 * from the event rows. write_view puts the preamble first and then one line per table row; an
 * empty string from it means success.
 */
#include "results/view_export.h"

#include <QFile>
#include <QHeaderView>
#include <QTableWidget>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "results/csv_writer.h"
#include "results/row_texts.h"

namespace ravelstone {

namespace {

constexpr int kEventIdColumn = 3;

// The keys of the seven columns in JSON lines, as the command line writes them.
const QStringList& base_keys() {
    static const QStringList keys{QStringLiteral("Time"),   QStringLiteral("Channel"),
                                  QStringLiteral("Level"),  QStringLiteral("EventID"),
                                  QStringLiteral("User"),   QStringLiteral("Provider"),
                                  QStringLiteral("Message")};
    return keys;
}

QString cell_text(const QTableWidget& table, int row, int column) {
    const QTableWidgetItem* cell = table.item(row, column);
    return cell != nullptr ? cell->text() : QString();
}

// Empty text becomes null and "42" the number 42; "-5" fails the unsigned parse but passes the
// signed one, and "0x10" stays a string.
nlohmann::ordered_json number_or_text(const QString& text) {
    if (text.isEmpty()) {
        return nullptr;
    }
    bool ok = false;
    // Unsigned goes first because values above the signed 64-bit maximum would fail the signed
    // parse.
    const qulonglong unsigned_value = text.toULongLong(&ok);
    if (ok) {
        return unsigned_value;
    }
    const qlonglong signed_value = text.toLongLong(&ok);
    if (ok) {
        return signed_value;
    }
    return text.toStdString();
}

}  // namespace

QList<ViewColumn> view_columns(const QTableWidget& table, const ColumnFields& shown) {
    QList<ViewColumn> columns;
    const QHeaderView* header = table.horizontalHeader();
    for (int visual = 0; visual < table.columnCount(); ++visual) {
        // The loop counts positions on screen, while cells are looked up by logical index; mapping
        // here makes moved columns come out in the order seen.
        const int index = header->logicalIndex(visual);
        if (index < 0 || header->isSectionHidden(index)) {
            continue;
        }
        ViewColumn column;
        column.index = index;
        const QTableWidgetItem* head = table.horizontalHeaderItem(index);
        if (index < kBaseColumns) {
            column.header = head != nullptr ? head->text() : table_headers().value(index);
            column.key = base_keys().value(index);
            column.numeric = index == kEventIdColumn;
        } else if (static_cast<std::size_t>(index - kBaseColumns) < shown.size()) {
            // Optional columns follow the order of `shown`: index 9 takes shown[2]. The list must
            // therefore be the one the table's columns were made from.
            const sources::EventFieldInfo& info = sources::field_info(shown[index - kBaseColumns]);
            column.header = head != nullptr ? head->text() : QString(info.label);
            column.key = QString(info.key);
            column.numeric = info.numeric;
        } else {
            continue;  // a column the window does not know: not part of the view
        }
        columns.append(column);
    }
    return columns;
}

ViewFormat view_format_for(const QString& path) {
    // Only the end of the path counts, in upper or lower case: "log.JSON" gives JSON lines, a name
    // without a suffix gives CSV.
    for (const char* suffix : {".jsonl", ".ndjson", ".json"}) {
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
            return ViewFormat::Jsonl;
        }
    }
    return ViewFormat::Csv;
}

QString view_file_filter() {
    return QStringLiteral("CSV files (*.csv);;JSON lines (*.jsonl)");
}

QString view_proposed_name(const QDateTime& now) {
    return QStringLiteral("events_view_%1.csv")
        .arg(now.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

QByteArray view_preamble(const QList<ViewColumn>& columns, ViewFormat format) {
    // JSON lines repeat their keys in each object, so they need no header.
    if (format == ViewFormat::Jsonl) {
        return {};
    }
    QStringList headers;
    for (const ViewColumn& column : columns) {
        headers.append(column.header);
    }
    return csv_line(headers);
}

QByteArray view_line(const QTableWidget& table, int row, const QList<ViewColumn>& columns,
                     ViewFormat format) {
    if (format == ViewFormat::Csv) {
        QStringList fields;
        for (const ViewColumn& column : columns) {
            fields.append(cell_text(table, row, column.index));
        }
        return csv_line(fields);
    }
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const ViewColumn& column : columns) {
        const QString text = cell_text(table, row, column.index);
        // The ordered object keeps keys in insertion order, which is the column order.
        object[column.key.toStdString()] =
            column.numeric ? number_or_text(text) : nlohmann::ordered_json(text.toStdString());
    }
    // An indent of -1 keeps the object on one line, and line breaks within a cell are escaped, so
    // a row never spans two lines. The replace handler substitutes invalid UTF-8 where the default
    // would throw.
    std::string line = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += '\n';
    return QByteArray::fromStdString(line);
}

QString write_view(const QTableWidget& table, const QList<ViewColumn>& columns, ViewFormat format,
                   const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return file.errorString();
    }
    // A short write counts as a failure, just as the error result -1 does.
    const auto put = [&file](const QByteArray& bytes) { return file.write(bytes) == bytes.size(); };
    if (!put(view_preamble(columns, format))) {
        return file.errorString();
    }
    for (int row = 0; row < table.rowCount(); ++row) {
        if (!put(view_line(table, row, columns, format))) {
            return file.errorString();
        }
    }
    // Writes are buffered, so bytes accepted above may fail only when they are pushed out here.
    if (!file.flush()) {
        return file.errorString();
    }
    file.close();
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}

QString rows_as_tsv(const QTableWidget& table, const QList<ViewColumn>& columns, QList<int> rows) {
    // std::unique removes only neighbouring repeats, so sorting has to come first: 4, 2, 4 becomes
    // 2, 4.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QString text;
    for (const int row : rows) {
        if (row < 0 || row >= table.rowCount()) {
            continue;
        }
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i > 0) {
                text += u'\t';
            }
            QString field = cell_text(table, row, columns.at(i).index);
            // A tab or line break within a cell would read as a separator, so each becomes one
            // blank.
            field.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
            text += field;
        }
        text += u'\n';
    }
    return text;
}

}  // namespace ravelstone
