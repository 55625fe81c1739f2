/*
 * Turns the list of recently opened logs into JSON and back, and updates it in memory. with_opened
 * touches no file: its result lasts only once passed to save_recent_logs. Loading and saving just
 * move bytes, while the two byte functions settle the JSON shape and share one member name, so
 * what one writes the other finds.
 */
#include "settings/recent_logs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace ravelstone {

namespace {

const QString kRecent = QStringLiteral("recent");

}  // namespace

QString recent_logs_path(const QString& settings_file) {
    return QFileInfo(settings_file).dir().filePath(QStringLiteral("recent.json"));
}

RecentLogs with_opened(RecentLogs recent, const QStringList& opened) {
    if (opened.isEmpty()) {
        return recent;
    }
    // Equality covers the whole list in order, so {a, b} and {b, a} stay two entries. Removing
    // before inserting lets a full list of 8 take a reopened entry without losing its last.
    recent.erase(std::remove(recent.begin(), recent.end(), opened), recent.end());
    recent.insert(recent.begin(), opened);
    if (recent.size() > kMaxRecentLogs) {
        recent.resize(kMaxRecentLogs);
    }
    return recent;
}

RecentLogs recent_logs_from_bytes(const QByteArray& bytes) {
    RecentLogs recent;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) {
        return recent;
    }
    for (const QJsonValue& entry : doc.object().value(kRecent).toArray()) {
        QStringList paths;
        bool texts = entry.isArray();
        for (const QJsonValue& path : entry.toArray()) {
            // One bad path drops its whole entry: ["a", 5] is left out, not cut to ["a"].
            texts = texts && path.isString() && !path.toString().isEmpty();
            paths.append(path.toString());
        }
        if (texts && !paths.isEmpty() &&
            std::find(recent.begin(), recent.end(), paths) == recent.end()) {
            recent.push_back(paths);
        }
        // Counted after the checks, so entries left out take no place.
        if (recent.size() == kMaxRecentLogs) {
            break;
        }
    }
    return recent;
}

QByteArray recent_logs_bytes(const RecentLogs& recent) {
    QJsonArray entries;
    for (const QStringList& paths : recent) {
        entries.append(QJsonArray::fromStringList(paths));
    }
    QJsonObject object;
    object.insert(kRecent, entries);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

RecentLogs load_recent_logs(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return recent_logs_from_bytes(file.readAll());
}

void save_recent_logs(const QString& path, const RecentLogs& recent) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    const QByteArray bytes = recent_logs_bytes(recent);
    // QSaveFile replaces the target only in commit(), so a short write leaves the previous list in
    // place.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

}  // namespace ravelstone
