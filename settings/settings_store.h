#pragma once

#include <QJsonObject>
#include <QString>

namespace ravelstone {

struct SettingsRecord;

// The settings file's full path (APPDATA, else the home folder; folder "Ravelstone"), creating
// the folder when missing. Called once at start-up.
QString get_settings_path();

// The file's members; empty when the file is missing or unusable.
QJsonObject load_settings(const QString& settings_file);

// Writes the level colours of `data`; reports no failure.
void save_settings(const QString& settings_file, const SettingsRecord& data);

}  // namespace ravelstone
