/*
 * Turns one search into a list of rows: the channel text decides which reader and which logs serve
 * it, and each classic log is drained through its own ClassicRows. The classic paths share one
 * immutable ClassicSearch and differ in how the row limit is spread, either as a share per log
 * followed by a sort, or as one running total in reading order. Cancellation between logs keeps
 * the rows already gathered.
 */
#include "sources/classic_reader.h"

#include "platform/event_platform.h"
#include "sources/channel_reader.h"
#include "sources/classic_rows.h"

#include <algorithm>

namespace ravelstone::sources {

namespace {

// Reads one log's rows into `rows`, adding each to `count`, up to `cap` in all.
void read_log(platform::EventPlatform& platform, const QString& log_name,
              const std::shared_ptr<const ClassicSearch>& search, int cap, int& count,
              EventRows& rows, const std::atomic_bool& cancelled) {
    // The reader gets only what is left of the cap: with cap 100 and count 40 it stops after 60
    // rows.
    ClassicRows log(platform, log_name, search, cap - count, cancelled);
    while (std::optional<StreamRow> row = log.next()) {
        rows.append(std::move(row->row));
        ++count;
    }
}

bool newer_first(const EventRow& a, const EventRow& b) {
    if (a.Time != b.Time) {
        return a.Time > b.Time;
    }
    return a.EventID > b.EventID;
}

EventRows read_all_with_shares(platform::EventPlatform& platform,
                               const std::shared_ptr<const ClassicSearch>& search, int max_rows,
                               const std::atomic_bool& cancelled) {
    const int cap = per_cap(max_rows);
    EventRows rows;
    for (const QLatin1String log : all_channels) {
        if (cancelled.load()) {
            break;
        }
        // Starts afresh for each log, so a busy log cannot use up the share of the next.
        int count = 0;
        read_log(platform, QString(log), search, cap, count, rows, cancelled);
    }
    // Sorting has to precede the cut, or the log read last would lose its rows whatever their
    // time. Rows equal in Time and EventID stay in reading order.
    std::stable_sort(rows.begin(), rows.end(), newer_first);
    if (rows.size() > max_rows) {
        // A negative max_rows reads nothing, yet 0 > -5 still holds, and the size must not go
        // below zero.
        rows.resize(std::max(0, max_rows));
    }
    return rows;
}

EventRows read_with_total(platform::EventPlatform& platform, const QStringList& logs,
                          const std::shared_ptr<const ClassicSearch>& search, int max_rows,
                          const std::atomic_bool& cancelled) {
    EventRows rows;
    int total = 0;
    for (const QString& log : logs) {
        // ClassicRows opens its log before it looks at its cap, so a spent total has to stop here.
        if (cancelled.load() || total >= max_rows) {
            break;
        }
        read_log(platform, log, search, max_rows, total, rows, cancelled);
    }
    return rows;
}

}  // namespace

int per_cap(int max_rows) {
    // Integer ceiling of max_rows / 3 (division truncates toward zero, so negatives are exact).
    int share = max_rows / 3;
    if (max_rows % 3 > 0) {
        ++share;
    }
    share = std::max(1, share);
    // For 100 rows: 33, rounded up to 34, gives 44. For 5: 2 gives 12, held to 5.
    return std::min(share + 10, max_rows);
}

EventRows fetch_events(platform::EventPlatform& platform, const std::optional<QDateTime>& frm,
                       const std::optional<QDateTime>& to, const std::optional<QString>& channel,
                       const std::optional<QString>& query, int max_rows,
                       const QSet<QString>& enabled_levels, const EventIdFilter& event_id,
                       const std::atomic_bool& cancelled, const DataFilter& data,
                       const DisplayZone& zone) {
    if (channel && channel->startsWith(advanced_prefix)) {
        QString path = *channel;
        path.remove(advanced_prefix);
        return fetch_events_modern(platform, frm, to, path, query, max_rows, enabled_levels,
                                   event_id, data, nullptr, zone);
    }
    // Must come before the bounds are dereferenced below.
    if (!frm || !to) {
        return {};
    }
    const auto search = std::make_shared<const ClassicSearch>(
        classic_search(*frm, *to, RowFilters{enabled_levels, query, event_id, data}, zone));
    if (channel && *channel == all_channel_text) {
        return read_all_with_shares(platform, search, max_rows, cancelled);
    }
    if (!channel || channel->isEmpty()) {
        QStringList logs;
        for (const QLatin1String log : all_channels) {
            logs.append(QString(log));
        }
        return read_with_total(platform, logs, search, max_rows, cancelled);
    }
    return read_with_total(platform, {*channel}, search, max_rows, cancelled);
}

}  // namespace ravelstone::sources
