#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace ravelstone {

// The settings as the program holds them: the stored AI key and the level colours
// (level name -> colour text as typed, trimmed; empty text means no colour), and the Max Records
// value the window starts with when one other than the built-in 100 was chosen.
struct SettingsRecord {
    QString stored_key;
    QMap<QString, QString> level_colors;
    std::optional<int> max_records;
};

}  // namespace ravelstone
