// Every event of a log store, as the channel reader gives it (row and content) and as the rule
// engine reads it, for the detection tests over real and generated logs.
#pragma once

#include <QDateTime>

#include <atomic>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "detection/content_event.h"
#include "platform/event_platform.h"
#include "platform/offline/event_tree.h"
#include "search/search_text.h"
#include "sources/classic_reader.h"
#include "sources/data_filter.h"
#include "sources/event_content_xml.h"
#include "sources/event_id_filter.h"
#include "support/store_reading.h"

namespace ravelstone::test::detection {

struct LoggedEvent {
    std::string xml;
    platform::EventContent content;  // data unpacked
    std::string channel;             // the event's own System/Channel
    std::string provider;
    std::uint32_t event_id = 0;
    std::int64_t level = 0;
    std::string log;  // the channel it was read from

    ravelstone::detection::RowFields row() const { return {event_id, channel, provider, level}; }
};

// The row's channel is the log's name, which for a collected file may be its file name: rules
// read the event's own Channel, and its Level as a number, from the event's System.
inline void read_system(LoggedEvent& event, platform::offline::EventTree& tree) {
    std::string error;
    if (!platform::offline::parse_event_xml(event.xml, tree, error)) {
        return;
    }
    const auto system = tree.child(tree.root(), "System");
    if (system == platform::offline::EventTree::kNone) {
        return;
    }
    const auto channel = tree.child(system, "Channel");
    if (channel != platform::offline::EventTree::kNone) {
        event.channel = std::string(tree.value(channel));
    }
    const auto level = tree.child(system, "Level");
    if (level != platform::offline::EventTree::kNone) {
        const std::string_view text = tree.value(level);
        std::from_chars(text.data(), text.data() + text.size(), event.level);
    }
}

// Every event of every channel of the store, every level, oldest range to newest.
inline std::vector<LoggedEvent> logged_events(platform::EventPlatform& store) {
    std::vector<LoggedEvent> events;
    const std::atomic_bool not_cancelled{false};
    const auto ids = ravelstone::parse_event_id_filter(QString());
    const auto data = sources::parse_data_filter(QString());
    const QDateTime from(QDate(1980, 1, 1), QTime(0, 0));
    const QDateTime to(QDate(2100, 1, 1), QTime(0, 0));
    platform::offline::EventTree tree;
    for (const QString& channel : ravelstone::test::channel_names(store)) {
        const EventRows rows = sources::fetch_events(
            store, ravelstone::qdatetime_to_datetime(from), ravelstone::qdatetime_to_datetime(to),
            QStringLiteral("Advanced: ") + channel, std::nullopt, 10'000'000, {}, ids.filter,
            not_cancelled, *data.filter);
        for (const EventRow& row : rows) {
            if (!row.Content) {
                continue;
            }
            LoggedEvent event;
            event.xml = sources::event_xml(*row.Content);
            event.content = *row.Content;
            event.content.data = sources::event_data(*row.Content);
            event.event_id = std::uint32_t(row.EventID);
            event.provider = row.Provider.toStdString();
            event.log = channel.toStdString();
            read_system(event, tree);
            events.push_back(std::move(event));
        }
    }
    return events;
}

}  // namespace ravelstone::test::detection
