/*
 * Lets the user show and hide result columns through a menu of checkable actions. Each toggle runs
 * _set_column_shown, which keeps the table widget, shown_columns and the saved view state in step.
 * A newly shown column is filled from the events already held, one cell per row.
 */
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableWidget>

#include "app/event_log_viewer.h"
#include "results/table_columns.h"
#include "results/table_items.h"

namespace ravelstone {

namespace {

// Fills `column` with `field` for every row, found through each row's "Time" cell.
void fill_column(QTableWidget& table, const EventRows& events, int column,
                 sources::EventField field) {
    {
        // Each setItem would otherwise emit its own dataChanged. The block ends with this scope,
        // so the single signal below, covering the whole column, still reaches the view.
        const QSignalBlocker quiet(table.model());
        for (int r = 0; r < table.rowCount(); ++r) {
            const EventRow* row = event_at(table, events, r);
            const ColumnCell cell = row != nullptr ? column_cell(*row, field) : ColumnCell{};
            table.setItem(r, column, new TableItem(cell.text, r, cell.number));
        }
    }
    if (table.rowCount() > 0) {
        QAbstractItemModel* model = table.model();
        emit model->dataChanged(model->index(0, column),
                                model->index(table.rowCount() - 1, column));
    }
}

}  // namespace

QMenu* EventLogViewer::_build_column_menu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const sources::EventField field : column_choices()) {
        QAction* action = menu->addAction(QString(sources::field_info(field).label));
        action->setCheckable(true);
        action->setChecked(column_of(shown_columns, field).has_value());
        // Connected after setChecked, so setting the initial tick does not trigger a column change
        // and a save.
        connect(action, &QAction::toggled, this,
                [this, field](bool on) { _set_column_shown(field, on); });
    }
    return menu;
}

void EventLogViewer::_set_column_shown(sources::EventField field, bool shown) {
    // Past this check a column being hidden is known to be in shown_columns, so the unchecked
    // dereference below holds.
    if (column_of(shown_columns, field).has_value() == shown) {
        return;
    }
    QHeaderView* header = table->horizontalHeader();
    const bool sorting = table->isSortingEnabled();
    // With sorting on, setItem could move a row while fill_column is still walking the rows by
    // number.
    table->setSortingEnabled(false);
    if (shown) {
        shown_columns = with_column(shown_columns, field, true);
        const int column = *column_of(shown_columns, field);
        table->insertColumn(column);
        table->setHorizontalHeaderItem(
            column, new QTableWidgetItem(QString(sources::field_info(field).label)));
        fill_column(*table, events, column, field);
    } else {
        const int column = *column_of(shown_columns, field);
        // Compared before removeColumn, which shifts the section numbers.
        const bool sorted_by_it = header->sortIndicatorSection() == column;
        table->removeColumn(column);
        shown_columns = with_column(shown_columns, field, false);
        if (sorted_by_it) {
            // The sort key is gone, so column 0, descending, takes over once sorting is turned
            // back on.
            header->setSortIndicator(0, Qt::DescendingOrder);
        }
    }
    // Equal cells keep the order shown (see TableItem), so turning sorting back on moves nothing.
    table->setSortingEnabled(sorting);
    view_state.columns = column_keys(shown_columns);
    save_view_state(view_state_path(env.settings_file), view_state);
}

}  // namespace ravelstone
