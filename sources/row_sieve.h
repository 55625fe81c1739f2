#pragma once

// The filters of a search that a platform may test on each event as it decodes it, before the
// reader is handed anything: level, Event ID, search text and event data, each by the readers'
// own rules, so that what the sieve passes over the reader would have dropped. Time bounds stay
// with the readers (the classic reader's early stop counts what was passed over by its time).

#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/event_content.h"
#include "platform/event_platform.h"
#include "sources/data_filter.h"
#include "sources/event_id_filter.h"

namespace ravelstone::sources {

struct RowFilters {
    QSet<QString> enabled_levels;
    std::optional<QString> query;
    EventIdFilter event_id;
    DataFilter data;
};

// The classic reader's test of a record, its time aside: the record's content when it passes
// (its whole content when it carries its XML, see content_from_classic_record).
std::optional<platform::EventContent> classic_record_passes(const platform::ClassicRecord& record,
                                                            const RowFilters& filters);
// The same but the data terms: level, Event ID and search text.
bool classic_record_fields_pass(const platform::ClassicRecord& record, const RowFilters& filters);

class RowSieve final : public platform::EventSieve {
public:
    explicit RowSieve(RowFilters filters);

    // The sieve of these filters; null when they keep every event, so that no platform does
    // work for nothing.
    static std::shared_ptr<const RowSieve> of(const RowFilters& filters);

    bool may_keep(const platform::ClassicRecord& record) const override;
    bool may_keep(const platform::ClassicRecord& record,
                  const platform::EventContent& content) const override;
    // Level and text when the platform could read them; the data from the XML, as the channel
    // reader reads it. The Event ID is the channel query's.
    bool may_keep(const platform::SieveFields& event) const override;
    bool wants_content() const override { return !data_.is_none(); }
    bool reads_strings() const override { return filters_.query || !data_.is_none(); }
    // The search text reads the message, which is a classic record's first string; the data
    // terms read them all.
    bool reads_first_string_only() const override { return filters_.query && data_.is_none(); }
    std::vector<std::string> data_needles() const override { return data_.needles(); }
    bool reads_message() const override { return filters_.query.has_value(); }

private:
    bool channel_level_passes(std::int64_t level) const;

    RowFilters filters_;
    // The data terms the sieve tests: all but those on the event's file, which the content a
    // platform reads as it decodes does not know (the reader tests them).
    DataFilter data_;
    std::optional<std::string> ascii_query_;  // the lower-cased query, when it is ASCII
    // The level rule's answer for each level a channel event can carry (one byte), worked out
    // once: the rule names the level and looks the name up, too slow to repeat per event.
    std::array<bool, 256> channel_levels_{};
};

}  // namespace ravelstone::sources
