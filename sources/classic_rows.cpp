#include "sources/classic_rows.h"

#include "app/trace.h"
#include "sources/classic_reader.h"
#include "sources/level_names.h"
#include "sources/wall_clock.h"

#include <exception>
#include <limits>

namespace ravelstone::sources {

namespace {

// A log's reading ends after this many batches lying wholly before `frm`: reading runs newest
// first, so once it is past the range nothing further can match.
constexpr int older_batches_to_stop = 2;

// A fraction of a second is cut off, which can only count a batch as not older.
std::int64_t earliest_instant(const QDateTime& frm, const DisplayZone& zone) {
    const QDateTime utc = local_naive_to_utc_naive(frm, Occurrence::Earlier, zone);
    // Without an instant no batch counts as older: the log is read to its end.
    return utc.isValid() ? utc.toSecsSinceEpoch() : std::numeric_limits<std::int64_t>::min();
}

// The row of a record that passes every filter; nothing otherwise. The account lookup is made
// only for such records.
std::optional<EventRow> take_record(platform::EventPlatform& platform,
                                    const platform::ClassicRecord& record, const QDateTime& time,
                                    const QString& log_name, const ClassicSearch& search) {
    if (!time.isValid() || time < search.frm || time > search.to) {
        return std::nullopt;
    }
    std::optional<platform::EventContent> content = classic_record_passes(record, search.row);
    if (!content) {
        return std::nullopt;
    }
    QString user;
    if (record.user_sid) {
        if (const std::optional<std::string> name =
                platform.lookup_account_name(*record.user_sid)) {
            user = QString::fromStdString(*name);
        }
    }
    const QString message =
        record.strings.empty() ? QString() : QString::fromStdString(record.strings.front());
    return EventRow{time,
                    log_name,
                    map_legacy_event_type(record.event_type),
                    static_cast<qint64>(record.event_id),
                    QString::fromStdString(record.source),
                    message,
                    user,
                    std::make_shared<const platform::EventContent>(std::move(*content)),
                    QDateTime::fromSecsSinceEpoch(record.time_generated, Qt::UTC)};
}

void warn_read_failed(const QString& log_name, const std::string& description) {
    dprint("[WARN] Channel read failed:", log_name, description);
}

}  // namespace

ClassicSearch classic_search(const QDateTime& frm, const QDateTime& to, RowFilters filters,
                             const DisplayZone& zone) {
    ClassicSearch search;
    search.frm = as_naive(frm);
    search.to = as_naive(to);
    search.zone = zone;
    search.frm_earliest = earliest_instant(frm, zone);
    search.sieve = RowSieve::of(filters);
    search.row = std::move(filters);
    return search;
}

ClassicRows::ClassicRows(platform::EventPlatform& platform, QString log_name,
                         std::shared_ptr<const ClassicSearch> search, int cap,
                         const std::atomic_bool& cancelled)
    : _platform(platform),
      _log_name(std::move(log_name)),
      _search(std::move(search)),
      _cap(cap),
      _cancelled(cancelled) {}

ClassicRows::~ClassicRows() = default;

void ClassicRows::_end() {
    _ended = true;
    _batch = {};
    _log.reset();
}

bool ClassicRows::_open() {
    _opened = true;
    platform::OpenClassicResult opened = _platform.open_classic_log(
        std::string(server.data(), server.size()), _log_name.toStdString());
    if (!opened.log) {
        warn_read_failed(_log_name, opened.error);
        return false;
    }
    _log = std::move(opened.log);
    if (_search->sieve) {
        _log->set_sieve(_search->sieve);
    }
    return true;
}

// Reads the next batch that holds anything; false when the log ends here.
bool ClassicRows::_read_batch() {
    // Only batches older than the range count: batches newer than `to` are what a search of an
    // earlier window has to read through to reach its records.
    if (_batches > 0 && _wholly_older && ++_older_batches >= older_batches_to_stop) {
        return false;
    }
    if (_cancelled.load() || _taken >= _cap) {
        return false;
    }
    _batch = _log->read_next();
    ++_batches;
    _at = 0;
    if (_batch.outcome == platform::ReadOutcome::EndOfLog) {
        return false;
    }
    if (_batch.outcome == platform::ReadOutcome::Failed) {
        warn_read_failed(_log_name, _batch.error);
        return false;
    }
    if (_batch.records.empty() && _batch.passed_over == 0) {
        return false;
    }
    _wholly_older = _batch.passed_over == 0 || _batch.passed_over_latest < _search->frm_earliest;
    return true;
}

std::optional<StreamRow> ClassicRows::next() {
    try {
        if (!_opened && !_open()) {
            _end();
        }
        while (!_ended && _taken < _cap) {
            if (_at >= _batch.records.size()) {
                if (!_read_batch()) {
                    break;
                }
                continue;
            }
            const platform::ClassicRecord& record = _batch.records[_at++];
            if (record.time_generated >= _search->frm_earliest) {
                _wholly_older = false;
            }
            const QDateTime time = local_naive_from_epoch(record.time_generated, _search->zone);
            if (std::optional<EventRow> row =
                    take_record(_platform, record, time, _log_name, *_search)) {
                ++_taken;
                return StreamRow{std::move(*row), record.time_generated};
            }
        }
    } catch (const std::exception& e) {
        // The platform reports failures as values; anything thrown still ends this log only.
        warn_read_failed(_log_name, e.what());
    }
    _end();
    return std::nullopt;
}

}  // namespace ravelstone::sources
