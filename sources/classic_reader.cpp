#include "sources/classic_reader.h"

#include "app/trace.h"
#include "platform/event_platform.h"
#include "sources/channel_reader.h"
#include "sources/event_content_xml.h"
#include "sources/level_names.h"
#include "sources/row_filters.h"
#include "sources/row_sieve.h"
#include "sources/wall_clock.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

namespace ravelstone::sources {

namespace {

// A log's reading ends after this many batches lying wholly before `frm`: reading runs newest
// first, so once it is past the range nothing further can match.
constexpr int older_batches_to_stop = 2;

struct Filters {
    QDateTime frm;  // zone-less local wall clock
    QDateTime to;
    // The earliest instant, in whole seconds since the epoch, whose local time is `frm` or later.
    // Records come in falling instants, but their local times repeat an hour when the clock is
    // set back: only an instant tells that nothing older can lie in the range.
    std::int64_t frm_earliest;
    RowFilters row;
    // The same tests for the platform to apply as it decodes (null when they keep everything).
    std::shared_ptr<const RowSieve> sieve;
};

// The row of a record that passes every filter; nothing otherwise. The account lookup is made
// only for such records.
std::optional<EventRow> take_record(platform::EventPlatform& platform,
                                    const platform::ClassicRecord& record, const QDateTime& time,
                                    const QString& log_name, const Filters& filters) {
    if (!time.isValid() || time < filters.frm || time > filters.to) {
        return std::nullopt;
    }
    std::optional<platform::EventContent> content = classic_record_passes(record, filters.row);
    if (!content) {
        return std::nullopt;
    }
    QString user;
    if (record.user_sid) {
        if (const std::optional<std::string> name =
                platform.lookup_account_name(*record.user_sid)) {
            user = QString::fromStdString(*name);
        }
    }
    const QString message =
        record.strings.empty() ? QString() : QString::fromStdString(record.strings.front());
    return EventRow{time,
                    log_name,
                    map_legacy_event_type(record.event_type),
                    static_cast<qint64>(record.event_id),
                    QString::fromStdString(record.source),
                    message,
                    user,
                    std::make_shared<const platform::EventContent>(std::move(*content))};
}

void warn_read_failed(const QString& log_name, const std::string& description) {
    dprint("[WARN] Channel read failed:", log_name, description);
}

// Reads one log newest first into `rows`, adding each row taken to `count`, until `count`
// reaches `cap`, the log ends, the search is cancelled, the reading has passed `frm`, or a
// failure. A failure ends this log only; its rows stay. The handle closes on every path.
void read_log(platform::EventPlatform& platform, const QString& log_name, const Filters& filters,
              int cap, int& count, EventRows& rows, const std::atomic_bool& cancelled) {
    try {
        platform::OpenClassicResult opened = platform.open_classic_log(
            std::string(server.data(), server.size()), log_name.toStdString());
        if (!opened.log) {
            warn_read_failed(log_name, opened.error);
            return;
        }
        if (filters.sieve) {
            opened.log->set_sieve(filters.sieve);
        }
        int older_batches = 0;
        while (!cancelled.load() && count < cap) {
            const platform::ReadBatch batch = opened.log->read_next();
            if (batch.outcome == platform::ReadOutcome::EndOfLog) {
                return;
            }
            if (batch.outcome == platform::ReadOutcome::Failed) {
                warn_read_failed(log_name, batch.error);
                return;
            }
            if (batch.records.empty() && batch.passed_over == 0) {
                return;
            }
            bool wholly_older =
                batch.passed_over == 0 || batch.passed_over_latest < filters.frm_earliest;
            for (const platform::ClassicRecord& record : batch.records) {
                if (record.time_generated >= filters.frm_earliest) {
                    wholly_older = false;
                }
                const QDateTime time = local_naive_from_epoch(record.time_generated);
                if (std::optional<EventRow> row =
                        take_record(platform, record, time, log_name, filters)) {
                    rows.append(std::move(*row));
                    if (++count >= cap) {
                        return;
                    }
                }
            }
            // Only batches older than the range count: batches newer than `to` are what a
            // search of an earlier window has to read through to reach its records.
            if (wholly_older && ++older_batches >= older_batches_to_stop) {
                return;
            }
        }
    } catch (const std::exception& e) {
        // The platform reports failures as values; anything thrown still ends this log only.
        warn_read_failed(log_name, e.what());
    }
}

// A fraction of a second is cut off, which can only count a batch as not older.
std::int64_t earliest_instant(const QDateTime& frm) {
    const QDateTime utc = local_naive_to_utc_naive(frm, Occurrence::Earlier);
    // Without an instant no batch counts as older: the log is read to its end.
    return utc.isValid() ? utc.toSecsSinceEpoch() : std::numeric_limits<std::int64_t>::min();
}

bool newer_first(const EventRow& a, const EventRow& b) {
    if (a.Time != b.Time) {
        return a.Time > b.Time;
    }
    return a.EventID > b.EventID;
}

EventRows read_all_with_shares(platform::EventPlatform& platform, const Filters& filters,
                               int max_rows, const std::atomic_bool& cancelled) {
    const int cap = per_cap(max_rows);
    EventRows rows;
    for (const QLatin1String log : all_channels) {
        if (cancelled.load()) {
            break;
        }
        int count = 0;
        read_log(platform, QString(log), filters, cap, count, rows, cancelled);
    }
    std::stable_sort(rows.begin(), rows.end(), newer_first);
    if (rows.size() > max_rows) {
        rows.resize(std::max(0, max_rows));
    }
    return rows;
}

EventRows read_with_total(platform::EventPlatform& platform, const QStringList& logs,
                          const Filters& filters, int max_rows, const std::atomic_bool& cancelled) {
    EventRows rows;
    int total = 0;
    for (const QString& log : logs) {
        if (cancelled.load() || total >= max_rows) {
            break;
        }
        read_log(platform, log, filters, max_rows, total, rows, cancelled);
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
    return std::min(share + 10, max_rows);
}

EventRows fetch_events(platform::EventPlatform& platform, const std::optional<QDateTime>& frm,
                       const std::optional<QDateTime>& to, const std::optional<QString>& channel,
                       const std::optional<QString>& query, int max_rows,
                       const QSet<QString>& enabled_levels, const EventIdFilter& event_id,
                       const std::atomic_bool& cancelled, const DataFilter& data) {
    if (channel && channel->startsWith(advanced_prefix)) {
        QString path = *channel;
        path.remove(advanced_prefix);
        return fetch_events_modern(platform, frm, to, path, query, max_rows, enabled_levels,
                                   event_id, data);
    }
    if (!frm || !to) {
        return {};
    }
    RowFilters row{enabled_levels, query, event_id, data};
    std::shared_ptr<const RowSieve> sieve = RowSieve::of(row);
    const Filters filters{.frm = as_naive(*frm),
                          .to = as_naive(*to),
                          .frm_earliest = earliest_instant(*frm),
                          .row = std::move(row),
                          .sieve = std::move(sieve)};
    if (channel && *channel == all_channel_text) {
        return read_all_with_shares(platform, filters, max_rows, cancelled);
    }
    if (!channel || channel->isEmpty()) {
        QStringList logs;
        for (const QLatin1String log : all_channels) {
            logs.append(QString(log));
        }
        return read_with_total(platform, logs, filters, max_rows, cancelled);
    }
    return read_with_total(platform, {*channel}, filters, max_rows, cancelled);
}

}  // namespace ravelstone::sources
