#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

#include "search/search_pipeline.h"
#include "sources/newest_first_merge.h"

namespace ravelstone {

struct SearchRequest;

namespace platform {
class EventPlatform;
}

// What a streamed search came to; its rows went to the sink as they were found.
struct StreamOutcome {
    SearchOutcome::Kind kind = SearchOutcome::Kind::Rows;
    QString failure;
    qint64 rows = 0;
    qint64 elapsed_ms = 0;
    qint64 unnamed_levels_left_out = 0;
    bool cancelled = false;     // the flag ended it: the rows handed on are complete, no more
    bool sink_stopped = false;  // the sink refused a row
    // Channels of a timeline that could not be read to their end, each "path: why". The other
    // channels' rows stand: one log that cannot be read does not hide the rest.
    QStringList channel_failures;
    // Log files whose reading stopped early though the search went on (platform::EventPlatform::
    // take_read_warnings), each "file: why".
    QStringList read_warnings;
    // Log files with records that reading skipped as damaged (platform::EventPlatform::
    // take_skipped_records), one line each.
    QStringList skipped_records;
    // Classic logs whose records came without their content although it was asked for, one
    // line each (sources::ClassicRows::content_note).
    QStringList content_notes;
};

// The channels a request's timeline reads: its `channels` with every "Advanced: " removed, each
// once (as same_channel tells) in the order given, or for the single entry "*" every channel the
// platform enumerates.
QStringList timeline_channels(const SearchRequest& request, platform::EventPlatform& platform);

// platform::EventPlatform::take_read_warnings, as text.
QStringList read_warnings(platform::EventPlatform& platform);
// platform::EventPlatform::take_skipped_records, as text.
QStringList skipped_records(platform::EventPlatform& platform);

// Whether two channel names name one channel: the event log compares them without regard to
// ASCII case, so a timeline reads such names once.
bool same_channel(const QString& a, const QString& b);

// Runs a search and hands its rows to `sink` in the order run_search_pipeline gives them (newest
// first, equal times by EventID highest first, stably), each as soon as its place is certain:
// one channel and a timeline merge their readers newest first, at most max_rows in all; "All"
// merges the three classic logs, each up to its share; a single classic log is one reader. Only
// the three classic logs against one running total (an empty channel) are read whole, at most
// max_rows rows, before the first is handed on: which rows the later logs give depends on how
// many the earlier ones had. A null platform finds nothing. `cancelled` stops the search at the
// next row. Every failure is caught and described. With RowContent::AsRead the rows' event
// content is not packed, for a sink that writes each row at once and drops it.
enum class RowContent { Packed, AsRead };
StreamOutcome stream_search(const SearchRequest& request, platform::EventPlatform* platform,
                            const std::atomic_bool& cancelled, const sources::RowSink& sink,
                            RowContent content = RowContent::Packed);

}  // namespace ravelstone
