#include "sources/row_sieve.h"

#include "sources/event_content_xml.h"
#include "sources/level_names.h"
#include "sources/row_filters.h"

namespace ravelstone::sources {

namespace {

QString text_of(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every test of the classic reader but the time and the data's.
bool classic_fields_pass(const platform::ClassicRecord& record, const RowFilters& filters) {
    if (!level_passes(filters.enabled_levels, map_legacy_event_type(record.event_type)) ||
        !filters.event_id.matches(static_cast<qint64>(record.event_id))) {
        return false;
    }
    if (!filters.query) {
        return true;
    }
    const QString message =
        record.strings.empty() ? QString() : QString::fromStdString(record.strings.front());
    return text_passes(filters.query, message, QString::fromStdString(record.source));
}

}  // namespace

std::optional<platform::EventContent> classic_record_passes(const platform::ClassicRecord& record,
                                                            const RowFilters& filters) {
    if (!classic_fields_pass(record, filters)) {
        return std::nullopt;
    }
    platform::EventContent content = content_from_classic_record(record);
    if (!filters.data.matches(&content)) {
        return std::nullopt;
    }
    return content;
}

std::shared_ptr<const RowSieve> RowSieve::of(const RowFilters& filters) {
    if (filters.enabled_levels.isEmpty() && !filters.query && filters.event_id.is_none() &&
        filters.data.is_none()) {
        return nullptr;
    }
    return std::make_shared<const RowSieve>(filters);
}

bool RowSieve::may_keep(const platform::ClassicRecord& record) const {
    if (!classic_fields_pass(record, filters_)) {
        return false;
    }
    if (filters_.data.is_none()) {
        return true;
    }
    const platform::EventContent content = content_from_classic_record(record);
    return filters_.data.matches(&content);
}

bool RowSieve::may_keep(const platform::SieveFields& event) const {
    if (event.level &&
        !level_passes(filters_.enabled_levels, map_event_type(static_cast<qint64>(*event.level)))) {
        return false;
    }
    if (filters_.query && event.provider && event.message &&
        !text_passes(filters_.query, text_of(*event.message), text_of(*event.provider))) {
        return false;
    }
    if (!filters_.data.is_none()) {
        if (event.content) {
            return filters_.data.matches(event.content);
        }
        const platform::EventContent content = content_from_event_xml(event.xml);
        return filters_.data.matches(&content);
    }
    return true;
}

}  // namespace ravelstone::sources
