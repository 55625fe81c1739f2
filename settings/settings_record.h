#pragma once

#include <QMap>
#include <QString>

namespace ravelstone {

// The settings as the program holds them: the stored AI key and the level colours
// (level name -> colour text as typed, trimmed; empty text means no colour).
struct SettingsRecord {
    QString stored_key;
    QMap<QString, QString> level_colors;
};

}  // namespace ravelstone
