#include "sources/newest_first_merge.h"

#include "sources/wall_clock.h"

#include <limits>
#include <optional>
#include <set>

namespace ravelstone::sources {

namespace {

struct Held {
    std::int64_t wall = 0;  // the row's local time, as seconds of a zone-less value
    qint64 event_id = 0;
    std::size_t input = 0;
    std::uint64_t sequence = 0;  // order of arrival, which is each input's own order
    mutable EventRow row;        // moved out as the row leaves; not part of the order
};

struct HeldOrder {
    bool operator()(const Held& a, const Held& b) const {
        if (a.wall != b.wall) {
            return a.wall > b.wall;
        }
        if (a.event_id != b.event_id) {
            return a.event_id > b.event_id;
        }
        if (a.input != b.input) {
            return a.input < b.input;
        }
        return a.sequence < b.sequence;
    }
};

constexpr std::int64_t kUnread = std::numeric_limits<std::int64_t>::max();

}  // namespace

MergeResult merge_newest_first(const std::vector<RowInput*>& inputs, std::int64_t max_rows,
                               const std::atomic_bool& cancelled, const RowSink& sink,
                               const DisplayZone& zone) {
    MergeResult result;
    // The latest local time each open input may still give; kUnread before its first row.
    std::vector<std::optional<std::int64_t>> frontier(inputs.size(), kUnread);
    std::set<Held, HeldOrder> held;
    std::uint64_t sequence = 0;

    while (result.rows < max_rows) {
        if (cancelled.load()) {
            result.cancelled = true;
            return result;
        }
        // The input that may still give the newest row, and how new that row may be.
        std::optional<std::size_t> source;
        std::int64_t bound = std::numeric_limits<std::int64_t>::min();
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (frontier[i] && (!source || *frontier[i] > bound)) {
                source = i;
                bound = *frontier[i];
            }
        }
        // Rows later than anything still to come have their place.
        while (!held.empty() && result.rows < max_rows && (!source || held.begin()->wall > bound)) {
            EventRow row = std::move(held.begin()->row);
            held.erase(held.begin());
            ++result.rows;
            if (!sink(std::move(row))) {
                result.sink_stopped = true;
                return result;
            }
        }
        if (!source || result.rows >= max_rows) {
            break;
        }
        std::optional<StreamRow> next = inputs[*source]->next();
        if (!next) {
            frontier[*source].reset();
            continue;
        }
        frontier[*source] = latest_wall_up_to(next->instant, zone);
        const std::int64_t wall = next->row.Time.toSecsSinceEpoch();
        const qint64 event_id = next->row.EventID;
        held.insert(Held{wall, event_id, *source, sequence++, std::move(next->row)});
    }
    return result;
}

}  // namespace ravelstone::sources
