#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QTableWidget>

#include <algorithm>
#include <functional>

#include "app/event_log_viewer.h"
#include "results/event_view.h"
#include "results/table_columns.h"
#include "results/table_items.h"

namespace ravelstone {

namespace {

constexpr int kDefaultPaneWidth = 340;

// Runs an action when Enter or Return reaches the watched view, in place of the view's own
// handling (which would only emit `activated`).
class EnterKeyAction final : public QObject {
public:
    EnterKeyAction(QObject* parent, std::function<void()> action)
        : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                action_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

}  // namespace

QWidget* EventLogViewer::_build_results_pane(QWidget* table_widget) {
    view_state = load_view_state(view_state_path(env.settings_file));

    results_split = new QSplitter(Qt::Horizontal);
    results_split->addWidget(table_widget);
    event_pane = new EventView;
    results_split->addWidget(event_pane);
    results_split->setCollapsible(0, false);
    results_split->setStretchFactor(0, 1);
    results_split->setStretchFactor(1, 0);
    _restore_pane_size();
    connect(results_split, &QSplitter::splitterMoved, this, [this] {
        view_state.pane_size = results_split->sizes().value(1);
        _pane_size_changed = true;
    });

    if (table == nullptr) {
        return results_split;
    }
    connect(table, &QTableWidget::itemSelectionChanged, this,
            &EventLogViewer::_show_selected_event);
    // Ctrl+click moves the current row within a selection that stays the same.
    connect(table, &QTableWidget::currentCellChanged, this, &EventLogViewer::_show_selected_event);
    table->installEventFilter(new EnterKeyAction(table, [this] {
        if (table->currentRow() >= 0) {
            show_event_details(table->currentRow(), 0);
        }
    }));

    shown_columns = columns_from_keys(view_state.columns);
    table->setColumnCount(kBaseColumns + static_cast<int>(shown_columns.size()));
    table->setHorizontalHeaderLabels(headers_with(shown_columns));
    QHeaderView* header = table->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = _build_column_menu(table);
        menu->exec(table->horizontalHeader()->mapToGlobal(at));
        menu->deleteLater();
    });
    return results_split;
}

void EventLogViewer::_show_selected_event() {
    // The current row while it is selected, else the topmost row selected: with several rows
    // selected the pane follows the one the keyboard or the last click stands on.
    int shown = -1;
    const int current = table->currentRow();
    if (current >= 0 && table->selectionModel()->isRowSelected(current, QModelIndex())) {
        shown = current;
    } else {
        for (const QTableWidgetSelectionRange& range : table->selectedRanges()) {
            shown = shown < 0 ? range.topRow() : std::min(shown, range.topRow());
        }
    }
    const EventRow* row = shown < 0 ? nullptr : event_at(*table, events, shown);
    if (row != nullptr) {
        event_pane->show_event(*row);
    } else {
        event_pane->clear_event();
    }
}

void EventLogViewer::_restore_pane_size() {
    const int pane = view_state.pane_size.value_or(kDefaultPaneWidth);
    // Before the window is shown the splitter has no width yet; the table's share then grows
    // with it (stretch factor), the pane keeps its width.
    const int total = std::max(results_split->width(), pane + 1);
    results_split->setSizes({total - pane, pane});
}

}  // namespace ravelstone
