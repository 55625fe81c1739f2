// The window side of opening logs: the File menu, drops, and what the status bar says about the
// logs open. The choices, the clock and the label's words are units of their own.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalBlocker>

#include <utility>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"
#include "app/logs_clock.h"
#include "app/logs_label.h"
#include "app/logs_snapshot.h"
#include "search/range_presets.h"
#include "search/search_relay.h"
#include "sources/channel_reader.h"

namespace ravelstone {

namespace {

const QString kLogFilter = QStringLiteral("Event logs (*.evtx *.xml);;All files (*)");

// A recent entry as the menu shows it: the folder, or the files' names and their folder.
QString recent_entry_text(const QStringList& paths) {
    if (paths.size() == 1) {
        return QDir::toNativeSeparators(paths.front());
    }
    QStringList names;
    for (const QString& path : paths) {
        names.append(QFileInfo(path).fileName());
    }
    return QStringLiteral("%1 (%2)").arg(
        names.join(QStringLiteral(", ")),
        QDir::toNativeSeparators(QFileInfo(paths.front()).absolutePath()));
}

}  // namespace

void EventLogViewer::_build_file_menu() {
    menuFile = menuBar()->addMenu(QStringLiteral("&File"));
    actOpenFolder = menuFile->addAction(QStringLiteral("Open Logs Folder…"));
    actOpenFolder->setShortcut(QKeySequence::Open);
    actOpenFiles = menuFile->addAction(QStringLiteral("Open Log Files…"));
    menuRecent = menuFile->addMenu(QStringLiteral("Open Recent"));
    if (env.open_live_logs) {
        menuFile->addSeparator();
        actThisComputer = menuFile->addAction(QStringLiteral("This Computer's Logs"));
        connect(actThisComputer, &QAction::triggered, this, [this] { open_this_computer(); });
    }
    connect(actOpenFolder, &QAction::triggered, this, [this] { open_logs_folder(); });
    connect(actOpenFiles, &QAction::triggered, this, [this] { open_log_files(); });

    const bool can_open = static_cast<bool>(env.open_logs);
    actOpenFolder->setEnabled(can_open);
    actOpenFiles->setEnabled(can_open);
    setAcceptDrops(can_open);
    recent_logs = load_recent_logs(recent_logs_path(env.settings_file));
    _fill_recent_menu();
}

void EventLogViewer::_fill_recent_menu() {
    menuRecent->clear();
    for (std::size_t i = 0; i < recent_logs.size(); ++i) {
        const QString text = recent_entry_text(recent_logs[i]);
        // "&1" … "&8": picked by number from the keyboard; an "&" of the path is no mnemonic.
        QAction* action = menuRecent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(
            QString(text).replace(u'&', QStringLiteral("&&"))));
        action->setToolTip(text);
        connect(action, &QAction::triggered, this, [this, i] { open_recent(static_cast<int>(i)); });
    }
    menuRecent->setEnabled(env.open_logs && !recent_logs.empty());
}

void EventLogViewer::open_logs_folder() {
    const QString start =
        recent_logs.empty() ? QString() : QFileInfo(recent_logs.front().front()).absolutePath();
    const QString caption = QStringLiteral("Open Logs Folder");
    const QString folder = env.choose_folder
                               ? env.choose_folder(this, caption, start)
                               : QFileDialog::getExistingDirectory(this, caption, start);
    if (!folder.isEmpty()) {
        open_logs({folder});
    }
}

void EventLogViewer::open_log_files() {
    const QString start =
        recent_logs.empty() ? QString() : QFileInfo(recent_logs.front().front()).absolutePath();
    const QString caption = QStringLiteral("Open Log Files");
    const QStringList files = env.choose_files
                                  ? env.choose_files(this, caption, start, kLogFilter)
                                  : QFileDialog::getOpenFileNames(this, caption, start, kLogFilter);
    if (!files.isEmpty()) {
        open_logs(files);
    }
}

void EventLogViewer::open_recent(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= recent_logs.size()) {
        return;
    }
    const QStringList paths = recent_logs[static_cast<std::size_t>(index)];
    open_logs(paths);
}

void EventLogViewer::open_this_computer() {
    if (env.open_live_logs) {
        _open_platform(LogsChoice{}, env.open_live_logs());
    }
}

void EventLogViewer::open_logs(const QStringList& paths) {
    LogsChoice choice = choice_of_paths(paths);
    if (!env.open_logs || !choice.collected()) {
        return;
    }
    auto platform = env.open_logs(std_paths(choice.paths));
    recent_logs = with_opened(std::move(recent_logs), choice.paths);
    save_recent_logs(recent_logs_path(env.settings_file), recent_logs);
    _fill_recent_menu();
    _open_platform(std::move(choice), std::move(platform));
}

void EventLogViewer::_open_platform(LogsChoice logs,
                                    std::shared_ptr<platform::EventPlatform> platform) {
    bool advanced_entry = false;
    for (int i = 0; i < cboChannel->count(); ++i) {
        advanced_entry =
            advanced_entry || cboChannel->itemText(i).startsWith(sources::advanced_prefix);
    }
    _platform = std::move(platform);
    _logs = std::move(logs);
    ++_logs_generation;
    _overview.reset();
    // The old logs' rows never stand under the new logs' name.
    _display_events({});
    _plot_graphs({});
    // Collected logs on a preset range: the range moves to their clock once the overview tells
    // it, so the search waits for that rather than search the old range first.
    // "Whole span" waits for the overview on any logs: the span comes with it.
    const bool preset = preset_start(cboRange->currentText(), _logs_now()).has_value();
    const bool whole_span = cboRange->currentText() == whole_span_entry();
    _search_on_snapshot =
        _read_logs_snapshot(advanced_entry) && ((_logs.collected() && preset) || whole_span);
    if (!_search_on_snapshot) {
        // Supersedes the search of the old logs: nothing it still posts is delivered.
        run_search();
        return;
    }
    cancel_search();
    _relay->begin_search();  // what the old logs' search still posts is dropped
    _show_busy(true, QStringLiteral("Refreshing…"));
}

bool EventLogViewer::_read_logs_snapshot(bool with_channels) {
    _logs_reading = true;
    _show_logs_label();
    const quint64 generation = _logs_generation;
    // `this` is safe in the callback: the link runs nothing once the window has begun to go.
    const bool started = start_logs_snapshot(
        _platform, with_channels, _link,
        [this, generation](const LogsSnapshot& snapshot) {
            _on_logs_snapshot(generation, snapshot);
        },
        env.start_thread);
    if (!started) {
        _logs_reading = false;
        _show_logs_label();
    }
    return started;
}

void EventLogViewer::_on_logs_snapshot(quint64 generation, const LogsSnapshot& snapshot) {
    if (generation != _logs_generation) {
        return;  // of logs opened before the ones open now
    }
    _logs_reading = false;
    _overview = snapshot.overview;
    _show_logs_label();
    if (snapshot.channels) {
        _follow_channels(*snapshot.channels);
    }
    // The logs' clock is known only now: the preset in force counts back from it, and searches.
    // A custom range stays as it is.
    const bool search = std::exchange(_search_on_snapshot, false);
    if (cboRange->currentText() == whole_span_entry() ||
        (on_logs_clock(_logs, _overview ? _overview->newest_ms : std::nullopt) &&
         preset_start(cboRange->currentText(), _logs_now()))) {
        _on_range_change();
    } else if (search) {
        run_search();
    }
}

void EventLogViewer::_follow_channels(const QStringList& channels) {
    for (int i = 0; i < cboChannel->count(); ++i) {
        const QString text = cboChannel->itemText(i);
        if (!text.startsWith(sources::advanced_prefix)) {
            continue;
        }
        if (channels.contains(text.mid(sources::advanced_prefix.size()), Qt::CaseInsensitive)) {
            return;
        }
        const bool current = cboChannel->currentIndex() == i;
        {
            const QSignalBlocker hold(cboChannel);
            cboChannel->removeItem(i);
            if (current) {
                cboChannel->setCurrentIndex(0);
            }
        }
        if (current) {
            _debounce_search->call();
        }
        return;
    }
}

void EventLogViewer::_show_logs_label() {
    const LogsLabelText text = logs_label_text(_logs, _logs_reading, _overview, settings.time_zone);
    logs_label->setText(text.text);
    logs_label->setToolTip(text.tooltip);
}

std::optional<EventSpan> EventLogViewer::_logs_span() const {
    if (!_overview || !_overview->oldest_ms || !_overview->newest_ms) {
        return std::nullopt;
    }
    return EventSpan{*_overview->oldest_ms, *_overview->newest_ms};
}

QDateTime EventLogViewer::_logs_now() const {
    return logs_now(_logs, _overview ? _overview->newest_ms : std::nullopt, env.current_time(),
                    settings.time_zone);
}

void EventLogViewer::dragEnterEvent(QDragEnterEvent* event) {
    if (env.open_logs && !dropped_paths(event->mimeData()->urls()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void EventLogViewer::dropEvent(QDropEvent* event) {
    const QStringList paths = dropped_paths(event->mimeData()->urls());
    if (!env.open_logs || paths.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    open_logs(paths);
}

}  // namespace ravelstone
