#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/event_platform.h"
#include "sources/data_filter.h"
#include "sources/display_zone.h"
#include "sources/event_id_filter.h"
#include "sources/row_input.h"

namespace ravelstone::sources {

// What a channel search keeps, the same for every channel of a timeline.
struct ChannelSearch {
    QDateTime frm;  // zone-less wall clock of `zone`, both ends included
    QDateTime to;
    std::optional<QString> query;
    QSet<QString> enabled_levels;  // empty: every level
    EventIdFilter event_id;
    DataFilter data;
    // Rows keep their event's content packed: the window holds thousands of them. A reader whose
    // rows are written at once and dropped leaves it as read.
    bool pack_content = true;
    DisplayZone zone{};  // the clock of frm, to and the rows' Time
};

// Whether `enabled_levels` holds every named level, so that only levels without a name are
// left out (the window's default Levels).
bool every_named_level(const QSet<QString>& enabled_levels);

// The channel reader's rows of one channel path, newest first as the event service delivers
// them, up to `cap` rows. The query opens at the first next(). A failure of the query, a fetch or
// a render ends the rows (failure() says why); an event that cannot be read is skipped. With a
// cancellation flag the reader stops at the next event once it is set, and asks the platform to
// stop within a fetch as well; without one it runs to its end.
class ChannelRows final : public RowInput {
public:
    ChannelRows(platform::EventPlatform& platform, QString path, const ChannelSearch& search,
                int cap, const std::atomic_bool* cancelled = nullptr);
    ~ChannelRows() override;

    std::optional<StreamRow> next() override;
    std::int64_t unnamed_levels_left_out() const override;

    // Why the rows ended early; empty when they did not.
    const std::string& failure() const { return _failure; }
    const QString& path() const { return _path; }

private:
    bool _open();
    void _fail(std::string description);
    std::optional<StreamRow> _take(const std::string& xml, const std::string& file);

    platform::EventPlatform& _platform;
    const QString _path;
    const ChannelSearch _search;
    const int _cap;
    const std::atomic_bool* const _cancelled;
    const bool _count_unnamed;
    std::unique_ptr<platform::ChannelQuery> _query;
    platform::NextBatch _batch;
    std::size_t _at = 0;
    int _taken = 0;
    bool _opened = false;
    bool _ended = false;
    std::int64_t _unnamed_left_out = 0;
    std::string _failure;
};

}  // namespace ravelstone::sources
