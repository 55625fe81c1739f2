#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <string>
#include <vector>

namespace ravelstone {

// Which logs the window answers from, as the operator named them.
struct LogsChoice {
    enum class Kind {
        ThisComputer,  // the machine's own logs (off Windows, the default store stands in)
        Folder,        // one folder of collected logs and its subfolders
        Files,         // one or more collected log files
    };
    Kind kind = Kind::ThisComputer;
    QStringList paths;  // as named; empty for this computer

    bool collected() const { return kind != Kind::ThisComputer; }
    bool operator==(const LogsChoice&) const = default;
};

// The choice that `paths` name: a folder when they are one existing folder, else files. Paths are
// made absolute and clean, so that the same logs named twice compare equal. Empty paths are
// dropped; nothing left gives this computer.
LogsChoice choice_of_paths(const QStringList& paths);

// The local files and folders among dropped URLs, in their order; other URLs are left out.
QStringList dropped_paths(const QList<QUrl>& urls);

// Paths as the platform takes them (UTF-8), and back.
std::vector<std::string> std_paths(const QStringList& paths);
QStringList qt_paths(const std::vector<std::string>& paths);

}  // namespace ravelstone
