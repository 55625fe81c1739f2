#pragma once

#include <cstdint>
#include <optional>

#include "app/event_row.h"

namespace ravelstone::sources {

// A row as a reader hands it on, with the instant of its event, which orders the reader's rows
// even where the local clock repeats an hour.
struct StreamRow {
    EventRow row;
    std::int64_t instant = 0;  // seconds since 1970-01-01 00:00:00 UTC
};

// One reader's rows one at a time, in the reader's own order (newest first), up to the reader's
// cap. Used by one thread at a time.
class RowInput {
public:
    virtual ~RowInput() = default;
    // The next row; nothing once the reader has ended (its cap, the end of the log, a failure,
    // a cancelled search).
    virtual std::optional<StreamRow> next() = 0;
    // Events left out only because their level has no name while every named level was asked
    // for; zero for readers that do not count them.
    virtual std::int64_t unnamed_levels_left_out() const { return 0; }
};

}  // namespace ravelstone::sources
