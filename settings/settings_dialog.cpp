#include "app/event_log_viewer.h"

namespace ravelstone {

void EventLogViewer::_load_startup_settings() {}
void EventLogViewer::show_settings_dialog() {}
void EventLogViewer::_save_settings(QDialog*) {}

}  // namespace ravelstone
