#include "settings/settings_store.h"

#include <QDir>

#include "settings/settings_record.h"

namespace ravelstone {

QString get_settings_path() {
    return QDir::homePath() + QStringLiteral("/Ravelstone/settings.json");
}

QJsonObject load_settings(const QString&) {
    return {};
}

void save_settings(const QString&, const SettingsRecord&) {}

}  // namespace ravelstone
