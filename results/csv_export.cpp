#include "app/event_log_viewer.h"

namespace ravelstone {

void EventLogViewer::export_csv() {}

}  // namespace ravelstone
