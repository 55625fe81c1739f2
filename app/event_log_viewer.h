#pragma once

#include <QFont>
#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "app/event_row.h"
#include "app/logs_choice.h"
#include "app/viewer_environment.h"
#include "platform/event_platform.h"
#include "search/range_presets.h"
#include "search/search_request.h"
#include "settings/recent_logs.h"
#include "settings/settings_record.h"
#include "settings/view_state.h"

class QAction;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDialog;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTableWidget;

namespace ravelstone {

class Debouncer;
class EventView;
class SearchRelay;
class UiLink;
struct LogsSnapshot;

namespace sources {
enum class EventField;
}

// The main window. It owns every widget and the state the subsystems share, and stays thin:
// each handler delegates to a unit of its subsystem. Its methods are defined in the folder of
// the subsystem they belong to (search/, results/, settings/, sources/), the frame in app/.
//
// Members and steps are public so that sibling units and tests can reach them; only the UI
// thread touches them.
class EventLogViewer final : public QMainWindow {
    Q_OBJECT
public:
    static const QString ADV_ITEM;  // the channel-list entry "Advanced…"

    explicit EventLogViewer(ViewerEnvironment environment, QWidget* parent = nullptr);
    ~EventLogViewer() override;

signals:
    void statusChanged(const QString& text);
    void busyChanged(bool on);
    void tableReady(const ravelstone::EventRows& rows);
    void chartsReady(const ravelstone::EventRows& rows);

public slots:
    void run_search();
    void cancel_search();
    void reset_view();
    void export_csv();
    // Every visible column and the rows in their order shown, as CSV or JSON lines by the file
    // type ("Export view…"); Export CSV keeps writing the seven columns.
    void export_view();
    void show_settings_dialog();
    void refresh_charts();
    void show_event_details(int row, int col);

    // Opening logs (app/): each replaces the logs open, cancels the search in progress and
    // starts a new one.
    void open_logs_folder();                   // "Open Logs Folder…"
    void open_log_files();                     // "Open Log Files…"
    void open_recent(int index);               // an entry of "Open Recent", most recent first
    void open_this_computer();                 // "This Computer's Logs"
    void open_logs(const QStringList& paths);  // a folder, or log files

public:
    // ---- Frame (app/)
    void _show_busy(bool on, const std::optional<QString>& text = std::nullopt);
    void _set_initial_split();
    void _startup_warmup();

    // ---- Logs open (app/)
    void _build_file_menu();
    void _fill_recent_menu();
    // Makes `platform` the logs open, as `logs` named them, and searches them.
    void _open_platform(LogsChoice logs, std::shared_ptr<platform::EventPlatform> platform);
    // Starts reading what the status bar says about the logs open; false when it cannot start.
    bool _read_logs_snapshot(bool with_channels);
    void _on_logs_snapshot(quint64 generation, const LogsSnapshot& snapshot);
    // The advanced entry goes when the logs open lack its channel.
    void _follow_channels(const QStringList& channels);
    void _show_logs_label();
    QDateTime _logs_now() const;  // "now" of the Range presets, Reset and the start-up range
    std::optional<EventSpan> _logs_span() const;  // of the logs open, once read and not empty

    // ---- Search runner and filter panel (search/)
    QWidget* _build_left_panel();
    QWidget* _build_query_bar();
    void _dec_max_records();
    void _inc_max_records();
    void _set_max_records(int value);  // a step or a typed value: shown, then searched
    void _on_range_change();
    void _on_range_inputs();
    QSet<QString> _get_enabled_levels() const;
    void _toggle_level_check(const QModelIndex& idx);
    void _on_channel_changed(int idx);
    void _revert_channel_selection();
    SearchRequest _take_request() const;  // the snapshot of the filter panel
    // Shows From and To on the clock of settings.time_zone, each the same instant it stood for
    // on `previous`; starts nothing.
    void _follow_time_zone(const sources::DisplayZone& previous);
    static bool _validate_range(const SearchRequest& request);
    void _enable();
    // Shows `text` beside the status line, or hides the note when it is empty.
    void _show_status_note(const QString& text);
    void _on_note_link(const QString& link);  // a link of the note: "Every level" turns it on
    void _on_every_level(bool on);

    // ---- Event sources (sources/). Static: they run on worker threads and touch no window state.
    static EventRows _fetch_events(
        platform::EventPlatform& platform, const std::optional<QDateTime>& frm,
        const std::optional<QDateTime>& to, const std::optional<QString>& channel,
        const std::optional<QString>& query, int max_rows, const QSet<QString>& enabled_levels,
        const sources::EventIdFilter& event_id, const std::atomic_bool& cancelled,
        const sources::DataFilter& data = {}, const sources::DisplayZone& zone = {});
    static EventRows _fetch_events_modern(
        platform::EventPlatform& platform, const std::optional<QDateTime>& frm,
        const std::optional<QDateTime>& to, const std::optional<QString>& channel,
        const std::optional<QString>& query, int max_rows, const QSet<QString>& enabled_levels,
        const sources::EventIdFilter& event_id, const sources::DataFilter& data = {});
    static QString _map_legacy_event_type(int event_type);
    static QString _map_event_type(qint64 level_num);

    // ---- Results (results/)
    QWidget* _build_table();
    void _display_events(const ravelstone::EventRows& rows);
    void _post_table(const EventRows& rows);
    QWidget* _build_charts_panel();
    void _plot_graphs(const ravelstone::EventRows& rows);
    // The table beside the event pane, in a splitter; loads the view state.
    QWidget* _build_results_pane(QWidget* table);
    void _show_selected_event();
    void _restore_pane_size();
    QMenu* _build_column_menu(QWidget* parent);  // the header's menu of optional columns
    void _set_column_shown(sources::EventField field, bool shown);
    void _copy_selected_rows();  // Ctrl+C in the table: the rows selected, tab-separated

    // ---- Settings (settings/)
    void _load_startup_settings();  // loads the record, fixes the current AI key and colours
    void _save_settings(QDialog* dlg);

    // ---- State
    const ViewerEnvironment env;

    // The logs open: each search takes the platform as it starts, so that an open never pulls
    // it from under a search.
    std::shared_ptr<platform::EventPlatform> _platform;
    LogsChoice _logs;
    std::optional<platform::LogsOverview> _overview;  // of the logs open, once read
    bool _logs_reading = false;                       // the overview is being read
    // An open's search waits for the overview: the preset range follows the logs' clock.
    bool _search_on_snapshot = false;
    quint64 _logs_generation = 0;  // counts opens; what was read of earlier logs is dropped
    RecentLogs recent_logs;        // most recent first

    QFont font_label;
    QFont font_label_compact;
    QFont font_input;
    QFont font_input_compact;
    QFont font_button_bold;
    QFont font_button_bold_compact;
    QFont font_status;

    EventRows events;  // the rows on display, as last received

    std::shared_ptr<std::atomic_bool> _cancel_flag;  // of the most recent search
    std::shared_ptr<void> _search_thread;  // the most recent search's job; never waited for

    Debouncer* _debounce_search = nullptr;
    Debouncer* _debounce_charts = nullptr;

    QSplitter* splitter = nullptr;
    QWidget* search_panel = nullptr;
    QWidget* main_panel = nullptr;
    QWidget* query_bar = nullptr;
    QSplitter* splitter_v = nullptr;
    QTableWidget* table = nullptr;
    QSplitter* results_split = nullptr;  // the table, then the event pane
    EventView* event_pane = nullptr;
    QStatusBar* status = nullptr;
    QLabel* status_label = nullptr;
    QLabel* status_note = nullptr;  // beside the status text: what the rows shown leave out
    QProgressBar* status_prog = nullptr;
    QLabel* logs_label = nullptr;  // which logs are open; permanent, left of the indicator

    // File menu
    QMenu* menuFile = nullptr;
    QAction* actOpenFolder = nullptr;
    QAction* actOpenFiles = nullptr;
    QMenu* menuRecent = nullptr;
    QAction* actThisComputer = nullptr;  // only where live logs can be read

    SettingsRecord settings;
    // The credential store did not answer the start-up read and has not confirmed a write since:
    // an entry it may hold is unknown here, so an empty key field must not remove it.
    bool _stored_key_unknown = false;
    // The "api_key" of the settings file, while the credential store has not been found or
    // confirmed to hold a key: written back at each save so that it is not lost meanwhile.
    QString _legacy_file_key;
    QMap<QString, QString> level_colors;
    QString OPENAI_API_KEY;  // the current AI key

    // Optional table columns on display, in column order after the seven.
    std::vector<sources::EventField> shown_columns;
    ViewState view_state;             // as last loaded or saved
    bool _pane_size_changed = false;  // by the operator; saved when the window goes

    // Filter panel and query bar
    QComboBox* cboRange = nullptr;
    QDateTimeEdit* dtFrom = nullptr;
    QDateTimeEdit* dtTo = nullptr;
    QComboBox* cboChannel = nullptr;
    int max_records = 100;
    QLabel* lblMaxRecords = nullptr;
    QLineEdit* txtMaxRecords = nullptr;  // over lblMaxRecords while a value is typed
    QPushButton* btnDecRecords = nullptr;
    QPushButton* btnIncRecords = nullptr;
    QComboBox* cboLevels = nullptr;
    QStringList level_items;
    // Beside the Levels list: when checked, no level filter at all, so that events whose level
    // has no name show too; the list keeps its checks for when it is unchecked.
    QCheckBox* chkEveryLevel = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnSettings = nullptr;
    QLineEdit* txtSearch = nullptr;
    QLineEdit* txtEventId = nullptr;
    QLineEdit* txtData = nullptr;  // event-data terms (sources::DataFilter)
    QPushButton* btnSearch = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnExportView = nullptr;

    // Charts
    QChart* fig1 = nullptr;
    QChartView* canvas1 = nullptr;
    QChart* fig2 = nullptr;
    QChartView* canvas2 = nullptr;

    // Settings dialog editors, alive only while the dialog runs
    QLineEdit* txtApiKey = nullptr;
    QMap<QString, QLineEdit*> colorEdits;
    QSpinBox* spnMaxRecords = nullptr;  // the Max Records the window starts with
    QComboBox* cboTimeZone = nullptr;   // "Show times in"

protected:
    // Folders and log files dropped on the window are opened.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Carries what workers post; cut off when the window goes, so no worker reaches it after.
    std::shared_ptr<SearchRelay> _relay;
    // The same for the readers of the logs' overview.
    std::shared_ptr<UiLink> _link;
};

}  // namespace ravelstone
