#include "app/event_log_viewer.h"

namespace ravelstone {

void EventLogViewer::_on_channel_changed(int) {}
void EventLogViewer::_revert_channel_selection() {}

}  // namespace ravelstone
