#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace ravelstone {

// The logs opened last, most recent first: each entry is what one open named, a folder or a set
// of files. Kept in a file of its own beside the settings file, which is rewritten whole with its
// own members only.
using RecentLogs = std::vector<QStringList>;

inline constexpr std::size_t kMaxRecentLogs = 8;

// "recent.json" in the folder of the settings file.
QString recent_logs_path(const QString& settings_file);

// `recent` with `opened` put first: an equal entry further down goes, and so does whatever falls
// beyond kMaxRecentLogs. An empty `opened` changes nothing.
RecentLogs with_opened(RecentLogs recent, const QStringList& opened);

// What a file's bytes say: entries that are not lists of texts, empty ones and repeats are left
// out, and at most kMaxRecentLogs are kept; a damaged or foreign file gives none.
RecentLogs recent_logs_from_bytes(const QByteArray& bytes);

// The file's bytes: a JSON object whose "recent" member lists the entries.
QByteArray recent_logs_bytes(const RecentLogs& recent);

// None when the file is missing or unreadable.
RecentLogs load_recent_logs(const QString& path);

// Writes the file whole, making its folder when missing; a failure is ignored (the list is then
// the one saved before, at next start).
void save_recent_logs(const QString& path, const RecentLogs& recent);

}  // namespace ravelstone
