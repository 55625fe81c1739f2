#include <QModelIndex>
#include <QWidget>

#include "app/event_log_viewer.h"

namespace ravelstone {

QWidget* EventLogViewer::_build_left_panel() {
    return new QWidget;
}
QWidget* EventLogViewer::_build_query_bar() {
    return new QWidget;
}
void EventLogViewer::reset_view() {}
void EventLogViewer::_dec_max_records() {}
void EventLogViewer::_inc_max_records() {}
void EventLogViewer::_on_range_change() {}
void EventLogViewer::_on_range_inputs() {}
QSet<QString> EventLogViewer::_get_enabled_levels() const {
    return {};
}
void EventLogViewer::_toggle_level_check(const QModelIndex&) {}

}  // namespace ravelstone
