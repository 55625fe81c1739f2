/*
 * Builds the main window, wires its signals to handlers and takes it down again. The constructor
 * lays out the panels, loads the settings, starts the read of the logs' overview and then leaves
 * the rest to timers, so that the split and the first search run from the event loop. Two
 * debouncers stand between bursts of changes and run_search or refresh_charts. Results come back
 * through tableReady and chartsReady, progress through statusChanged and busyChanged. The
 * destructor detaches the workers' two channels before anything else goes.
 */
#include "app/event_log_viewer.h"

#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/debouncer.h"
#include "app/fonts.h"
#include "app/initial_split.h"
#include "app/ui_link.h"
#include "search/search_relay.h"

namespace ravelstone {

const QString EventLogViewer::ADV_ITEM = QStringLiteral("Advanced…");

// Members are initialised in the order the class declares them: `env` takes over `environment`
// first, then `_platform` and `_logs` are copied from it. Declaring either above `env` would read
// it before it exists.
EventLogViewer::EventLogViewer(ViewerEnvironment environment, QWidget* parent)
    : QMainWindow(parent),
      env(std::move(environment)),
      _platform(env.platform),
      _logs(env.logs),
      _relay(std::make_shared<SearchRelay>(this)),
      _link(std::make_shared<UiLink>(this)) {
    setWindowTitle(QStringLiteral("Ravelstone By Orvaline"));
    // Relative on purpose: the icon is looked for in the working directory. A missing or
    // unreadable file still makes a (blank) icon, which would hide the toolkit's default: set
    // only one that has images.
    const QIcon icon(QStringLiteral("appicon.ico"));
    if (!icon.availableSizes().isEmpty()) {
        setWindowIcon(icon);
    }
    resize(1200, 700);
    setMinimumSize(1100, 640);

    font_label = ui_font(10);
    font_label_compact = ui_font(9);
    font_input = ui_font(10);
    font_input_compact = ui_font(9);
    font_button_bold = ui_font(10, true);
    font_button_bold_compact = ui_font(9, true);
    font_status = ui_font(9);

    events.clear();
    _cancel_flag.reset();
    _search_thread.reset();

    // Before any panel: the panels connect their widgets to these.
    _debounce_search = new Debouncer(200, this);
    connect(_debounce_search, &Debouncer::trigger, this, &EventLogViewer::run_search);
    _debounce_charts = new Debouncer(150, this);
    connect(_debounce_charts, &Debouncer::trigger, this, &EventLogViewer::refresh_charts);

    // Widgets made here without a parent get one when they join a layout, a splitter, the status
    // bar or the window itself, so Qt deletes them with the window.
    auto* root = new QWidget;
    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);
    setCentralWidget(root);

    splitter = new QSplitter(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);
    root_layout->addWidget(splitter);

    search_panel = _build_left_panel();
    // The limits leave room for the 220 that initial_split gives this panel; the operator can drag
    // it only between 200 and 240.
    search_panel->setMinimumWidth(200);
    search_panel->setMaximumWidth(240);
    splitter->addWidget(search_panel);

    main_panel = new QWidget;
    auto* main_layout = new QVBoxLayout(main_panel);
    main_layout->setContentsMargins(8, 8, 8, 8);
    main_layout->setSpacing(8);
    query_bar = _build_query_bar();
    main_layout->addWidget(query_bar);
    splitter_v = new QSplitter(Qt::Vertical);
    splitter_v->setHandleWidth(6);
    splitter_v->addWidget(_build_charts_panel());
    auto* table_pane = new QWidget;
    auto* table_layout = new QVBoxLayout(table_pane);
    table_layout->setContentsMargins(0, 0, 0, 0);
    QWidget* built_table = _build_table();
    // The results pane takes whatever widget _build_table returned, but `table` is set here only
    // if that is a QTableWidget.
    if (auto* as_table = qobject_cast<QTableWidget*>(built_table)) {
        table = as_table;
    }
    table_layout->addWidget(_build_results_pane(built_table));
    splitter_v->addWidget(table_pane);
    main_layout->addWidget(splitter_v);
    splitter->addWidget(main_panel);

    status = statusBar();
    status->setSizeGripEnabled(false);
    status_label = new QLabel(QStringLiteral("Ready"));
    status_label->setFont(font_status);
    status->addWidget(status_label);
    status_note = new QLabel;
    status_note->setFont(font_status);
    // Rich text for the link the note may offer; what it says is escaped (status_note_markup).
    status_note->setTextFormat(Qt::RichText);
    // QLabel does not open links itself unless told to, so a click only emits linkActivated and
    // _on_note_link decides what it does.
    status_note->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(status_note, &QLabel::linkActivated, this, &EventLogViewer::_on_note_link);
    status_note->hide();
    status->addWidget(status_note);
    status->addWidget(new QLabel(QStringLiteral("   ")));
    logs_label = new QLabel;
    logs_label->setFont(font_status);
    status->addPermanentWidget(logs_label);
    status_prog = new QProgressBar;
    status_prog->setMaximumWidth(180);
    // An empty range makes QProgressBar show a moving busy indicator instead of a percentage.
    status_prog->setRange(0, 0);
    status->addPermanentWidget(status_prog);
    status_prog->hide();

    connect(this, &EventLogViewer::statusChanged, status_label, &QLabel::setText);
    // The lambda is needed because _show_busy takes a second parameter: its default value is not
    // part of the member pointer, so a direct connect would not compile.
    connect(this, &EventLogViewer::busyChanged, this, [this](bool on) { _show_busy(on); });
    connect(this, &EventLogViewer::tableReady, this, &EventLogViewer::_display_events);
    connect(this, &EventLogViewer::chartsReady, this, &EventLogViewer::_plot_graphs);

    _load_startup_settings();

    _build_file_menu();
    // The result is not needed: the first search is queued below whether or not the read could
    // start.
    _read_logs_snapshot(false);

    // Zero-delay timers fire in the order they were started, at the event loop's first pass.
    QTimer::singleShot(0, this, &EventLogViewer::_set_initial_split);
    _show_busy(true, QStringLiteral(
                         "Starting up… building log caches (first run may take a few seconds)…"));
    // Runs after the zero-delay steps. It only starts the debouncers, so their triggers come at
    // the earliest about 200 ms (charts) and 250 ms (search) after this line.
    QTimer::singleShot(50, this, &EventLogViewer::_startup_warmup);
    QTimer::singleShot(0, this, &EventLogViewer::run_search);
}

EventLogViewer::~EventLogViewer() {
    // First of all: from here on no worker can queue anything for this window.
    _relay->detach();
    _link->detach();
    // A window whose pane the operator never resized leaves the view-state file untouched.
    if (_pane_size_changed) {
        save_view_state(view_state_path(env.settings_file), view_state);
    }
}

// Without `text` the label keeps its words, so _startup_warmup can switch the indicator on and
// leave the start-up message standing. A text that is present but empty clears the label.
void EventLogViewer::_show_busy(bool on, const std::optional<QString>& text) {
    if (text) {
        status_label->setText(*text);
    }
    status_prog->setVisible(on);
}

// Needs the splitters' real sizes, hence the timer rather than a call in the constructor. A
// splitter 1200 wide gets 220 and 980. The pane inside the lower half is restored last, once the
// space around it has been set.
void EventLogViewer::_set_initial_split() {
    const InitialSplit split = initial_split(splitter->width(), splitter_v->height());
    splitter->setSizes({split.panel, split.main});
    splitter_v->setSizes({split.charts, split.table});
    _restore_pane_size();
}

void EventLogViewer::_startup_warmup() {
    _show_busy(true);
    _debounce_search->call();
    _debounce_charts->call();
}

}  // namespace ravelstone
