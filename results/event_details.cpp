#include "app/event_log_viewer.h"

namespace ravelstone {

void EventLogViewer::show_event_details(int, int) {}

}  // namespace ravelstone
