#pragma once

#include <QString>

#include <atomic>
#include <memory>

#include "app/event_row.h"
#include "app/viewer_environment.h"

namespace ravelstone {

struct SearchRequest;

namespace platform {
class EventPlatform;
}

// What one search came to, before anything of it is reported. Every front end (the window's
// worker, the command line) runs a search through run_search_pipeline and only words and
// delivers the outcome its own way, so both give the same rows for the same request.
struct SearchOutcome {
    enum class Kind {
        Rows,          // also zero rows, and a cancelled classic read with the rows read so far
        InvalidRange,  // From or To absent, or From not earlier than To: nothing was read
        FetchFailed,   // the event sources failed; `failure` describes it
        BadDataTerm,   // an event-data term could not be read: nothing was read; `failure` is
                       // the status line, which names the term
    };
    Kind kind = Kind::Rows;
    EventRows rows;  // newest first; empty unless Rows
    QString failure;
    qint64 elapsed_ms = 0;  // range check, fetch and ordering, whole milliseconds
    // Events of a channel search that the Levels filter left out because their level has no
    // name (Security's audit events carry level 0), so that the status can say so.
    qint64 unnamed_levels_left_out = 0;
    // Log files whose reading stopped early, each "file: why", so that the status can say so.
    QStringList read_warnings;
    // Log files with records skipped as damaged, one line each, so that the status can say so.
    QStringList skipped_records;
    // Classic logs whose records came without their names (sources::ClassicRows::content_note),
    // so that the status can say so.
    QStringList content_notes;
};

// The exception being handled, as text; call only inside a catch block.
QString describe_current_exception();

// True exactly when both ends are present and From is strictly earlier than To.
bool valid_range(const SearchRequest& request);

// The event sources over a platform: _fetch_events with the request's seven fields, or for a
// timeline of channels its rows merged newest first (see stream_search). A channel search counts
// the events left out for a level without a name. A null platform finds nothing.
SearchSource platform_search_source(std::shared_ptr<platform::EventPlatform> platform);

// Range check, the check that the event-data terms were read, fetch through `source` (a null source
// finds nothing), then the ordering newest first (equal times by EventID, highest first, stable). A
// failed ordering leaves the rows as the source gave them. Failures of anything but the fetch and
// the ordering are thrown.
SearchOutcome run_search_pipeline(const SearchRequest& request, const SearchSource& source,
                                  const std::atomic_bool& cancelled);

}  // namespace ravelstone
