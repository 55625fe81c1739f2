#pragma once

// The oracle of the .evtx targets' decisions: what the offline store decides on an event
// without reading its XML whole (the head alone, a tree built from its values, the needle scan
// of its values, the time read from its values) must never drop an event that the readers'
// rules keep on its rendered XML, and the time read from the values is the time the XML shows.
// A few fixed filters stand for the kinds a search sets: an Event ID, levels, a text, data
// terms (one with the query clause the channel reader adds), a time range; and the classic
// reader's sieve. The file target also walks the whole file through the store's cursor, which
// renders chunks ahead, and compares its rows with a walk that renders every record.

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/event_platform.h"
#include "platform/offline/classic_record.h"
#include "platform/offline/event_query.h"
#include "platform/offline/event_time.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/evtx/folded_search.h"
#include "platform/offline/evtx_log.h"
#include "platform/offline/evtx_prefetch.h"
#include "platform/offline/log_file.h"
#include "platform/offline/offline_handles.h"
#include "platform/offline/tree_content.h"
#include "platform/offline/value_tree.h"
#include "sources/data_filter.h"
#include "sources/event_content_xml.h"
#include "sources/event_id_filter.h"
#include "sources/event_xml.h"
#include "sources/level_names.h"
#include "sources/row_filters.h"
#include "sources/row_sieve.h"

namespace ravelstone::fuzz {

namespace offline = platform::offline;

// A cursor that reads nothing and keeps the filter a reader hands it: the store's own filter,
// as its cursors get it.
class FilterCatcher final : public offline::LogCursor {
public:
    explicit FilterCatcher(std::shared_ptr<const offline::EventFilter>& caught) : caught_(caught) {}
    bool valid() const override { return false; }
    void next() override {}
    offline::Ticks time_hint() override { return kTimeUnknown; }
    offline::ReadStatus read(std::string&, std::string&) override {
        return offline::ReadStatus::Fail;
    }
    void set_filter(std::shared_ptr<const offline::EventFilter> filter) override {
        caught_ = std::move(filter);
    }

private:
    std::shared_ptr<const offline::EventFilter>& caught_;
};

// One filter as a search sets it: the channel query and the readers' sieve, or the classic
// reader's sieve alone.
struct Decider {
    std::string name;
    bool classic = false;
    // Channel: the query the store is handed (with the clause of the data terms, if any), and
    // the query of the rule alone.
    std::string query_text;
    std::shared_ptr<const offline::EventQuery> query;
    sources::RowFilters filters;                     // the readers' own rules
    std::shared_ptr<const sources::RowSieve> sieve;  // may be null for a channel
    std::shared_ptr<const offline::EventFilter> filter;
    std::vector<offline::evtx::FoldedNeedle> needles;
};

inline std::unique_ptr<offline::EventQuery> parsed_query(const std::string& text) {
    auto parsed = offline::EventQuery::parse(text, 0);
    expect(parsed.query != nullptr, "the fixed query reads: " + text);
    return std::move(parsed.query);
}

inline sources::RowFilters row_filters(QSet<QString> levels, std::optional<QString> text,
                                       const QString& data) {
    sources::RowFilters filters;
    filters.enabled_levels = std::move(levels);
    filters.query = std::move(text);
    const sources::DataFilterParse terms = sources::parse_data_filter(data);
    expect(terms.filter.has_value(), "the fixed data terms read");
    filters.data = *terms.filter;
    return filters;
}

// `clause`: the store's query adds the data terms' clause (DataFilter::xpath_prefilter) to
// `query`, a predicate of its own, as the channel reader does.
inline Decider channel_decider(std::string name, const std::string& query,
                               const sources::RowFilters& filters, bool clause = false) {
    Decider d;
    d.name = std::move(name);
    d.query = parsed_query(query);
    d.query_text = query;
    const QString terms = filters.data.xpath_prefilter();
    if (clause && !terms.isEmpty()) {
        d.query_text += "[" + terms.toStdString() + "]";
    }
    d.filters = filters;
    d.sieve = sources::RowSieve::of(filters);
    offline::OfflineChannelQuery reader(std::make_unique<FilterCatcher>(d.filter),
                                        parsed_query(d.query_text));
    reader.set_sieve(d.sieve);
    return d;
}

inline Decider classic_decider(std::string name, const sources::RowFilters& filters) {
    Decider d;
    d.name = std::move(name);
    d.classic = true;
    d.filters = filters;
    d.sieve = sources::RowSieve::of(filters);
    offline::OfflineClassicLog reader(std::make_unique<FilterCatcher>(d.filter));
    reader.set_sieve(d.sieve);
    return d;
}

inline const std::vector<Decider>& deciders() {
    static const std::vector<Decider> all = [] {
        const QSet<QString> two_levels{QStringLiteral("Error"), QStringLiteral("Warning")};
        std::vector<Decider> out;
        out.push_back(channel_decider("event id", "*[System[EventID=4624]]", {}));
        out.push_back(channel_decider("levels", "*", row_filters(two_levels, std::nullopt, {})));
        out.push_back(channel_decider("text", "*", row_filters({}, QStringLiteral("admin"), {})));
        out.push_back(
            channel_decider("data term", "*",
                            row_filters({}, std::nullopt, QStringLiteral("TargetUserName=admin"))));
        out.push_back(channel_decider("data term and its clause", "*",
                                      row_filters({}, std::nullopt, QStringLiteral("LogonType=3")),
                                      true));
        out.push_back(channel_decider("time range",
                                      "*[System[TimeCreated[@SystemTime>='2010-01-01T00:00:00'] "
                                      "and TimeCreated[@SystemTime<='2020-01-01T00:00:00']]]",
                                      {}));
        out.push_back(channel_decider(
            "attribute term", "*",
            row_filters({}, std::nullopt, QStringLiteral("Certificate/@fileRef~a"))));
        out.push_back(classic_decider("classic levels", row_filters(two_levels, std::nullopt, {})));
        out.push_back(
            classic_decider("classic text", row_filters({}, QStringLiteral("admin"), {})));
        out.push_back(classic_decider(
            "classic data term",
            row_filters({}, std::nullopt, QStringLiteral("TargetUserName=admin LogonType=3"))));
        out.push_back(classic_decider(
            "classic attribute term",
            row_filters({}, std::nullopt, QStringLiteral("Certificate/@subjectName~micro"))));
        for (Decider& d : out) {
            expect(d.filter != nullptr, "the store hands its cursor a filter: " + d.name);
            for (const std::string& text : d.filter->needles()) {
                if (!text.empty()) {
                    d.needles.emplace_back(text);
                }
            }
        }
        return out;
    }();
    return all;
}

// What the readers read of one event's XML, each part read once, when first asked for.
class ReadEvent final {
public:
    ReadEvent(std::string_view xml, offline::EventTree& tree) : xml_(xml), tree_(tree) {
        std::string error;
        readable_ = offline::parse_event_xml(xml, tree, error);
    }
    std::string_view xml() const { return xml_; }
    bool readable() const { return readable_; }
    const offline::EventTree& tree() const { return tree_; }
    const std::optional<sources::ParsedEvent>& fields() {
        if (!fields_) {
            fields_ = sources::parse_event_xml(xml_);
        }
        return *fields_;
    }
    const platform::EventContent& content() {
        if (!content_) {
            content_ = sources::content_from_event_xml(xml_);
        }
        return *content_;
    }
    const std::optional<platform::ClassicRecord>& record() {
        if (!record_) {
            record_ = offline::to_classic_record(tree_);
        }
        return *record_;
    }

private:
    std::string_view xml_;
    offline::EventTree& tree_;
    bool readable_ = false;
    std::optional<std::optional<sources::ParsedEvent>> fields_;
    std::optional<platform::EventContent> content_;
    std::optional<std::optional<platform::ClassicRecord>> record_;
};

// Whether the readers keep the event by their own rules on its whole XML: the channel
// reader's on the event's fields and data after the query, the classic reader's on the event
// read as a classic record. The time range is left out: no filter the store is handed reads
// it but the query's.
inline bool readers_keep(const Decider& d, ReadEvent& event) {
    if (!event.readable()) {
        return false;
    }
    if (d.classic) {
        // The store's classic records carry their XML: the data terms test its content, as
        // classic_record_passes does on such a record.
        const std::optional<platform::ClassicRecord>& record = event.record();
        return record && sources::classic_record_fields_pass(*record, d.filters) &&
               (d.filters.data.is_none() || d.filters.data.matches(&event.content()));
    }
    if (!d.query->matches(event.tree())) {
        return false;
    }
    const std::optional<sources::ParsedEvent>& fields = event.fields();
    if (!fields ||
        !sources::level_passes(d.filters.enabled_levels, sources::map_event_type(fields->level)) ||
        !sources::text_passes(d.filters.query, fields->message, fields->provider)) {
        return false;
    }
    return d.filters.data.is_none() || d.filters.data.matches(&event.content());
}

// The time the event shows: its first System's first TimeCreated/@SystemTime, by local name.
inline std::optional<offline::Ticks> shown_time(const offline::EventTree& tree) {
    const auto system = tree.child(tree.root(), "System");
    const auto created =
        system == offline::EventTree::kNone ? system : tree.child(system, "TimeCreated");
    if (created == offline::EventTree::kNone) {
        return std::nullopt;
    }
    const auto text = tree.attribute(created, "SystemTime");
    return text ? offline::parse_system_time(*text) : std::nullopt;
}

// The content read from a tree built from the values must be what the readers read of the
// XML, named data items and attributes in their order included.
inline void check_tree_content(const offline::EventTree& built, ReadEvent& event) {
    platform::EventContent from_tree;
    if (!offline::content_from_tree(built, from_tree)) {
        return;
    }
    platform::EventContent from_xml = event.content();
    from_xml.xml.clear();
    if (!(from_tree == from_xml)) {
        std::string items;
        for (const platform::DataItem& item : from_tree.data) {
            items += item.name + "=" + item.value + "\n";
        }
        items += "-- from the XML:\n";
        for (const platform::DataItem& item : from_xml.data) {
            items += item.name + "=" + item.value + "\n";
        }
        fail("the content read from the value tree is not the XML's:\n" + items);
    }
}

// Checks every decision the store makes on record `k` without its XML against the readers'
// decision on `xml`, its rendering.
inline void check_decisions(offline::evtx::Chunk& chunk, std::size_t k, std::string_view xml) {
    static thread_local offline::EventTree parsed;
    static thread_local offline::EventTree scratch;
    // Built once per extent a filter asks for: nothing when it could not be built.
    static thread_local offline::EventTree built[3];
    std::optional<bool> built_ok[3];
    ReadEvent event(xml, parsed);
    const std::optional<offline::Ticks> hint = chunk.time_created(k);
    if (hint && event.readable()) {
        const std::optional<offline::Ticks> shown = shown_time(parsed);
        expect(!shown || *shown == *hint, "the time read from the values is not the time shown");
    }
    if (event.readable()) {
        const auto whole = static_cast<std::size_t>(offline::TreeExtent::whole);
        built_ok[whole] =
            offline::build_value_tree(chunk, k, built[whole], offline::TreeExtent::whole);
        if (*built_ok[whole]) {
            check_tree_content(built[whole], event);
        }
    }
    for (const Decider& d : deciders()) {
        const bool keep = readers_keep(d, event);
        if (keep && hint && !d.classic && d.query->time_bounds().any &&
            (*hint < d.query->time_bounds().earliest || *hint > d.query->time_bounds().latest)) {
            fail(d.name + ": the time read from the values passes over what the readers keep");
        }
        if (keep && !d.filter->may_keep(xml, scratch)) {
            fail(d.name + ": the decision on the XML's head drops what the readers keep");
        }
        if (keep && !d.needles.empty() && !chunk.may_hold(k, d.needles)) {
            fail(d.name + ": the needle scan drops what the readers keep");
        }
        const offline::TreeExtent extent = d.filter->head_decides() ? offline::TreeExtent::head
                                           : d.filter->first_item_decides()
                                               ? offline::TreeExtent::first_item
                                               : offline::TreeExtent::whole;
        const auto e = static_cast<std::size_t>(extent);
        if (keep && !built_ok[e]) {
            built_ok[e] = offline::build_value_tree(chunk, k, built[e], extent);
        }
        if (keep && *built_ok[e]) {
            const std::optional<bool> on_tree = d.filter->may_keep_tree(built[e]);
            if (on_tree && !*on_tree) {
                fail(d.name + ": the decision on the value tree drops what the readers keep");
            }
        }
    }
}

// The XML of the events a channel search keeps, newest first, from what the store delivers:
// its cursor renders ahead, deciding on value trees (or on the XML) as it goes.
inline std::vector<std::string> rows_read_ahead(std::shared_ptr<const offline::EvtxLogFile> log,
                                                const Decider& d) {
    std::vector<std::string> rows;
    offline::EventTree tree;
    offline::OfflineChannelQuery reader(log->newest_first(), parsed_query(d.query_text));
    reader.set_sieve(d.sieve);
    for (;;) {
        platform::NextBatch batch = reader.next(64);
        if (batch.outcome != platform::NextOutcome::Events) {
            return rows;
        }
        for (const auto& event : batch.events) {
            std::string xml = event->render_xml().xml;
            ReadEvent read(xml, tree);
            if (readers_keep(d, read)) {
                rows.push_back(std::move(xml));
            }
        }
    }
}

// The rows each channel filter keeps of every record rendered, newest first, by the readers'
// rules: each record rendered and read once for all the filters.
inline std::vector<std::vector<std::string>> rows_rendered(const offline::evtx::EvtxFile& file) {
    std::vector<std::vector<std::string>> rows(deciders().size());
    offline::evtx::Chunk chunk;
    offline::EventTree tree;
    std::string xml;
    std::string error;
    for (std::size_t i = file.chunk_count(); i-- > 0;) {
        if (!file.load_chunk(i, chunk, error)) {
            continue;
        }
        for (std::size_t k = chunk.records().size(); k-- > 0;) {
            xml.clear();
            if (!chunk.render_xml(k, xml, error)) {
                continue;
            }
            ReadEvent read(xml, tree);
            for (std::size_t d = 0; d < deciders().size(); ++d) {
                if (!deciders()[d].classic && readers_keep(deciders()[d], read)) {
                    rows[d].push_back(xml);
                }
            }
        }
    }
    return rows;
}

// Files of more chunks (the shared samples) are only read: a walk renders the whole file, and
// the walks take twenty of them. Their chunks get the per-record checks as fuzz_evtx_chunk's
// seeds.
constexpr std::size_t kMaxDecidedChunks = 8;

// A walk that renders ahead gives the rows of one that renders every record, for each channel
// filter, deciding on value trees and on the XML.
inline void check_walks(std::shared_ptr<const offline::evtx::EvtxFile> file) {
    if (file->chunk_count() > kMaxDecidedChunks) {
        return;
    }
    const auto log = std::make_shared<const offline::EvtxLogFile>("fuzz", file);
    struct Restore {
        ~Restore() { offline::set_value_trees(true); }
    } restore;
    const std::vector<std::vector<std::string>> expected = rows_rendered(*file);
    for (std::size_t i = 0; i < deciders().size(); ++i) {
        const Decider& d = deciders()[i];
        if (d.classic) {
            continue;
        }
        for (const bool trees : {true, false}) {
            offline::set_value_trees(trees);
            const std::vector<std::string> rows = rows_read_ahead(log, d);
            if (rows != expected[i]) {
                fail(d.name + (trees ? " on value trees" : " on the XML") + ": " +
                     std::to_string(rows.size()) + " rows read ahead, " +
                     std::to_string(expected[i].size()) + " rendered");
            }
        }
    }
}

}  // namespace ravelstone::fuzz
