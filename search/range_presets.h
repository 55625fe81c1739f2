#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace ravelstone {

// The Range list's entries, in order; the first is the default.
QStringList range_presets();

// The start of a preset's range ending at `now` (a local date-time), or nothing for "Custom"
// and any unknown text. Day spans go back to the same clock time, across a change to or from
// daylight-saving time too; "Last 1h" is the hour that has actually elapsed.
std::optional<QDateTime> preset_start(const QString& preset, const QDateTime& now);

}  // namespace ravelstone
