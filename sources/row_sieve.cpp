/*
 * Tests decoded events against level, Event ID, search text and event data before a reader sees
 * them. The constructor works out what stays fixed for a whole search: the level table, the
 * lower-cased query and the data terms less those on the file. The may_keep overloads then run the
 * field tests first and turn to an event's content only when these pass. The free functions share
 * the classic field tests but use the full data terms and leave the search text to text_passes.
 */
#include "sources/row_sieve.h"

#include "sources/event_content_xml.h"
#include "sources/event_fields.h"
#include "sources/level_names.h"
#include "sources/row_filters.h"

namespace ravelstone::sources {

namespace {

QString text_of(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The cast matters where char is signed: a byte of 0x80 or more would be negative there and pass
// for ASCII.
bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The search text's rule (text_passes) on UTF-8 fields. Where the lower-cased query and both
// fields are ASCII, lower-casing is ASCII's and the test runs on the bytes; anything beyond
// ASCII is left to Qt's case tables, as the readers leave it.
bool text_may_pass(const std::optional<QString>& query, const std::optional<std::string>& ascii,
                   std::string_view message, std::string_view source) {
    if (!query) {
        return true;
    }
    if (!ascii || !is_ascii(message) || !is_ascii(source)) {
        return text_passes(query, text_of(message), text_of(source));
    }
    // Kept per thread so that its buffer is reused from event to event; assign() overwrites what
    // the last call left.
    thread_local std::string haystack;
    haystack.assign(message);
    haystack += ' ';
    haystack.append(source);
    for (char& c : haystack) {
        c = lower_ascii(c);
    }
    // The query was lower-cased in the constructor. With the message "Disk Full" and the source
    // "Ntfs" the bytes searched are "disk full ntfs", so the query "full n" is found across the
    // space.
    return haystack.find(*ascii) != std::string::npos;
}

// Every test of the classic reader but the time and the data's.
bool classic_fields_pass(const platform::ClassicRecord& record, const RowFilters& filters,
                         const std::optional<std::string>& ascii_query) {
    if (!level_passes(filters.enabled_levels, map_legacy_event_type(record.event_type)) ||
        !filters.event_id.matches(static_cast<qint64>(record.event_id))) {
        return false;
    }
    // A record without strings is searched as an empty message, which leaves a space and the
    // source; front() on an empty list would be undefined.
    return text_may_pass(filters.query, ascii_query,
                         record.strings.empty() ? std::string_view() : record.strings.front(),
                         record.source);
}

}  // namespace

bool classic_record_fields_pass(const platform::ClassicRecord& record, const RowFilters& filters) {
    return classic_fields_pass(record, filters, std::nullopt);
}

std::optional<platform::EventContent> classic_record_passes(const platform::ClassicRecord& record,
                                                            const RowFilters& filters) {
    if (!classic_fields_pass(record, filters, std::nullopt)) {
        return std::nullopt;
    }
    platform::EventContent content = content_from_classic_record(record);
    if (!filters.data.matches(&content)) {
        return std::nullopt;
    }
    return content;
}

namespace {

DataFilter without_file_terms(const DataFilter& data) {
    QList<DataTerm> kept;
    for (const DataTerm& term : data.terms()) {
        // An Anywhere term is kept without looking up its name; of the others, only those whose
        // key stands for the file go.
        if (term.kind == DataTerm::Kind::Anywhere || field_by_key(term.name) != EventField::File) {
            kept.append(term);
        }
    }
    return kept.size() == data.terms().size() ? data : DataFilter(std::move(kept));
}

}  // namespace

// data_ is made from filters_, not from the parameter, which has been moved from by then. This
// relies on filters_ being declared before data_ in the class.
RowSieve::RowSieve(RowFilters filters)
    : filters_(std::move(filters)), data_(without_file_terms(filters_.data)) {
    for (std::size_t level = 0; level < channel_levels_.size(); ++level) {
        channel_levels_[level] =
            level_passes(filters_.enabled_levels, map_event_type(static_cast<qint64>(level)));
    }
    if (filters_.query) {
        // Lower-casing comes before the ASCII test, as in text_passes. A query of the Kelvin sign
        // alone becomes a plain "k" and may take the byte path.
        const QString lowered = filters_.query->toLower();
        const std::string bytes = lowered.toStdString();
        if (is_ascii(bytes)) {
            ascii_query_ = bytes;
        }
    }
}

std::shared_ptr<const RowSieve> RowSieve::of(const RowFilters& filters) {
    if (filters.enabled_levels.isEmpty() && !filters.query && filters.event_id.is_none() &&
        filters.data.is_none()) {
        return nullptr;
    }
    return std::make_shared<const RowSieve>(filters);
}

bool RowSieve::may_keep(const platform::ClassicRecord& record) const {
    if (!classic_fields_pass(record, filters_, ascii_query_)) {
        return false;
    }
    // Building the content is the costly part, so a record is kept here without it when there are
    // no data terms to test.
    if (data_.is_none()) {
        return true;
    }
    const platform::EventContent content = content_from_classic_record(record);
    return data_.matches(&content);
}

bool RowSieve::may_keep(const platform::ClassicRecord& record,
                        const platform::EventContent& content) const {
    return classic_fields_pass(record, filters_, ascii_query_) && data_.matches(&content);
}

bool RowSieve::channel_level_passes(std::int64_t level) const {
    // Levels 0 to 255 come from the table. A negative level, or one such as 256, goes through the
    // full rule and gets the answer that rule gives, only more slowly.
    if (level >= 0 && static_cast<std::uint64_t>(level) < channel_levels_.size()) {
        return channel_levels_[static_cast<std::size_t>(level)];
    }
    return level_passes(filters_.enabled_levels, map_event_type(static_cast<qint64>(level)));
}

bool RowSieve::may_keep(const platform::SieveFields& event) const {
    // A level the platform did not supply does not drop the event: the sieve may pass over only
    // what the reader would drop too.
    if (event.level && !channel_level_passes(*event.level)) {
        return false;
    }
    // Both fields are needed, since a query may match in either or across the space between them.
    // With one missing, the text is not tested here.
    if (filters_.query && event.provider && event.message &&
        !text_may_pass(filters_.query, ascii_query_, *event.message, *event.provider)) {
        return false;
    }
    if (!data_.is_none()) {
        // Content the platform already has saves reading the XML a second time.
        if (event.content) {
            return data_.matches(event.content);
        }
        const platform::EventContent content = content_from_event_xml(event.xml);
        return data_.matches(&content);
    }
    return true;
}

}  // namespace ravelstone::sources
