#include "sources/channel_reader.h"

#include "app/trace.h"
#include "platform/event_platform.h"
#include "sources/event_content_xml.h"
#include "sources/event_xml.h"
#include "sources/level_names.h"
#include "sources/row_filters.h"
#include "sources/row_sieve.h"
#include "sources/wall_clock.h"

#include <exception>

namespace ravelstone::sources {

namespace {

// From takes the earlier instant of a repeated local time and To the later, so that the range
// keeps every event the local clock places inside it, as the classic reader does.
QString xpath_time(const QDateTime& local, Occurrence occurrence) {
    const QDateTime utc = local_naive_to_utc_naive(local, occurrence);
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

void report_failure(const std::string& description) {
    dprint("[ERROR] Modern API fetch:", description);
}

// Reads the result set into `rows` until `max_rows`, its end, or a failure.
void read_result_set(platform::ChannelQuery& result_set, const QString& channel,
                     const QDateTime& frm, const QDateTime& to, const std::optional<QString>& query,
                     int max_rows, const QSet<QString>& enabled_levels, const DataFilter& data,
                     EventRows& rows) {
    while (rows.size() < max_rows) {
        platform::NextBatch batch = result_set.next(channel_batch_size);
        if (batch.outcome == platform::NextOutcome::End) {
            return;
        }
        if (batch.outcome == platform::NextOutcome::Failed) {
            report_failure(batch.error);
            return;
        }
        if (batch.events.empty()) {
            return;
        }
        // Every event handle of the batch is released when `batch` goes, rendered or not.
        for (const auto& event : batch.events) {
            const platform::RenderResult rendered = event->render_xml();
            if (!rendered.ok) {
                report_failure(rendered.error);
                return;
            }
            const std::optional<ParsedEvent> parsed = parse_event_xml(rendered.xml);
            if (!parsed) {
                continue;
            }
            // The query spans every instant the bounds can stand for; around a change of the
            // clock that includes instants whose local time lies outside [frm, to], so the
            // range is checked again on the local time, as the classic reader checks it.
            const QDateTime time = utc_naive_to_local_naive(parsed->system_time);
            if (!time.isValid() || time < frm || time > to) {
                continue;
            }
            const QString level = map_event_type(parsed->level);
            if (!level_passes(enabled_levels, level) ||
                !text_passes(query, parsed->message, parsed->provider)) {
                continue;
            }
            platform::EventContent content = content_from_event_xml(rendered.xml);
            content.file = event->file();
            if (!data.matches(&content)) {
                continue;
            }
            EventRow row;
            row.Time = time;
            row.Channel = channel;
            row.Level = level;
            row.EventID = parsed->event_id;
            row.Provider = parsed->provider;
            row.Message = parsed->message;
            row.Content =
                std::make_shared<const platform::EventContent>(packed_for_row(std::move(content)));
            rows.append(std::move(row));
            if (rows.size() >= max_rows) {
                return;
            }
        }
    }
}

}  // namespace

QString channel_query_text(const QDateTime& frm, const QDateTime& to, const EventIdFilter& event_id,
                           const QString& data_clause) {
    const QString range =
        QStringLiteral(
            "TimeCreated[@SystemTime>='%1'] and "
            "TimeCreated[@SystemTime<='%2']")
            .arg(xpath_time(frm, Occurrence::Earlier), xpath_time(to, Occurrence::Later));
    // A single identifier 0 stands for no identifier, as the plain field always had it.
    const std::optional<qint64> single = event_id.single();
    const QString ids =
        event_id.is_none() || (single && *single == 0) ? QString() : event_id.xpath_clause();
    const QString system = ids.isEmpty() ? QStringLiteral("System[%1]").arg(range)
                                         : QStringLiteral("System[%1 and %2]").arg(ids, range);
    if (data_clause.isEmpty()) {
        return QStringLiteral("*[%1]").arg(system);
    }
    return QStringLiteral("*[%1 and %2]").arg(system, data_clause);
}

EventRows fetch_events_modern(platform::EventPlatform& platform,
                              const std::optional<QDateTime>& frm,
                              const std::optional<QDateTime>& to,
                              const std::optional<QString>& channel,
                              const std::optional<QString>& query, int max_rows,
                              const QSet<QString>& enabled_levels, const EventIdFilter& event_id,
                              const DataFilter& data) {
    EventRows rows;
    if (!frm || !to) {
        return rows;
    }
    const QString path = channel.value_or(QString());
    const QString xpath = channel_query_text(*frm, *to, event_id, data.xpath_prefilter());
    try {
        platform::QueryResult opened =
            platform.query_channel(path.toStdString(), xpath.toStdString());
        if (!opened.query) {
            report_failure(opened.message);
            return rows;
        }
        // The Event ID is the query's own; the rest the platform may test as it decodes.
        if (auto sieve = RowSieve::of({enabled_levels, query, {}, data})) {
            opened.query->set_sieve(std::move(sieve));
        }
        read_result_set(*opened.query, path, as_naive(*frm), as_naive(*to), query, max_rows,
                        enabled_levels, data, rows);
    } catch (const std::exception& e) {
        // The platform reports failures as values; anything thrown still only ends the read.
        report_failure(e.what());
    }
    return rows;
}

}  // namespace ravelstone::sources
