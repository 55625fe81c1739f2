#pragma once

#include <QMap>
#include <QString>

#include "sources/display_zone.h"

namespace ravelstone {

// The settings as the program holds them: the stored AI key and the level colours
// (level name -> colour text as typed, trimmed; empty text means no colour), and the clock times
// are shown in ("Show times in"; the local clock unless chosen).
struct SettingsRecord {
    QString stored_key;
    QMap<QString, QString> level_colors;
    sources::DisplayZone time_zone{};
};

}  // namespace ravelstone
