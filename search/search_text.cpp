#include "search/search_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ravelstone {

namespace {

// A refusal reads like the conversion error it stands for, so a trace names the offending text.
QString refused(const QString& text) {
    return QStringLiteral("invalid literal for an Event ID: '%1'").arg(text);
}

}  // namespace

EventIdParse parse_event_id(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    const QList<uint> code_points = trimmed.toUcs4();
    qsizetype pos = 0;
    bool negative = false;
    if (code_points.front() == '+' || code_points.front() == '-') {
        negative = code_points.front() == '-';
        pos = 1;
    }
    if (pos == code_points.size()) {
        return {std::nullopt, refused(trimmed)};
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; pos < code_points.size(); ++pos) {
        const char32_t cp = code_points[pos];
        if (QChar::category(cp) != QChar::Number_DecimalDigit) {
            return {std::nullopt, refused(trimmed)};
        }
        const auto digit = static_cast<std::uint64_t>(QChar::digitValue(cp));
        if (overflow || magnitude > (kMax - digit) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    constexpr auto kPositiveLimit = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    if (!negative) {
        const bool saturate = overflow || magnitude > kPositiveLimit;
        return {saturate ? std::numeric_limits<qint64>::max() : static_cast<qint64>(magnitude), {}};
    }
    // 2^63 itself is exactly the lowest value; anything larger saturates to it.
    if (overflow || magnitude > kPositiveLimit) {
        return {std::numeric_limits<qint64>::min(), {}};
    }
    return {-static_cast<qint64>(magnitude), {}};
}

EventIdFilterParse parse_event_id_filter(const QString& text) {
    const QString trimmed = text.trimmed();
    const EventIdParse single = parse_event_id(trimmed);
    if (single.error.isEmpty()) {
        // No identifier is negative or beyond the EventID field: a lone "-N" leaves N out, as
        // "-N," does, and a number out of range is refused as a list item is.
        const bool identifier =
            !single.value || (!trimmed.startsWith(u'-') && *single.value >= 0 &&
                              *single.value <= sources::EventIdFilter::largest_id);
        if (identifier) {
            return {single.value, {}};
        }
    } else if (!trimmed.contains(u',') && trimmed.indexOf(u'-', 1) < 0) {
        // Only a comma or a dash after the first character makes the text a list; else the
        // single-number refusal stands, as it always read.
        return {{}, single.error};
    }
    const sources::EventIdListParse list = sources::parse_event_id_list(trimmed);
    if (!list.filter) {
        return {{}, list.error};
    }
    return {*list.filter, {}};
}

std::optional<QString> trimmed_or_absent(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<QDateTime> qdatetime_to_datetime(const QDateTime& value) {
    if (!value.isValid()) {
        return std::nullopt;
    }
    return naive_datetime(value.date(), value.time());
}

QString search_status_line(qint64 count, const QDateTime& frm, const QDateTime& to,
                           qint64 elapsed_ms, const sources::DisplayZone& zone) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    // The local clock's line stays as it always read; any other clock is named beside the times.
    const QString to_text =
        zone.is_local() ? to.toString(format) : to.toString(format) + u' ' + zone.text();
    return QStringLiteral("%1 events \u2022 %2 \u2192 %3 \u2022 %4 ms")
        .arg(group_thousands(count), frm.toString(format), to_text, QString::number(elapsed_ms));
}

void order_newest_first(EventRows& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const EventRow& a, const EventRow& b) {
        if (a.Time != b.Time) {
            return a.Time > b.Time;
        }
        return a.EventID > b.EventID;
    });
}

}  // namespace ravelstone
