#pragma once

#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "platform/offline/event_time.h"

namespace ravelstone::platform::offline {

class EventTree;
struct QueryExpr;

// An event-log XPath filter: the part of XPath 1.0 that the Windows event service accepts.
// The selector is `*` or `Event` with any number of predicates; inside them: child and
// attribute steps (`System/EventID`, `@SystemTime`, `*`), nested predicates, `and`, `or`,
// parentheses, the comparisons = != < <= > >=, numbers, quoted strings, `band(a, b)` and
// `timediff(t)`. Comparing a node with a number compares numerically (hexadecimal node text
// such as Keywords included); comparing a SystemTime attribute with a string compares instants
// (a text without zone is UTC; fractions of a second count). A number-valued predicate counts
// as true when non-zero, as `band()` is used; position predicates such as `[1]` are refused.
class EventQuery final {
public:
    struct ParseResult {
        std::unique_ptr<EventQuery> query;  // null when the text is refused
        std::string error;
    };

    // An empty text selects every event. `now` is the instant timediff() measures from.
    static ParseResult parse(std::string_view text, Ticks now);

    ~EventQuery();
    EventQuery(const EventQuery&) = delete;
    EventQuery& operator=(const EventQuery&) = delete;

    bool matches(const EventTree& tree) const;

    // The inclusive range that System/TimeCreated/@SystemTime of every matching event lies in,
    // as far as the query requires it through plain comparisons joined by `and`. An event with
    // exactly one such time outside it cannot match.
    struct TimeBounds {
        bool any = false;  // the query states some bound
        Ticks earliest = std::numeric_limits<Ticks>::min();
        Ticks latest = std::numeric_limits<Ticks>::max();
    };
    const TimeBounds& time_bounds() const { return bounds_; }

    // The query reads nothing of an event but its System element (an empty query included).
    bool reads_only_system() const { return system_only_; }

private:
    EventQuery() = default;

    std::unique_ptr<QueryExpr> filter_;  // null: every event
    Ticks now_ = 0;
    TimeBounds bounds_;
    bool system_only_ = true;
};

}  // namespace ravelstone::platform::offline
