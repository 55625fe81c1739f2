#include "app/logs_choice.h"

#include <QDir>
#include <QFileInfo>

namespace ravelstone {

LogsChoice choice_of_paths(const QStringList& paths) {
    LogsChoice choice;
    for (const QString& path : paths) {
        if (!path.isEmpty()) {
            choice.paths.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        }
    }
    choice.paths.removeDuplicates();
    if (choice.paths.isEmpty()) {
        return choice;
    }
    // A path that does not exist is still opened, so that the label can say it is missing: one
    // such path reads as a folder unless it is named as a log file.
    const QFileInfo first(choice.paths.front());
    const bool log_file_name =
        first.suffix().compare(QLatin1String("evtx"), Qt::CaseInsensitive) == 0 ||
        first.suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
    const bool one_folder =
        choice.paths.size() == 1 && (first.isDir() || (!first.exists() && !log_file_name));
    choice.kind = one_folder ? LogsChoice::Kind::Folder : LogsChoice::Kind::Files;
    if (choice.kind == LogsChoice::Kind::Files) {
        choice.paths.sort();  // the order picked in a dialog says nothing
    }
    return choice;
}

QStringList dropped_paths(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

std::vector<std::string> std_paths(const QStringList& paths) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        out.push_back(QDir::toNativeSeparators(path).toStdString());
    }
    return out;
}

QStringList qt_paths(const std::vector<std::string>& paths) {
    QStringList out;
    for (const std::string& path : paths) {
        out.append(QString::fromStdString(path));
    }
    return out;
}

}  // namespace ravelstone
