#include "app/event_log_viewer.h"

#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/debouncer.h"

namespace ravelstone {

const QString EventLogViewer::ADV_ITEM = QStringLiteral("Advanced…");

// Placeholder frame; replaced by the full construction sequence.
EventLogViewer::EventLogViewer(ViewerEnvironment environment, QWidget* parent)
    : QMainWindow(parent), env(std::move(environment)) {
    setWindowTitle(QStringLiteral("Ravelstone By Orvaline"));
    _debounce_search = new Debouncer(200, this);
    _debounce_charts = new Debouncer(150, this);
    splitter = new QSplitter(Qt::Horizontal, this);
    search_panel = _build_left_panel();
    splitter->addWidget(search_panel);
    main_panel = new QWidget;
    auto* main_layout = new QVBoxLayout(main_panel);
    query_bar = _build_query_bar();
    main_layout->addWidget(query_bar);
    splitter_v = new QSplitter(Qt::Vertical);
    splitter_v->addWidget(_build_charts_panel());
    splitter_v->addWidget(_build_table());
    main_layout->addWidget(splitter_v);
    splitter->addWidget(main_panel);
    setCentralWidget(splitter);
    status = statusBar();
    status_label = new QLabel(QStringLiteral("Ready"));
    status->addWidget(status_label);
    status_prog = new QProgressBar;
    status_prog->hide();
    status->addPermanentWidget(status_prog);
    _load_startup_settings();
}

EventLogViewer::~EventLogViewer() = default;

void EventLogViewer::_show_busy(bool on, const std::optional<QString>& text) {
    if (text) {
        status_label->setText(*text);
    }
    status_prog->setVisible(on);
}

void EventLogViewer::_set_initial_split() {}

void EventLogViewer::_startup_warmup() {}

}  // namespace ravelstone
