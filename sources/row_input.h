#pragma once

#include <atomic>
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
    // Once next() has given nothing: whether the rows ended at the reader's cap while one more
    // event matched. Only a reader told to look past its cap looks (and reads on until that
    // event, or the end of what it reads); any other says false.
    virtual bool more() const { return false; }
};

// What a search asks of its readers beyond its filters.
struct ReadOptions {
    // Collected logs: every copy of an event that several files hold is a row of its own (else
    // the first file's, naming the others in its Copies).
    bool keep_copies = false;
    // When set, the readers look for one more matching event past their cap and say here
    // whether there was one: more match than were given.
    bool* more_match = nullptr;
    // Stops that look at the next event once set (a reader that runs to its end whatever the
    // search's flag says still looks no further); null: it runs to what it finds.
    const std::atomic_bool* cancelled = nullptr;
};

}  // namespace ravelstone::sources
