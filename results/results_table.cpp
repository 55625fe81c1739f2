#include <QTableWidget>

#include "app/event_log_viewer.h"

namespace ravelstone {

QWidget* EventLogViewer::_build_table() {
    table = new QTableWidget(0, 7);
    return table;
}
void EventLogViewer::_display_events(const EventRows& rows) {
    _post_table(rows);
}
void EventLogViewer::_post_table(const EventRows& rows) {
    events = rows;
}

}  // namespace ravelstone
