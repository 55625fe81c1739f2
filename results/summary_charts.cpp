#include <QWidget>

#include "app/event_log_viewer.h"

namespace ravelstone {

QWidget* EventLogViewer::_build_charts_panel() {
    return new QWidget;
}
void EventLogViewer::_plot_graphs(const EventRows&) {}
void EventLogViewer::refresh_charts() {
    _plot_graphs(events);
}

}  // namespace ravelstone
