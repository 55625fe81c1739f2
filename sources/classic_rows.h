#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/event_platform.h"
#include "sources/display_zone.h"
#include "sources/row_input.h"
#include "sources/row_sieve.h"

namespace ravelstone::sources {

// What the classic reader keeps, the same for every log of one search.
struct ClassicSearch {
    QDateTime frm;  // zone-less wall clock of `zone`, both ends included
    QDateTime to;
    DisplayZone zone{};  // the clock of frm, to and the rows' Time
    // The earliest instant, in whole seconds since the epoch, whose local time is `frm` or later.
    // Records come in falling instants, but their local times repeat an hour when the clock is
    // set back: only an instant tells that nothing older can lie in the range.
    std::int64_t frm_earliest = 0;
    RowFilters row;
    // The same tests for the platform to apply as it decodes (null when they keep everything).
    std::shared_ptr<const RowSieve> sieve;
};

ClassicSearch classic_search(const QDateTime& frm, const QDateTime& to, RowFilters filters,
                             const DisplayZone& zone = {});

// The classic reader's rows of one log, newest first, up to `cap` rows: the log is opened at the
// first next() and read batch by batch until the cap, its end, the search's cancellation (looked
// at before each batch), the reading having passed `frm`, or a failure, which ends this log only.
// The handle closes as soon as the rows end.
class ClassicRows final : public RowInput {
public:
    ClassicRows(platform::EventPlatform& platform, QString log_name,
                std::shared_ptr<const ClassicSearch> search, int cap,
                const std::atomic_bool& cancelled);
    ~ClassicRows() override;

    std::optional<StreamRow> next() override;

private:
    bool _open();
    bool _read_batch();
    void _end();

    platform::EventPlatform& _platform;
    const QString _log_name;
    const std::shared_ptr<const ClassicSearch> _search;
    const int _cap;
    const std::atomic_bool& _cancelled;
    std::unique_ptr<platform::ClassicLog> _log;
    platform::ReadBatch _batch;
    std::size_t _at = 0;
    bool _wholly_older = false;  // whether the batch being tested lies before `frm`
    int _batches = 0;
    int _older_batches = 0;
    int _taken = 0;
    bool _opened = false;
    bool _ended = false;
};

}  // namespace ravelstone::sources
