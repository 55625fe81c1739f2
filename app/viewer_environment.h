#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/event_row.h"
#include "app/logs_choice.h"

class QDialog;
class QWidget;

namespace ravelstone {

struct SearchRequest;

namespace platform {
class EventPlatform;
}

// The toolkit's save-file dialog, or a stand-in in tests:
// (parent, caption, proposed file name, filter) -> chosen path, empty when cancelled.
using SaveFileNameFn = std::function<QString(QWidget* parent, const QString& caption,
                                             const QString& proposed, const QString& filter)>;

// Runs a modal dialog and returns its result: QDialog::exec, or a stand-in in tests.
using DialogRunner = std::function<int(QDialog& dialog)>;

// What the event sources found: the rows, and the events of a channel search that the Levels
// left out only because their level has no name. Rows alone convert to it (nothing counted).
struct SourceRows {
    SourceRows(EventRows found = {}, qint64 unnamed = 0)  // NOLINT: rows convert on purpose
        : rows(std::move(found)), unnamed_levels_left_out(unnamed) {}
    EventRows rows;
    qint64 unnamed_levels_left_out = 0;
    // Log files whose reading stopped early (platform::EventPlatform::take_read_warnings).
    QStringList read_warnings;
    // Log files with records skipped as damaged (EventPlatform::take_skipped_records).
    QStringList skipped_records;
    // Classic logs whose records came without their names (sources::ClassicRows::content_note).
    QStringList content_notes;
};

// The event sources of one search, called on its worker thread with its snapshot and its
// cancellation flag; a failure is thrown.
using SearchSource = std::function<SourceRows(const SearchRequest&, const std::atomic_bool&)>;

// Starts `body` on a new background thread that nobody waits for, or throws (std::system_error)
// when the system refuses a thread.
using ThreadStarter = std::function<void(std::function<void()> body)>;

// Opens collected logs, a folder and its subfolders or one or more log files (platform::
// open_collected_logs). What cannot be read shows in the platform's logs_overview().
using LogsOpener =
    std::function<std::shared_ptr<platform::EventPlatform>(const std::vector<std::string>& paths)>;

// Opens the machine's own live logs again.
using LiveLogsOpener = std::function<std::shared_ptr<platform::EventPlatform>()>;

// The toolkit's folder dialog, or a stand-in in tests: (parent, caption, start folder) -> the
// folder chosen, empty when cancelled.
using ChooseFolderFn =
    std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;

// The toolkit's dialog for opening files, or a stand-in in tests: (parent, caption, start folder,
// filter) -> the files chosen, none when cancelled.
using ChooseFilesFn = std::function<QStringList(QWidget* parent, const QString& caption,
                                                const QString& start, const QString& filter)>;

// Everything the main window takes from outside, fixed before it is built. Tests replace parts.
struct ViewerEnvironment {
    std::shared_ptr<platform::EventPlatform> platform;  // may be null: searches then find nothing
    LogsChoice logs;       // what `platform` was opened from: this computer unless logs were named
    LogsOpener open_logs;  // null: the window offers no opening of collected logs
    LiveLogsOpener open_live_logs;  // null: this build reads no live logs (only Windows does)
    ChooseFolderFn choose_folder;   // null means QFileDialog::getExistingDirectory
    ChooseFilesFn choose_files;     // null means QFileDialog::getOpenFileNames
    QString settings_file;          // full path of settings.json
    QString env_api_key;            // OPENAI_API_KEY at start, trimmed
    QString credential_service = QStringLiteral("Ravelstone");
    QString credential_key = QStringLiteral("Ravelstone/OpenAI API key");
    // The longest wait for the credential store per call; tests shorten it to make it miss.
    std::chrono::milliseconds credential_timeout{2000};
    QString ai_base_url = QStringLiteral("https://api.openai.com/v1");
    std::chrono::milliseconds ai_timeout{20000};
    std::function<QDateTime()> now;  // the local clock; null means QDateTime::currentDateTime
    SaveFileNameFn save_file_name;   // null means QFileDialog::getSaveFileName
    DialogRunner run_dialog;         // for the event details; null means QDialog::exec
    // Null means EventLogViewer::_fetch_events over the logs open at the search's start; tests
    // script failures and hold searches here.
    SearchSource search_source;
    ThreadStarter start_thread;  // null means a detached std::thread

    QDateTime current_time() const { return now ? now() : QDateTime::currentDateTime(); }
};

}  // namespace ravelstone
