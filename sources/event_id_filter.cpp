/*
 * Parses an Event ID list into kept and excluded inclusive spans and applies them in two forms:
 * matches tests one identifier directly, and xpath_clause writes the same condition as query text.
 * An identifier passes when it lies in some kept span, or no span is kept, and in no excluded
 * span. The two forms must change together, or a query and a direct test would disagree.
 */
#include "sources/event_id_filter.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace ravelstone::sources {

namespace {

constexpr auto kLargestId = static_cast<std::uint64_t>(EventIdFilter::largest_id);

bool in(const EventIdSpan& span, qint64 id) {
    return span.low <= id && id <= span.high;
}

QString kept_clause(const EventIdSpan& span) {
    if (span.low == span.high) {
        return QStringLiteral("EventID=%1").arg(span.low);
    }
    return QStringLiteral("(EventID>=%1 and EventID<=%2)").arg(span.low).arg(span.high);
}

// The negation of a range needs "or", and the parentheses keep it whole when xpath_clause joins
// the parts with "and", which binds tighter.
QString excluded_clause(const EventIdSpan& span) {
    if (span.low == span.high) {
        return QStringLiteral("EventID!=%1").arg(span.low);
    }
    return QStringLiteral("(EventID<%1 or EventID>%2)").arg(span.low).arg(span.high);
}

// A number of the list: Unicode decimal digits, as the single-number field reads them.
std::optional<qint64> list_number(QStringView text) {
    // Refuses a lone "-" and open ranges such as "4670-", whose missing end arrives here as empty
    // text.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char32_t cp : text.toUcs4()) {
        if (QChar::category(cp) != QChar::Number_DecimalDigit) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(QChar::digitValue(cp));
        // Checked after each digit, so the value is at most 4294967295 before the next
        // multiplication and cannot overflow however long the text is.
        if (value > kLargestId) {
            return std::nullopt;
        }
    }
    return static_cast<qint64>(value);
}

}  // namespace

EventIdFilter::EventIdFilter(std::optional<qint64> id) {
    if (id) {
        kept_.append({*id, *id});
    }
}

// Takes the spans as given; one with low above high would match nothing, so callers check the
// order first, as parse_event_id_list does.
EventIdFilter EventIdFilter::from_spans(QList<EventIdSpan> kept, QList<EventIdSpan> excluded) {
    EventIdFilter filter;
    filter.kept_ = std::move(kept);
    filter.excluded_ = std::move(excluded);
    return filter;
}

std::optional<qint64> EventIdFilter::single() const {
    // A range with equal ends, such as "5-5", counts as a single identifier too.
    if (kept_.size() == 1 && excluded_.isEmpty() && kept_.front().low == kept_.front().high) {
        return kept_.front().low;
    }
    return std::nullopt;
}

bool EventIdFilter::matches(qint64 id) const {
    const auto has = [id](const EventIdSpan& span) { return in(span, id); };
    if (!kept_.isEmpty() && std::none_of(kept_.begin(), kept_.end(), has)) {
        return false;
    }
    // Exclusion wins: with 4670-4680 kept and 4675 excluded, 4675 fails.
    return std::none_of(excluded_.begin(), excluded_.end(), has);
}

QString EventIdFilter::xpath_clause() const {
    QStringList parts;
    if (kept_.size() == 1) {
        parts.append(kept_clause(kept_.front()));
    } else if (!kept_.isEmpty()) {
        QStringList alternatives;
        for (const EventIdSpan& span : kept_) {
            alternatives.append(kept_clause(span));
        }
        // Without the outer parentheses, an exclusion added after "A or B" would bind to B alone.
        parts.append(u'(' + alternatives.join(QStringLiteral(" or ")) + u')');
    }
    for (const EventIdSpan& span : excluded_) {
        parts.append(excluded_clause(span));
    }
    return parts.join(QStringLiteral(" and "));
}

EventIdListParse parse_event_id_list(const QString& text) {
    const QStringList items = text.split(u',');
    QList<EventIdSpan> kept;
    QList<EventIdSpan> excluded;
    int count = 0;
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) {
            continue;
        }
        // Kept and excluded items share this limit; empty items were skipped before the count.
        if (++count > EventIdFilter::max_items) {
            return {std::nullopt, QStringLiteral("more than %1 items in the Event ID list")
                                      .arg(EventIdFilter::max_items)};
        }
        const bool exclude = item.startsWith(u'-');
        const QStringView body = QStringView(item).mid(exclude ? 1 : 0).trimmed();
        // The leading minus is already gone, so "-4670-4680" splits at the dash between the
        // numbers. In "1-2-3" the upper part is "2-3", which list_number refuses.
        const qsizetype dash = body.indexOf(u'-');
        const std::optional<qint64> low = list_number(dash < 0 ? body : body.left(dash).trimmed());
        const std::optional<qint64> high =
            dash < 0 ? low : list_number(body.mid(dash + 1).trimmed());
        if (!low || !high) {
            return {std::nullopt,
                    QStringLiteral("'%1' is not an Event ID (0 to 4294967295) or a range of them")
                        .arg(item)};
        }
        if (*low > *high) {
            return {std::nullopt, QStringLiteral("the range '%1' runs backwards").arg(item)};
        }
        (exclude ? excluded : kept).append({*low, *high});
    }
    // Text such as ", ," must fail here, since a filter without spans would keep every identifier.
    if (count == 0) {
        return {std::nullopt, QStringLiteral("no Event ID in '%1'").arg(text.trimmed())};
    }
    return {EventIdFilter::from_spans(std::move(kept), std::move(excluded)), {}};
}

}  // namespace ravelstone::sources
