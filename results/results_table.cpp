#include <QAbstractItemModel>
#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QTableWidget>

#include "app/event_log_viewer.h"
#include "results/table_items.h"
#include "results/table_style.h"

namespace ravelstone {

namespace {

constexpr int kColumns = 7;
constexpr int kLevelColumn = 2;
constexpr int kMessageColumn = 6;

}  // namespace

QWidget* EventLogViewer::_build_table() {
    auto* view = new QTableWidget(0, kColumns);
    view->setHorizontalHeaderLabels(table_headers());
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setStyleSheet(table_style_sheet());

    QHeaderView* header = view->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int column = 0; column < kMessageColumn; ++column) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    view->setColumnWidth(kMessageColumn, 320);

    // Every sort reorders the rows; the cells learn their new positions so that the next sort
    // keeps equal rows in the order now shown.
    connect(view->model(), &QAbstractItemModel::layoutChanged, view,
            [view] { renumber_rows(*view); });
    connect(view, &QTableWidget::cellDoubleClicked, this, &EventLogViewer::show_event_details);
    table = view;
    return view;
}

void EventLogViewer::_display_events(const EventRows& rows) {
    _post_table(rows);
}

void EventLogViewer::_post_table(const EventRows& rows) {
    table->setUpdatesEnabled(false);
    table->setSortingEnabled(false);
    table->setColumnCount(kColumns);
    table->setHorizontalHeaderLabels(table_headers());
    // Dropping the old rows in one go is much cheaper than replacing their cells one by one.
    table->setRowCount(0);
    table->setRowCount(static_cast<int>(rows.size()));

    for (int r = 0; r < rows.size(); ++r) {
        const EventRow& row = rows.at(r);
        const QStringList texts = row_texts(row);
        for (int column = 0; column < kColumns; ++column) {
            auto* cell = new TableItem(texts.at(column), r);
            if (column == 0) {
                cell->setData(Qt::UserRole, row.Time);
            } else if (column == kLevelColumn) {
                const QString colour = level_colors.value(row.Level);
                if (!colour.isEmpty()) {
                    // Applied as parsed, an invalid colour included.
                    cell->setForeground(QColor(colour));
                }
            }
            table->setItem(r, column, cell);
        }
    }

    table->setSortingEnabled(true);
    table->sortByColumn(0, Qt::DescendingOrder);
    table->setUpdatesEnabled(true);
    events = rows;
}

}  // namespace ravelstone
