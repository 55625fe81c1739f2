/*
 * Reads the rows of a search and hands them one by one to a sink, newest first. stream_search
 * checks the request, then stream_rows picks a path by the channel fields: event channels or
 * classic logs, with one reader for each log and a merge under the shared row limit, or, when no
 * channel is named, one whole read that is sorted afterwards. Each path records in the same
 * StreamOutcome how many rows went out and why it ended early. The platform's warnings are
 * gathered last, also after a failed read.
 */
#include "search/search_stream.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/event_platform.h"
#include "search/search_request.h"
#include "search/search_text.h"
#include "sources/catalogue.h"
#include "sources/channel_reader.h"
#include "sources/channel_rows.h"
#include "sources/classic_reader.h"
#include "sources/classic_rows.h"
#include "sources/wall_clock.h"

namespace ravelstone {

namespace {

// Works on its own copy; a name without the prefix comes back unchanged.
QString without_prefix(QString channel) {
    channel.remove(sources::advanced_prefix);
    return channel;
}

// Dereferences both ends unchecked, relying on stream_search to have refused a request that lacks
// one.
sources::ChannelSearch channel_search(const SearchRequest& r) {
    sources::ChannelSearch search{sources::as_naive(*r.frm),
                                  sources::as_naive(*r.to),
                                  r.query,
                                  r.enabled_levels,
                                  r.event_id,
                                  r.data};
    search.zone = r.zone;
    return search;
}

// The readers of a channel search and the merge of their rows.
void stream_channels(const SearchRequest& request, platform::EventPlatform& platform,
                     const QStringList& paths, const std::atomic_bool& cancelled,
                     const sources::RowSink& sink, RowContent content, StreamOutcome& outcome) {
    sources::ChannelSearch search = channel_search(request);
    search.pack_content = content == RowContent::Packed;
    // `readers` owns the objects and `inputs` holds bare pointers to them for the merge. The
    // pointers stay valid while `readers` grows, because only the unique_ptrs move, not the
    // objects. `readers` must outlive the merge.
    std::vector<std::unique_ptr<sources::ChannelRows>> readers;
    std::vector<sources::RowInput*> inputs;
    for (const QString& path : paths) {
        // Each channel gets the full max_rows, since the newest rows may all lie in one of them.
        // The merge applies the limit again to the total, so three channels with a limit of 100
        // still give at most 100 rows.
        readers.push_back(std::make_unique<sources::ChannelRows>(platform, path, search,
                                                                 request.max_rows, &cancelled));
        inputs.push_back(readers.back().get());
    }
    const sources::MergeResult merged =
        sources::merge_newest_first(inputs, request.max_rows, cancelled, sink, request.zone);
    outcome.rows = merged.rows;
    outcome.cancelled = merged.cancelled;
    outcome.sink_stopped = merged.sink_stopped;
    // Read after the merge, which is what draws rows from the readers. A channel that reports a
    // failure does not fail the search: its reason is listed beside its path, and the rows of the
    // others stand.
    for (const auto& reader : readers) {
        outcome.unnamed_levels_left_out += reader->unnamed_levels_left_out();
        if (!reader->failure().empty()) {
            outcome.channel_failures.append(reader->path() + QStringLiteral(": ") +
                                            QString::fromStdString(reader->failure()));
        }
    }
}

// `cap` limits each log, while request.max_rows limits the merged total. For a single log the
// caller passes the same number for both; for all the classic logs it passes the smaller or larger
// share that per_cap works out.
void stream_classic(const SearchRequest& request, platform::EventPlatform& platform,
                    const QStringList& logs, int cap, const std::atomic_bool& cancelled,
                    const sources::RowSink& sink, StreamOutcome& outcome) {
    // One description of the search serves all the readers; it is const, so none can change it for
    // the others.
    const auto search = std::make_shared<const sources::ClassicSearch>(sources::classic_search(
        *request.frm, *request.to,
        sources::RowFilters{request.enabled_levels, request.query, request.event_id, request.data},
        request.zone));
    std::vector<std::unique_ptr<sources::ClassicRows>> readers;
    std::vector<sources::RowInput*> inputs;
    for (const QString& log : logs) {
        readers.push_back(
            std::make_unique<sources::ClassicRows>(platform, log, search, cap, cancelled));
        inputs.push_back(readers.back().get());
    }
    const sources::MergeResult merged =
        sources::merge_newest_first(inputs, request.max_rows, cancelled, sink, request.zone);
    outcome.rows = merged.rows;
    outcome.cancelled = merged.cancelled;
    outcome.sink_stopped = merged.sink_stopped;
}

// The three classic logs against one running total: read whole, then handed on in order.
void stream_running_total(const SearchRequest& request, platform::EventPlatform& platform,
                          const std::atomic_bool& cancelled, const sources::RowSink& sink,
                          StreamOutcome& outcome) {
    // This read returns a complete list, so the sink gets nothing until it has finished and been
    // sorted.
    EventRows rows = sources::fetch_events(platform, request.frm, request.to, request.channel,
                                           request.query, request.max_rows, request.enabled_levels,
                                           request.event_id, cancelled, request.data, request.zone);
    order_newest_first(rows);
    for (EventRow& row : rows) {
        // Tested before each row, so a cancel that came during the read above ends here before the
        // first row is handed on.
        if (cancelled.load()) {
            outcome.cancelled = true;
            return;
        }
        // Counted before the sink answers, so the row it stops on is included: a sink that returns
        // false on the third row leaves the count at 3.
        ++outcome.rows;
        if (!sink(std::move(row))) {
            outcome.sink_stopped = true;
            return;
        }
    }
}

// The order of the tests matters. A list in `channels` goes first because it replaces `channel`,
// and the prefix is tested before the plain names because a prefixed name would otherwise fall
// through to the last line and be read as a classic log.
void stream_rows(const SearchRequest& request, platform::EventPlatform& platform,
                 const std::atomic_bool& cancelled, const sources::RowSink& sink,
                 RowContent content, StreamOutcome& outcome) {
    if (!request.channels.isEmpty()) {
        stream_channels(request, platform, timeline_channels(request, platform), cancelled, sink,
                        content, outcome);
        return;
    }
    // An absent channel and an empty one are treated alike: both end in the running total below.
    const QString channel = request.channel.value_or(QString());
    if (channel.startsWith(sources::advanced_prefix)) {
        // A single event channel takes the same road as a timeline, as a merge of one input, so
        // the row limit, cancelling and the sink work alike for both.
        stream_channels(request, platform, {without_prefix(channel)}, cancelled, sink, content,
                        outcome);
        return;
    }
    if (channel == sources::all_channel_text) {
        QStringList logs;
        for (const QLatin1String log : sources::all_channels) {
            logs.append(QString(log));
        }
        stream_classic(request, platform, logs, sources::per_cap(request.max_rows), cancelled, sink,
                       outcome);
        return;
    }
    if (channel.isEmpty()) {
        stream_running_total(request, platform, cancelled, sink, outcome);
        return;
    }
    stream_classic(request, platform, {channel}, request.max_rows, cancelled, sink, outcome);
}

}  // namespace

QStringList read_warnings(platform::EventPlatform& platform) {
    QStringList lines;
    for (const std::string& line : platform.take_read_warnings()) {
        lines.append(QString::fromStdString(line));
    }
    return lines;
}

QStringList skipped_records(platform::EventPlatform& platform) {
    QStringList lines;
    for (const std::string& line : platform.take_skipped_records()) {
        lines.append(QString::fromStdString(line));
    }
    return lines;
}

QStringList timeline_channels(const SearchRequest& request, platform::EventPlatform& platform) {
    // The star has its special meaning only as the sole entry; beside other names it is kept as a
    // path like them.
    if (request.channels == QStringList{QStringLiteral("*")}) {
        return sources::list_all_event_logs(platform);
    }
    QStringList paths;
    for (const QString& channel : request.channels) {
        const QString path = without_prefix(channel);
        // Drops repeats, which would otherwise get a reader each and show their events twice. The
        // prefix is already off, so a name given with and without it counts once. The first
        // spelling and the order given are kept: "System", "SYSTEM", "Setup" becomes "System",
        // "Setup".
        const auto known = std::find_if(paths.cbegin(), paths.cend(), [&path](const QString& p) {
            return same_channel(p, path);
        });
        if (!path.isEmpty() && known == paths.cend()) {
            paths.append(path);
        }
    }
    return paths;
}

// Ignores case for the letters A to Z only: "SYSTEM" matches "system", while "É" and "é" differ.
// The size test also keeps b[i] within bounds in the loop.
bool same_channel(const QString& a, const QString& b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto lower = [](QChar c) {
        // The two cases lie 32 apart, so 'S' (83) becomes 's' (115).
        return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c;
    };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

StreamOutcome stream_search(const SearchRequest& request, platform::EventPlatform* platform,
                            const std::atomic_bool& cancelled, const sources::RowSink& sink,
                            RowContent content) {
    const auto t0 = std::chrono::steady_clock::now();
    StreamOutcome outcome;
    // The same checks in the same order as run_search_pipeline, so both refuse a request for the
    // same reason. A null platform passes them and leaves an outcome without rows.
    if (!valid_range(request)) {
        outcome.kind = SearchOutcome::Kind::InvalidRange;
    } else if (!request.data_error.isEmpty()) {
        outcome.kind = SearchOutcome::Kind::BadDataTerm;
        outcome.failure = request.data_error;
    } else if (platform) {
        try {
            stream_rows(request, *platform, cancelled, sink, content, outcome);
        } catch (...) {
            outcome.kind = SearchOutcome::Kind::FetchFailed;
            outcome.failure = describe_current_exception();
        }
        // Placed after the try block so that lines about files read before a failure are reported
        // along with it.
        outcome.read_warnings = read_warnings(*platform);
        outcome.skipped_records = skipped_records(*platform);
    }
    outcome.elapsed_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    return outcome;
}

}  // namespace ravelstone
