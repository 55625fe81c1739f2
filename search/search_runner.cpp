#include "app/event_log_viewer.h"

namespace ravelstone {

void EventLogViewer::run_search() {}
void EventLogViewer::cancel_search() {}
SearchRequest EventLogViewer::_take_request() const {
    return {};
}
bool EventLogViewer::_validate_range(const SearchRequest& request) {
    return request.frm && request.to && *request.frm < *request.to;
}
void EventLogViewer::_enable() {}

}  // namespace ravelstone
