/*
 * Takes one search from request to ordered rows. platform_search_source wraps a platform in a
 * callable that picks one of three readers by the request's channel fields; run_search_pipeline
 * checks the request, calls such a source, sorts what it returned and times the whole. A source
 * reports failure by throwing, and run_search_pipeline turns the exception into a FetchFailed
 * outcome through describe_current_exception.
 */
#include "search/search_pipeline.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "app/event_log_viewer.h"
#include "app/trace.h"
#include "search/search_request.h"
#include "search/search_stream.h"
#include "search/search_text.h"
#include "sources/channel_reader.h"

namespace ravelstone {

// Rethrows the exception in flight to learn its type, so a caller needs only one catch (...). With
// no exception being handled, the bare throw would call std::terminate.
QString describe_current_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool valid_range(const SearchRequest& request) {
    // The presence tests come before the dereferences, so an absent end gives false instead of
    // undefined behaviour.
    return request.frm && request.to && *request.frm < *request.to;
}

SearchSource platform_search_source(std::shared_ptr<platform::EventPlatform> platform) {
    // The callable holds its own share of the platform, so it stays usable on a worker after the
    // caller has dropped its pointer.
    return [platform = std::move(platform)](const SearchRequest& r,
                                            const std::atomic_bool& cancelled) -> SourceRows {
        if (!platform) {
            return {};
        }
        if (!r.channels.isEmpty()) {
            SourceRows found;
            // The sink moves each row into `found` and returns true every time, so the collecting
            // side never asks the read to stop.
            const StreamOutcome streamed =
                stream_search(r, platform.get(), cancelled, [&found](EventRow&& row) {
                    found.rows.append(std::move(row));
                    return true;
                });
            // stream_search puts a failed read into its outcome instead of throwing. Thrown again
            // here, it reaches the same catch in run_search_pipeline as a failure of the other two
            // branches.
            if (streamed.kind == SearchOutcome::Kind::FetchFailed) {
                throw std::runtime_error(streamed.failure.toStdString());
            }
            found.unnamed_levels_left_out = streamed.unnamed_levels_left_out;
            // These lines were collected from the platform inside stream_search, so they come from
            // its outcome; the other two branches ask the platform themselves after their read.
            found.read_warnings = streamed.read_warnings;
            found.skipped_records = streamed.skipped_records;
            return found;
        }
        if (r.channel && r.channel->startsWith(sources::advanced_prefix)) {
            // As _fetch_events hands it on, with the count of unnamed levels besides.
            QString path = *r.channel;
            path.remove(sources::advanced_prefix);
            std::int64_t unnamed = 0;
            EventRows rows = sources::fetch_events_modern(*platform, r.frm, r.to, path, r.query,
                                                          r.max_rows, r.enabled_levels, r.event_id,
                                                          r.data, &unnamed, r.zone);
            SourceRows found(std::move(rows), unnamed);
            found.read_warnings = read_warnings(*platform);
            found.skipped_records = skipped_records(*platform);
            return found;
        }
        SourceRows found =
            EventLogViewer::_fetch_events(*platform, r.frm, r.to, r.channel, r.query, r.max_rows,
                                          r.enabled_levels, r.event_id, cancelled, r.data, r.zone);
        found.read_warnings = read_warnings(*platform);
        found.skipped_records = skipped_records(*platform);
        return found;
    };
}

SearchOutcome run_search_pipeline(const SearchRequest& request, const SearchSource& source,
                                  const std::atomic_bool& cancelled) {
    const auto t0 = std::chrono::steady_clock::now();
    SearchOutcome outcome;
    // Has to run before each return, or elapsed_ms stays 0. The cast cuts off fractions: 1999
    // microseconds are reported as 1 ms.
    const auto stop_clock = [&] {
        outcome.elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - t0)
                                 .count();
    };

    if (!valid_range(request)) {
        outcome.kind = SearchOutcome::Kind::InvalidRange;
        stop_clock();
        return outcome;
    }
    // Tested after the range, so a request with both an inverted range and an unreadable term ends
    // as InvalidRange.
    if (!request.data_error.isEmpty()) {
        outcome.kind = SearchOutcome::Kind::BadDataTerm;
        outcome.failure = request.data_error;
        stop_clock();
        return outcome;
    }

    try {
        SourceRows found = source ? source(request, cancelled) : SourceRows{};
        outcome.rows = std::move(found.rows);
        outcome.unnamed_levels_left_out = found.unnamed_levels_left_out;
        outcome.read_warnings = std::move(found.read_warnings);
        outcome.skipped_records = std::move(found.skipped_records);
    } catch (...) {
        outcome.kind = SearchOutcome::Kind::FetchFailed;
        outcome.failure = describe_current_exception();
        // Keeps the rule that rows are empty unless the kind is Rows.
        outcome.rows.clear();
        stop_clock();
        return outcome;
    }

    try {
        // On a copy, so that a failed ordering leaves the rows as the reader gave them.
        EventRows ordered = outcome.rows;
        order_newest_first(ordered);
        outcome.rows = std::move(ordered);
    } catch (...) {
        // The kind stays Rows: the search still shows what it read, in the source's order, and
        // only the trace tells of the failed sort.
        dprint("[WARN] sort:", describe_current_exception());
    }
    stop_clock();
    return outcome;
}

}  // namespace ravelstone
