#include "sources/classic_reader.h"

#include "platform/event_platform.h"
#include "sources/channel_reader.h"
#include "sources/classic_rows.h"

#include <algorithm>

namespace ravelstone::sources {

namespace {

// Reads one log's rows into `rows`, adding each to `count`, up to `cap` in all. With `more`,
// also tells whether the log held one more matching row past the cap.
void read_log(platform::EventPlatform& platform, const QString& log_name,
              const std::shared_ptr<const ClassicSearch>& search, int cap, int& count,
              EventRows& rows, const std::atomic_bool& cancelled, QStringList* notes,
              bool* more = nullptr) {
    ClassicRows log(platform, log_name, search, cap - count, cancelled);
    if (more) {
        log.look_past_cap();
    }
    while (std::optional<StreamRow> row = log.next()) {
        rows.append(std::move(row->row));
        ++count;
    }
    if (const QString note = log.content_note(); notes && !note.isEmpty()) {
        notes->append(note);
    }
    if (more) {
        *more = log.more();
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
                               const std::atomic_bool& cancelled, QStringList* notes, bool* more) {
    const int cap = per_cap(max_rows);
    EventRows rows;
    bool any_more = false;
    for (const QLatin1String log : all_channels) {
        if (cancelled.load()) {
            break;
        }
        int count = 0;
        bool log_more = false;
        read_log(platform, QString(log), search, cap, count, rows, cancelled, notes,
                 more ? &log_more : nullptr);
        any_more = any_more || log_more;
    }
    std::stable_sort(rows.begin(), rows.end(), newer_first);
    any_more = any_more || rows.size() > max_rows;
    if (rows.size() > max_rows) {
        rows.resize(std::max(0, max_rows));
    }
    if (more) {
        *more = any_more && !cancelled.load();
    }
    return rows;
}

EventRows read_with_total(platform::EventPlatform& platform, const QStringList& logs,
                          const std::shared_ptr<const ClassicSearch>& search, int max_rows,
                          const std::atomic_bool& cancelled, QStringList* notes, bool* more) {
    EventRows rows;
    int total = 0;
    qsizetype next_log = 0;
    bool last_more = false;
    for (; next_log < logs.size(); ++next_log) {
        if (cancelled.load() || total >= max_rows) {
            break;
        }
        read_log(platform, logs[next_log], search, max_rows, total, rows, cancelled, notes,
                 more ? &last_more : nullptr);
    }
    if (!more) {
        return rows;
    }
    // The running total stopped the reading: the log it stopped in, or one of those it never
    // reached, may hold one more.
    bool found = total >= max_rows && last_more;
    for (; total >= max_rows && !found && next_log < logs.size() && !cancelled.load(); ++next_log) {
        ClassicRows probe(platform, logs[next_log], search, 0, cancelled);
        probe.look_past_cap();
        probe.next();
        found = probe.more();
    }
    *more = found && !cancelled.load();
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
    return std::min(share + 10, max_rows);
}

EventRows fetch_events(platform::EventPlatform& platform, const std::optional<QDateTime>& frm,
                       const std::optional<QDateTime>& to, const std::optional<QString>& channel,
                       const std::optional<QString>& query, int max_rows,
                       const QSet<QString>& enabled_levels, const EventIdFilter& event_id,
                       const std::atomic_bool& cancelled, const DataFilter& data,
                       const DisplayZone& zone, QStringList* content_notes,
                       const ReadOptions& options) {
    if (options.more_match) {
        *options.more_match = false;
    }
    if (channel && channel->startsWith(advanced_prefix)) {
        QString path = *channel;
        path.remove(advanced_prefix);
        return fetch_events_modern(platform, frm, to, path, query, max_rows, enabled_levels,
                                   event_id, data, nullptr, zone, options);
    }
    if (!frm || !to) {
        return {};
    }
    ClassicSearch classic =
        classic_search(*frm, *to, RowFilters{enabled_levels, query, event_id, data}, zone);
    classic.keep_copies = options.keep_copies;
    const auto search = std::make_shared<const ClassicSearch>(std::move(classic));
    if (channel && *channel == all_channel_text) {
        return read_all_with_shares(platform, search, max_rows, cancelled, content_notes,
                                    options.more_match);
    }
    if (!channel || channel->isEmpty()) {
        QStringList logs;
        for (const QLatin1String log : all_channels) {
            logs.append(QString(log));
        }
        return read_with_total(platform, logs, search, max_rows, cancelled, content_notes,
                               options.more_match);
    }
    return read_with_total(platform, {*channel}, search, max_rows, cancelled, content_notes,
                           options.more_match);
}

}  // namespace ravelstone::sources
