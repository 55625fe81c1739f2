// Searches a platform twice under the same criteria, in two ways that must give the same rows:
// with the readers' sieve handed to the platform or not, and deciding on value trees or on the
// rendered XML. Shared by the differential tests of the sieve and of the value trees.
#pragma once

#include <QtTest>

#include <atomic>
#include <memory>

#include "platform/event_platform.h"
#include "platform/offline/evtx_prefetch.h"
#include "search/search_text.h"
#include "sources/classic_reader.h"
#include "sources/data_filter.h"
#include "sources/event_content_xml.h"
#include "sources/event_id_filter.h"

namespace ravelstone::test::rows {

namespace platform = ravelstone::platform;
namespace sources = ravelstone::sources;
using ravelstone::EventRows;

// Counts what the platform hands the readers; takes the readers' sieve or drops it.
struct Handed {
    // Summed over the batches of every classic log opened through one CountingPlatform, so opening
    // a second log adds to the same number.
    long records = 0;
    long events = 0;
};

// Passes on the batches of one open classic log unchanged and adds their sizes to a count that
// lives in the CountingPlatform that opened it. It holds that count by reference, so it must not
// outlive the platform.
class CountingClassicLog final : public platform::ClassicLog {
public:
    CountingClassicLog(std::unique_ptr<platform::ClassicLog> log, bool sieve, Handed& handed)
        : log_(std::move(log)), sieve_(sieve), handed_(handed) {}
    platform::ReadBatch read_next() override {
        platform::ReadBatch batch = log_->read_next();
        handed_.records += long(batch.records.size());
        return batch;
    }
    // With the flag off the sieve stops here. The inner log is never given one, so its records
    // reach the reader unsieved and the reader alone decides which to keep.
    void set_sieve(std::shared_ptr<const platform::EventSieve> sieve) override {
        if (sieve_) {
            log_->set_sieve(std::move(sieve));
        }
    }
    platform::RecordContent record_content(platform::ClassicRecord& record) override {
        return log_->record_content(record);
    }

private:
    std::unique_ptr<platform::ClassicLog> log_;
    bool sieve_;
    Handed& handed_;
};

// Does for a channel query what CountingClassicLog does for a classic log, with the same lifetime
// rule and the same way of dropping the sieve.
class CountingQuery final : public platform::ChannelQuery {
public:
    CountingQuery(std::unique_ptr<platform::ChannelQuery> query, bool sieve, Handed& handed)
        : query_(std::move(query)), sieve_(sieve), handed_(handed) {}
    // Counts the events that came back, not the number asked for, so events held back below this
    // wrapper do not show in the sum.
    platform::NextBatch next(std::size_t max_events) override {
        platform::NextBatch batch = query_->next(max_events);
        handed_.events += long(batch.events.size());
        return batch;
    }
    void set_sieve(std::shared_ptr<const platform::EventSieve> sieve) override {
        if (sieve_) {
            query_->set_sieve(std::move(sieve));
        }
    }

private:
    std::unique_ptr<platform::ChannelQuery> query_;
    bool sieve_;
    Handed& handed_;
};

// Sits between the readers and a borrowed platform, which must outlive it. Logs and queries are
// wrapped on opening; account lookups and the channel enumeration go straight through.
class CountingPlatform final : public platform::EventPlatform {
public:
    CountingPlatform(platform::EventPlatform& inner, bool sieve) : inner_(inner), sieve_(sieve) {}
    platform::OpenClassicResult open_classic_log(const std::string& server,
                                                 const std::string& name) override {
        platform::OpenClassicResult opened = inner_.open_classic_log(server, name);
        // A failed open has no log to wrap, so its result goes back to the reader as the inner
        // platform gave it.
        if (opened.log) {
            opened.log =
                std::make_unique<CountingClassicLog>(std::move(opened.log), sieve_, handed);
        }
        return opened;
    }
    std::optional<std::string> lookup_account_name(const std::string& sid) override {
        return inner_.lookup_account_name(sid);
    }
    platform::QueryResult query_channel(const std::string& path,
                                        const std::string& xpath) override {
        platform::QueryResult opened = inner_.query_channel(path, xpath);
        if (opened.query) {
            opened.query = std::make_unique<CountingQuery>(std::move(opened.query), sieve_, handed);
        }
        return opened;
    }
    platform::OpenEnumResult open_channel_enum() override { return inner_.open_channel_enum(); }

    // The wrappers write here through a reference, so this object must stay where it is while a
    // log or query it opened is in use.
    Handed handed;

private:
    platform::EventPlatform& inner_;
    bool sieve_;
};

// One search to run under both settings. The name appears only in warnings; data and ids are
// filter text that search() parses on each call.
struct Criteria {
    const char* name;
    std::optional<QString> text;
    // An empty set switches the level filter off, which is not the same as naming all five levels.
    QSet<QString> levels;
    QString data;
    QString ids;
};

// An event of level 0 is named "0" by the channel reader, so a search with this set drops it while
// one with an empty set keeps it.
inline const QSet<QString> kFiveLevels{QStringLiteral("Critical"), QStringLiteral("Error"),
                                       QStringLiteral("Warning"), QStringLiteral("Information"),
                                       QStringLiteral("Verbose")};

// Runs one search through the public entry point, so the reader is chosen by the channel name as
// in the program.
inline EventRows search(platform::EventPlatform& on, const QString& channel,
                        const Criteria& criteria, int max_rows) {
    const std::atomic_bool not_cancelled{false};
    const ravelstone::EventIdFilterParse ids = ravelstone::parse_event_id_filter(criteria.ids);
    const sources::DataFilterParse data = sources::parse_data_filter(criteria.data);
    // A criterion that does not parse gives a warning with its name and no rows; no search is
    // made.
    if (!ids.error.isEmpty() || !data.filter) {
        qWarning() << "criteria not readable:" << criteria.name;
        return {};
    }
    // The range is wide so that the criteria and max_rows, rather than the time bounds, decide
    // which rows come back.
    const QDateTime from(QDate(1990, 1, 1), QTime(0, 0));
    const QDateTime to(QDate(2100, 1, 1), QTime(0, 0));
    return sources::fetch_events(
        on, ravelstone::qdatetime_to_datetime(from), ravelstone::qdatetime_to_datetime(to), channel,
        criteria.text, max_rows, criteria.levels, ids.filter, not_cancelled, *data.filter);
}

// Turns each row into one line of text, so that two results can be compared field by field and in
// order, and a difference can be read in the test log.
inline QStringList described(const EventRows& rows) {
    QStringList out;
    for (const auto& row : rows) {
        out.append(QStringList{
            row.Time.toString(Qt::ISODateWithMs), row.Channel, row.Level,
            QString::number(row.EventID), row.Provider, row.Message, row.User,
            row.Content ? QString::fromStdString(sources::event_xml(*row.Content)) : QString()}
                       .join(u'|'));
    }
    return out;
}

// Searches `channel` with each criteria, with and without the sieve; the rows must agree.
inline void compare(platform::EventPlatform& store, const QString& channel,
                    const std::vector<Criteria>& cases, int max_rows) {
    for (const Criteria& criteria : cases) {
        // Each search gets its own wrapper, so the sieve setting is fixed for the whole search and
        // the counts start at zero.
        CountingPlatform sieved(store, true);
        CountingPlatform plain(store, false);
        const QStringList with = described(search(sieved, channel, criteria, max_rows));
        const QStringList without = described(search(plain, channel, criteria, max_rows));
        if (with != without) {
            qWarning() << channel << criteria.name << "with the sieve:" << with.size()
                       << "rows, without:" << without.size();
        }
        // On a mismatch this returns from compare() at once, so later criteria are not tried. The
        // warning above comes first because QCOMPARE does not know which criteria were in use.
        QCOMPARE(with, without);
    }
}

// Searches `channel` with each criteria, with the sieve and without, deciding on trees built
// from the decoded records and on the rendered XML; the rows must agree.
inline void compare_value_trees(platform::EventPlatform& store, const QString& channel,
                                const std::vector<Criteria>& cases, int max_rows) {
    // The switch is global and QCOMPARE leaves the function early on a failure. A destructor turns
    // the trees back on for the tests that follow on either way out.
    struct Restore {
        ~Restore() { platform::offline::set_value_trees(true); }
    } restore;
    for (const Criteria& criteria : cases) {
        for (const bool sieve : {true, false}) {
            CountingPlatform on_xml(store, sieve);
            // Must be set before the search starts. The rows are also turned into text before the
            // switch changes, so one setting covers both the search and the description of its
            // rows.
            platform::offline::set_value_trees(false);
            const QStringList from_xml = described(search(on_xml, channel, criteria, max_rows));
            CountingPlatform on_trees(store, sieve);
            platform::offline::set_value_trees(true);
            const QStringList from_trees = described(search(on_trees, channel, criteria, max_rows));
            if (from_xml != from_trees) {
                qWarning() << channel << criteria.name << (sieve ? "sieved:" : "unsieved:")
                           << from_trees.size() << "rows from trees," << from_xml.size()
                           << "from the XML";
            }
            QCOMPARE(from_trees, from_xml);
        }
    }
}

}  // namespace ravelstone::test::rows
