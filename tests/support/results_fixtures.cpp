/*
 * Small helpers that build event rows and a viewer environment with settings of its own, and read
 * a file back for comparison.
 */
#include "support/results_fixtures.h"

#include <QDir>
#include <QFile>

namespace ravelstone::test {

EventRow make_row(const QString& time, const QString& channel, const QString& level,
                  qint64 event_id, const QString& provider, const QString& message,
                  const QString& user) {
    // A text that does not fit the format gives an invalid date and time instead of an error.
    const QDateTime local = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EventRow row;
    row.Time = naive_datetime(local.date(), local.time());
    row.Channel = channel;
    row.Level = level;
    row.EventID = event_id;
    row.Provider = provider;
    row.Message = message;
    row.User = user;
    return row;
}

ViewerEnvironment isolated_environment(const QString& folder) {
    ViewerEnvironment env;
    // Only the path is set here; no file is created.
    env.settings_file = QDir(folder).filePath(QStringLiteral("settings.json"));
    env.credential_service = QStringLiteral("Ravelstone results tests");
    env.credential_key = QStringLiteral("Ravelstone results tests/OpenAI API key");
    env.ai_base_url = QStringLiteral("http://127.0.0.1:9/v1");  // nothing listens there
    return env;
}

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened and an empty one give the same result.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

}  // namespace ravelstone::test
