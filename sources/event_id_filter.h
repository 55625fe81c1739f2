#pragma once

// The Event ID criterion of a search: nothing, one identifier (the field's original meaning), or
// a list in the syntax of Windows' own log filter, "4624,4625,4670-4680,-4634": identifiers and
// inclusive ranges to keep, and, after a minus, identifiers and ranges to leave out. Qt Core only.

#include <QList>
#include <QString>

#include <optional>

namespace ravelstone::sources {

struct EventIdSpan {
    qint64 low = 0;
    qint64 high = 0;  // low == high: one identifier

    bool operator==(const EventIdSpan&) const = default;
};

class EventIdFilter {
public:
    // The most items a list may hold. Windows' own filter refuses long lists (its query grows
    // past what the event service accepts at a couple of dozen identifiers); 20 keeps the whole
    // query, time range included, inside that.
    static constexpr int max_items = 20;
    // The largest identifier: the whole 32-bit EventID field of a classic record (its
    // Qualifiers above the 16-bit identifier).
    static constexpr qint64 largest_id = 0xFFFFFFFFll;

    EventIdFilter() = default;        // keeps every identifier
    EventIdFilter(std::nullopt_t) {}  // NOLINT: implicit, as an absent identifier always was
    EventIdFilter(qint64 id) : EventIdFilter(std::optional<qint64>(id)) {}  // NOLINT: implicit
    EventIdFilter(std::optional<qint64> id);                                // NOLINT: implicit

    // Spans to keep (none: every identifier not excluded) and spans to leave out.
    static EventIdFilter from_spans(QList<EventIdSpan> kept, QList<EventIdSpan> excluded);

    // True when it keeps every identifier.
    bool is_none() const { return kept_.isEmpty() && excluded_.isEmpty(); }
    // The identifier when the filter is exactly one kept identifier, as the plain field gives.
    std::optional<qint64> single() const;

    bool matches(qint64 id) const;

    // The clause for a channel query's System predicate; empty when it keeps every identifier.
    // A single identifier gives "EventID=4625"; a list gives
    // "(EventID=4624 or (EventID>=4670 and EventID<=4680)) and EventID!=4634 and
    // (EventID<5000 or EventID>5010)", using only what the event service's XPath accepts.
    QString xpath_clause() const;

    const QList<EventIdSpan>& kept() const { return kept_; }
    const QList<EventIdSpan>& excluded() const { return excluded_; }

    bool operator==(const EventIdFilter&) const = default;

private:
    QList<EventIdSpan> kept_;
    QList<EventIdSpan> excluded_;
};

// What a text in the list syntax gave: a filter, or the reason it was refused.
struct EventIdListParse {
    std::optional<EventIdFilter> filter;
    QString error;  // non-empty exactly when refused
};

// Reads the list syntax: items separated by commas, blanks around items allowed, empty items
// skipped; an item is N or N-M (decimal digits, 0 to largest_id, N not above M), and a leading
// "-" leaves it out; a list of exclusions alone keeps every other identifier. At most
// EventIdFilter::max_items items; a text without any item is refused.
EventIdListParse parse_event_id_list(const QString& text);

}  // namespace ravelstone::sources
