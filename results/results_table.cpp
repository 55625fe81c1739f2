#include <QAbstractItemModel>
#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTableWidget>

#include <functional>

#include "app/event_log_viewer.h"
#include "results/table_columns.h"
#include "results/table_items.h"
#include "results/table_style.h"

namespace ravelstone {

namespace {

constexpr int kColumns = 7;
constexpr int kLevelColumn = 2;
constexpr int kMessageColumn = 6;

// Takes the copy shortcut from the watched view: its own would copy the current cell alone.
class CopyKeyAction final : public QObject {
public:
    CopyKeyAction(QObject* parent, std::function<void()> action)
        : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            action_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

}  // namespace

QWidget* EventLogViewer::_build_table() {
    auto* view = new QTableWidget(0, kColumns);
    view->setHorizontalHeaderLabels(table_headers());
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows at once, for Ctrl+C; the event pane follows the current row.
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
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
    view->installEventFilter(new CopyKeyAction(view, [this] { _copy_selected_rows(); }));
    table = view;
    return view;
}

void EventLogViewer::_display_events(const EventRows& rows) {
    _post_table(rows);
}

void EventLogViewer::_post_table(const EventRows& rows) {
    // Fitting columns to their contents measures up to a thousand cells per column; done at each
    // row-count change and sort of the fill it would cost several times what the fill does, so
    // the columns are fitted once, at the end.
    QHeaderView* header = table->horizontalHeader();
    table->setUpdatesEnabled(false);
    for (int column = 0; column < kMessageColumn; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    }
    table->setSortingEnabled(false);
    const int columns = kColumns + static_cast<int>(shown_columns.size());
    table->setColumnCount(columns);
    table->setHorizontalHeaderLabels(headers_with(shown_columns));
    // Dropping the old rows in one go is much cheaper than replacing their cells one by one.
    table->setRowCount(0);
    table->setRowCount(static_cast<int>(rows.size()));

    {
        // One change notice for the whole fill instead of one per cell: with sorting off, the
        // notice is all that setItem reports, and the views need it only once.
        const QSignalBlocker quiet(table->model());
        for (int r = 0; r < rows.size(); ++r) {
            const EventRow& row = rows.at(r);
            const QStringList texts = row_texts(row);
            for (int column = 0; column < kColumns; ++column) {
                auto* cell = new TableItem(texts.at(column), r);
                if (column == 0) {
                    cell->setData(Qt::UserRole, row.Time);
                    cell->setData(kEventIndexRole, r);
                } else if (column == kLevelColumn) {
                    const QString colour = level_colors.value(row.Level);
                    if (!colour.isEmpty()) {
                        // Applied as parsed, an invalid colour included.
                        cell->setForeground(QColor(colour));
                    }
                }
                table->setItem(r, column, cell);
            }
            for (int extra = 0; extra < static_cast<int>(shown_columns.size()); ++extra) {
                const ColumnCell value = column_cell(row, shown_columns[extra]);
                table->setItem(r, kColumns + extra, new TableItem(value.text, r, value.number));
            }
        }
    }
    if (!rows.isEmpty()) {
        QAbstractItemModel* model = table->model();
        emit model->dataChanged(model->index(0, 0),
                                model->index(model->rowCount() - 1, columns - 1));
    }

    table->setSortingEnabled(true);
    table->sortByColumn(0, Qt::DescendingOrder);
    for (int column = 0; column < kMessageColumn; ++column) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    table->setUpdatesEnabled(true);
    events = rows;
}

}  // namespace ravelstone
