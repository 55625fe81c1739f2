#include "sources/channel_rows.h"

#include "app/trace.h"
#include "sources/channel_reader.h"
#include "sources/event_content_xml.h"
#include "sources/event_xml.h"
#include "sources/level_names.h"
#include "sources/row_filters.h"
#include "sources/row_sieve.h"
#include "sources/wall_clock.h"

#include <array>
#include <cstdint>
#include <exception>

namespace ravelstone::sources {

namespace {

const std::array<QString, 5> kNamedLevels{QStringLiteral("Critical"), QStringLiteral("Error"),
                                          QStringLiteral("Warning"), QStringLiteral("Information"),
                                          QStringLiteral("Verbose")};

constexpr std::int64_t kTicksPerMs = 10'000;

// The query writes its bounds to the second: To goes up to its next whole second, so that the
// query keeps every event up to the very instant To names; _take then applies To exactly.
QDateTime to_for_query(const QDateTime& to) {
    const int ms = to.time().msec();
    return ms == 0 ? to : to.addMSecs(1000 - ms);
}

// Whether an event at the local second `time` plus `fraction_ticks` lies within [frm, to], both
// ends compared to the 100-ns tick the event holds.
bool within_range(const QDateTime& time, std::int32_t fraction_ticks, const QDateTime& frm,
                  const QDateTime& to) {
    const auto before = [&](const QDateTime& bound) {
        const QDateTime second = bound.addMSecs(-bound.time().msec());
        return time < second ||
               (time == second && fraction_ticks < bound.time().msec() * kTicksPerMs);
    };
    const auto after = [&](const QDateTime& bound) {
        const QDateTime second = bound.addMSecs(-bound.time().msec());
        return time > second ||
               (time == second && fraction_ticks > bound.time().msec() * kTicksPerMs);
    };
    return time.isValid() && !before(frm) && !after(to);
}

}  // namespace

bool every_named_level(const QSet<QString>& enabled_levels) {
    for (const QString& name : kNamedLevels) {
        if (!enabled_levels.contains(name)) {
            return false;
        }
    }
    return true;
}

ChannelRows::ChannelRows(platform::EventPlatform& platform, QString path,
                         const ChannelSearch& search, int cap, const std::atomic_bool* cancelled)
    : _platform(platform),
      _path(std::move(path)),
      _search(search),
      _cap(cap),
      _cancelled(cancelled),
      _count_unnamed(every_named_level(search.enabled_levels)) {}

ChannelRows::~ChannelRows() = default;

void ChannelRows::_fail(std::string description) {
    dprint("[ERROR] Modern API fetch:", description);
    _failure = std::move(description);
    _ended = true;
}

bool ChannelRows::_open() {
    _opened = true;
    const QString xpath =
        channel_query_text(_search.frm, to_for_query(_search.to), _search.event_id,
                           _search.data.xpath_prefilter(), _search.zone);
    platform::QueryResult opened =
        _platform.query_channel(_path.toStdString(), xpath.toStdString());
    if (!opened.query) {
        _fail(opened.message.empty() ? std::string("the channel cannot be queried")
                                     : opened.message);
        return false;
    }
    _query = std::move(opened.query);
    _query->set_cancel(_cancelled);
    // The Event ID is the query's own; the rest the platform may test as it decodes. Events of
    // levels without a name reach the reader when it counts them, so that it can.
    RowFilters sieved{_search.enabled_levels, _search.query, {}, _search.data};
    if (_count_unnamed) {
        // The platform may count them itself, as the level rule leaves them out: what passes
        // the rest of the sieve but not the whole of it.
        if (auto whole = RowSieve::of(sieved)) {
            _query->count_left_out(std::move(whole));
        }
        sieved.enabled_levels.clear();
    }
    if (auto sieve = RowSieve::of(sieved)) {
        _query->set_sieve(std::move(sieve));
    }
    return true;
}

std::int64_t ChannelRows::unnamed_levels_left_out() const {
    return _unnamed_left_out + (_query ? _query->left_out() : 0);
}

// The row of one rendered event; nothing when the reader drops it.
std::optional<StreamRow> ChannelRows::_take(const std::string& xml, const std::string& file) {
    const std::optional<ParsedEvent> parsed = parse_event_xml(xml);
    if (!parsed) {
        return std::nullopt;
    }
    // The query spans every instant the bounds can stand for; around a change of the clock that
    // includes instants whose local time lies outside [frm, to], so the range is checked again
    // on the local time, as the classic reader checks it, to the tick the event holds.
    const QDateTime time = utc_naive_to_local_naive(parsed->system_time, _search.zone);
    if (!within_range(time, parsed->fraction_ticks, _search.frm, _search.to)) {
        return std::nullopt;
    }
    const QString level = map_event_type(parsed->level);
    const bool level_kept = level_passes(_search.enabled_levels, level);
    if (!level_kept && !_count_unnamed) {
        return std::nullopt;
    }
    if (!text_passes(_search.query, parsed->message, parsed->provider)) {
        return std::nullopt;
    }
    if (!level_kept) {
        // Every named level is asked for, so this level has none: the event is left out for
        // that alone when the data terms hold. Its content is read only for them.
        const auto data_holds = [&] {
            const platform::EventContent content = content_from_event_xml(xml);
            return _search.data.matches(&content);
        };
        if (_search.data.is_none() || data_holds()) {
            ++_unnamed_left_out;
        }
        return std::nullopt;
    }
    platform::EventContent content = content_from_event_xml(xml);
    content.file = file;
    if (!_search.data.matches(&content)) {
        return std::nullopt;
    }
    StreamRow out;
    const QDateTime instant(parsed->system_time.date(), parsed->system_time.time(), Qt::UTC);
    out.instant = instant.toSecsSinceEpoch();
    EventRow& row = out.row;
    row.Time = time;
    row.Instant = instant.addMSecs(parsed->fraction_ticks / kTicksPerMs);
    row.Channel = _path;
    row.Level = level;
    row.EventID = parsed->event_id;
    row.Provider = parsed->provider;
    row.Message = parsed->message;
    row.Content = std::make_shared<const platform::EventContent>(
        _search.pack_content ? packed_for_row(std::move(content)) : std::move(content));
    return out;
}

std::optional<StreamRow> ChannelRows::next() {
    try {
        if (!_opened && !_open()) {
            return std::nullopt;
        }
        while (!_ended && _taken < _cap) {
            if (_cancelled && _cancelled->load()) {
                _ended = true;
                break;
            }
            if (_at >= _batch.events.size()) {
                // Every event handle of the last batch is released here, rendered or not.
                _batch = _query->next(channel_batch_size);
                _at = 0;
                if (_batch.outcome == platform::NextOutcome::Failed) {
                    _fail(_batch.error);
                    break;
                }
                if (_batch.outcome == platform::NextOutcome::End || _batch.events.empty()) {
                    _ended = true;
                    break;
                }
            }
            const platform::ChannelEvent& event = *_batch.events[_at];
            const platform::RenderResult rendered = _batch.events[_at++]->render_xml();
            if (!rendered.ok) {
                _fail(rendered.error);
                break;
            }
            if (std::optional<StreamRow> row = _take(rendered.xml, event.file())) {
                ++_taken;
                return row;
            }
        }
    } catch (const std::exception& e) {
        // The platform reports failures as values; anything thrown still only ends the read.
        _fail(e.what());
    }
    // Handles go as soon as the rows end, not when the reader does.
    _batch = {};
    if (_query) {
        _unnamed_left_out += _query->left_out();
    }
    _query.reset();
    return std::nullopt;
}

}  // namespace ravelstone::sources
