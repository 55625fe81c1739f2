#pragma once

#include <QMap>
#include <QString>

#include <optional>

#include "sources/display_zone.h"

namespace ravelstone {

// The settings as the program holds them: the stored AI key and the level colours
// (level name -> colour text as typed, trimmed; empty text means no colour), the clock times
// are shown in ("Show times in"; the local clock unless chosen), and the Max Records value the
// window starts with when one other than the built-in 100 was chosen.
struct SettingsRecord {
    QString stored_key;
    QMap<QString, QString> level_colors;
    sources::DisplayZone time_zone{};
    std::optional<int> max_records{};
};

}  // namespace ravelstone
