/*
 * Orders the cells of the results table and leads from a displayed row back to its event.
 * operator< settles ties by the sequence numbers that renumber_rows writes, so these must match
 * the displayed order before the next sort starts. event_at relies on the index stored in the
 * first cell, which fits only the list the table was filled from.
 */
#include "results/table_items.h"

#include <QHeaderView>
#include <QTableWidget>

namespace ravelstone {

bool TableItem::operator<(const QTableWidgetItem& other) const {
    // The cast below is valid only for items with this class's type value.
    if (other.type() != Type) {
        return text() < other.text();
    }
    const auto& sequenced = static_cast<const TableItem&>(other);
    int order = 0;
    if (number_ && sequenced.number_) {
        order = *number_ < *sequenced.number_ ? -1 : (*sequenced.number_ < *number_ ? 1 : 0);
    } else {
        order = text_.compare(sequenced.text_, Qt::CaseSensitive);
    }
    if (order != 0) {
        return order < 0;
    }
    // A descending sort asks "other < this"; reversing the tie-break there keeps equal rows in
    // their previous order.
    const QTableWidget* view = tableWidget();
    const bool descending =
        view != nullptr && view->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
    return descending ? seq_ > sequenced.seq_ : seq_ < sequenced.seq_;
}

void TableItem::setData(int role, const QVariant& value) {
    QTableWidgetItem::setData(role, value);
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // The base item keeps one value for both roles, so a write to either changes the text that
        // sorting compares.
        text_ = QTableWidgetItem::data(Qt::DisplayRole).toString();
    }
}

const EventRow* event_at(const QTableWidget& table, const EventRows& events, int row) {
    const QTableWidgetItem* time = table.item(row, 0);
    if (time == nullptr) {
        return nullptr;
    }
    // A cell without an index converts to 0; only the flag keeps it from being taken for the first
    // event.
    bool ok = false;
    const int index = time->data(kEventIndexRole).toInt(&ok);
    return ok && index >= 0 && index < events.size() ? &events.at(index) : nullptr;
}

void renumber_rows(QTableWidget& table) {
    const int rows = table.rowCount();
    const int columns = table.columnCount();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            QTableWidgetItem* cell = table.item(row, column);
            if (cell != nullptr && cell->type() == TableItem::Type) {
                static_cast<TableItem*>(cell)->set_seq(row);
            }
        }
    }
}

}  // namespace ravelstone
