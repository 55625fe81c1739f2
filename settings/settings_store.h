#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "sources/display_zone.h"

class QByteArray;

namespace ravelstone {

struct SettingsRecord;

// The levels that have a colour editor, in the order of the dialog and of the file.
const QStringList& settings_level_order();

// The settings file's full path (APPDATA, else the home folder; folder "Ravelstone"), creating
// the folder when missing. Called once at start-up.
QString get_settings_path();

// The file's members; empty when the file is missing or unusable.
QJsonObject load_settings(const QString& settings_file);

// What load_settings makes of the file's bytes: its members, or empty when the bytes are not a
// JSON object in UTF-8 (strict JSON, no byte-order mark).
QJsonObject settings_from_bytes(const QByteArray& bytes);

// The "level_colors" member of a loaded file as level name -> colour text. A member that is not
// an object gives an empty map; entries that are not texts are left out.
QMap<QString, QString> level_colors_from(const QJsonObject& file);

// The "time_zone" member of a loaded file: "local", "UTC" or a zone name as
// sources::DisplayZone::from_text reads it. Anything else (no member, not a text, a zone the
// system does not know) is the local clock.
sources::DisplayZone time_zone_from(const QJsonObject& file);

// The "max_records" member of a loaded file: a whole number from 10 to the largest int, else
// nothing (the window then starts at 100), whatever the member holds instead.
std::optional<int> max_records_from(const QJsonObject& file);

// The exact bytes save_settings writes for `data`: pure ASCII, CR LF between lines. A zone other
// than the local clock follows "level_colors" as "time_zone" (the local clock writes nothing, so
// that the file reads as it always did), then a Max Records value other than 100 as
// "max_records" (100 writes nothing). With a `legacy_key`, an "api_key" member holding it comes
// last.
QByteArray settings_file_bytes(const SettingsRecord& data, const QString& legacy_key = {});

// Writes the level colours of `data`; reports no failure. The old file stays whole until the
// new one is complete. `legacy_key` is an AI key that the file held before the credential store
// did: it is written back as "api_key" (when not empty) so that it is not lost while the store
// cannot take it. The stored key of `data` is never written.
void save_settings(const QString& settings_file, const SettingsRecord& data,
                   const QString& legacy_key = {});

// The current AI key: the stored key when it is not blank, else the environment's, both trimmed.
QString current_ai_key(const QString& stored_key, const QString& env_api_key);

}  // namespace ravelstone
