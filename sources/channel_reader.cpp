#include "sources/channel_reader.h"

#include "platform/event_platform.h"
#include "sources/channel_rows.h"
#include "sources/wall_clock.h"

namespace ravelstone::sources {

namespace {

// From takes the earlier instant of a repeated local time and To the later, so that the range
// keeps every event the local clock places inside it, as the classic reader does.
QString xpath_time(const QDateTime& local, Occurrence occurrence, const DisplayZone& zone) {
    const QDateTime utc = local_naive_to_utc_naive(local, occurrence, zone);
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

}  // namespace

QString channel_query_text(const QDateTime& frm, const QDateTime& to, const EventIdFilter& event_id,
                           const QString& data_clause, const DisplayZone& zone) {
    const QString range = QStringLiteral(
                              "TimeCreated[@SystemTime>='%1'] and "
                              "TimeCreated[@SystemTime<='%2']")
                              .arg(xpath_time(frm, Occurrence::Earlier, zone),
                                   xpath_time(to, Occurrence::Later, zone));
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
                              const DataFilter& data, std::int64_t* unnamed_levels_left_out,
                              const DisplayZone& zone) {
    EventRows rows;
    if (!frm || !to) {
        return rows;
    }
    ChannelSearch search{as_naive(*frm), as_naive(*to), query, enabled_levels, event_id, data};
    search.zone = zone;
    ChannelRows reader(platform, channel.value_or(QString()), search, max_rows);
    while (std::optional<StreamRow> row = reader.next()) {
        rows.append(std::move(row->row));
    }
    if (unnamed_levels_left_out) {
        *unnamed_levels_left_out += reader.unnamed_levels_left_out();
    }
    return rows;
}

}  // namespace ravelstone::sources
