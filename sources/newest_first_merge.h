#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/event_row.h"
#include "sources/display_zone.h"
#include "sources/row_input.h"

namespace ravelstone::sources {

// Takes each row in its final place; false stops the merge (the output is gone).
using RowSink = std::function<bool(EventRow&& row)>;

struct MergeResult {
    std::int64_t rows = 0;      // rows handed to the sink
    bool sink_stopped = false;  // the sink refused a row
    bool cancelled = false;     // the flag stopped the merge
};

// Hands the rows of `inputs` to `sink` newest first, at most `max_rows`: by local time, equal
// times by EventID highest first, then by input (the first listed first) and each input's own
// order; the order a stable sort of all the inputs' rows, one input after the other, gives.
// Each input must give its rows newest first by instant. A row is handed on as soon as no row
// still to come can precede it: the merge holds about two rows per input (those of the latest
// second each input has reached, and the next it read), and after the clock was set back those
// the repeated hour may still precede, whatever `max_rows`. A row an input gives out of its
// order (a log whose clock jumped), newer than rows already handed on, comes after them, in its
// place among the rows still held. `cancelled` is looked at before each row. `zone` is the clock
// of the rows' Time (the local clock by default).
MergeResult merge_newest_first(const std::vector<RowInput*>& inputs, std::int64_t max_rows,
                               const std::atomic_bool& cancelled, const RowSink& sink,
                               const DisplayZone& zone = {});

}  // namespace ravelstone::sources
