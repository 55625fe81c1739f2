/*
 * Words the status bar's label for the logs open, and its tooltip, from the choice, the overview
 * and the display zone. logs_label_text first settles which paths to name, then returns early for
 * logs still being read, logs without an overview and logs that failed. Only ready logs reach the
 * full line, which is collected as parts and joined at the end, while the tooltip grows alongside
 * with the details that are too long for the label.
 */
#include "app/logs_label.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "app/logs_clock.h"
#include "app/number_text.h"

namespace ravelstone {

namespace {

using platform::LogsOverview;

const QString kSep = QStringLiteral(" \u2022 ");

// A path that ends in a slash, such as the root "C:/", has an empty file name; it is shown whole.
QString short_name(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(path) : name;
}

// The nouns carry the rest of the phrase, so the same function gives "1 file", "0 files" and "2
// files damaged".
QString count_of(std::size_t n, const QString& one, const QString& many) {
    return n == 1 ? QStringLiteral("1 %1").arg(one)
                  : QStringLiteral("%1 %2").arg(group_thousands(static_cast<qint64>(n)), many);
}

// Reads on the clock of `zone`, which need not be the local one. Seconds are cut, not rounded:
// 12:34:59 shows as 12:34.
QString local_minutes(std::int64_t ms, const sources::DisplayZone& zone) {
    return zone.reading(QDateTime::fromMSecsSinceEpoch(ms))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The paths the label names: the operator's, else those the platform reports (the default store
// standing in for this computer).
QStringList named_paths(const LogsChoice& logs, const std::optional<LogsOverview>& overview) {
    if (!logs.paths.isEmpty() || !overview) {
        return logs.paths;
    }
    return qt_paths(overview->paths);
}

// "Folder: triage", "File: Security.evtx", "Files: Security.evtx +2", "This computer".
QString logs_name(const LogsChoice& logs, const QStringList& paths) {
    // Tested before the kind, so this computer gets its plain name as long as no paths are known
    // for it.
    if (paths.isEmpty()) {
        return QStringLiteral("This computer");
    }
    if (logs.kind == LogsChoice::Kind::Files) {
        if (paths.size() == 1) {
            return QStringLiteral("File: %1").arg(short_name(paths.front()));
        }
        return QStringLiteral("Files: %1 +%2").arg(short_name(paths.front())).arg(paths.size() - 1);
    }
    // This computer comes here too once the platform has reported paths for it, and is then named
    // as a folder.
    if (paths.size() == 1) {
        return QStringLiteral("Folder: %1").arg(short_name(paths.front()));
    }
    return QStringLiteral("Folders: %1 +%2").arg(short_name(paths.front())).arg(paths.size() - 1);
}

QString paths_lines(const QStringList& paths) {
    QStringList lines;
    for (const QString& path : paths) {
        lines.append(QDir::toNativeSeparators(path));
    }
    return lines.join(QLatin1Char('\n'));
}

// What stands instead of the logs when nothing can be shown; nothing when they are ready.
std::optional<QString> failure_text(const LogsOverview& overview, const QString& target) {
    switch (overview.state) {
        case LogsOverview::State::Ready:
            return std::nullopt;
        case LogsOverview::State::Missing:
            return QStringLiteral("Not found: %1").arg(target);
        case LogsOverview::State::Unreadable:
            return QStringLiteral("Cannot be read: %1").arg(target);
        case LogsOverview::State::NoLogs:
            return QStringLiteral("No event logs in %1").arg(target);
    }
    // Reached only by a value outside the cases above, which then counts as ready.
    return std::nullopt;
}

}  // namespace

LogsLabelText logs_label_text(const LogsChoice& logs, bool reading,
                              const std::optional<LogsOverview>& overview,
                              const sources::DisplayZone& zone) {
    // While reading, the overview is withheld, so that paths from one still held do not name the
    // logs.
    const QStringList paths = named_paths(logs, reading ? std::nullopt : overview);
    const QString name = logs_name(logs, paths);
    LogsLabelText label;
    label.tooltip =
        paths.isEmpty() ? QStringLiteral("The event logs of this computer") : paths_lines(paths);
    if (reading) {
        label.text = paths.isEmpty() ? name : name + kSep + QStringLiteral("reading…");
        return label;
    }
    if (!overview) {
        label.text = name;
        return label;
    }

    // One path is given in full. For several, the name loses its first word: "Files: Security.evtx
    // +2" becomes "Security.evtx +2", ready to follow "Not found: ".
    const QString target =
        paths.size() == 1 ? QDir::toNativeSeparators(paths.front()) : name.section(u' ', 1);
    // The failure replaces the whole label, name included; the tooltip still lists the paths and
    // gains the platform's error, if it gave one.
    if (const auto failure = failure_text(*overview, target)) {
        label.text = *failure;
        if (!overview->error.empty()) {
            label.tooltip += QLatin1Char('\n') + QString::fromStdString(overview->error);
        }
        return label;
    }

    QStringList parts{name,
                      count_of(overview->files, QStringLiteral("file"), QStringLiteral("files"))};
    // Both ends are needed for a span; with either one absent the label says "no events".
    if (overview->oldest_ms && overview->newest_ms) {
        // Another clock than the local one is named, as the status line names it.
        parts.append(local_minutes(*overview->oldest_ms, zone) + QStringLiteral(" \u2192 ") +
                     local_minutes(*overview->newest_ms, zone) +
                     (zone.is_local() ? QString() : u' ' + zone.text()));
    } else {
        parts.append(QStringLiteral("no events"));
    }
    // True only for collected logs with a known newest event, so the dereference below holds. The
    // tooltip gives that event to the second, where the label stops at minutes.
    if (on_logs_clock(logs, overview->newest_ms)) {
        parts.append(QStringLiteral("logs' clock"));
        label.tooltip += QStringLiteral(
                             "\nRange presets, Reset and the start-up range end at the newest "
                             "event, %1.")
                             .arg(zone.reading(QDateTime::fromMSecsSinceEpoch(*overview->newest_ms))
                                      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    // The label only counts the damaged files; the tooltip gives each a line with its path and
    // what the platform says of it.
    if (!overview->damaged.empty()) {
        parts.append(count_of(overview->damaged.size(), QStringLiteral("file damaged"),
                              QStringLiteral("files damaged")));
        label.tooltip += QStringLiteral("\nDamaged files, and what was skipped:");
        for (const platform::DamagedLog& damaged : overview->damaged) {
            label.tooltip +=
                QStringLiteral("\n%1: %2")
                    .arg(QDir::toNativeSeparators(QString::fromStdString(damaged.file)),
                         QString::fromStdString(damaged.what));
        }
    }
    // A folder of three files without events reads "Folder: triage • 3 files • no events".
    label.text = parts.join(kSep);
    return label;
}

}  // namespace ravelstone
