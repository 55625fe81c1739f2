// Opening logs from the window: the File menu (through stand-ins for its dialogs), drops, the
// recent list, the first argument, what the status bar says about the logs, and the logs' clock.
// Real parts throughout: the offline store over small generated folders, the real search runner,
// table and channel list.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

#include "app/event_log_viewer.h"
#include "app/startup.h"
#include "platform/event_platform.h"
#include "support/advanced_dialog_driver.h"
#include "support/event_xml.h"
#include "support/time_zone.h"
#include "support/window_fixture.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

using namespace ravelstone;
using testing::AdvancedDialogDriver;
using testing::ManualClock;
using testing::ScriptedSource;

namespace {

// The machine's clock stands here (TZ is UTC); the generated events lie in the hour before it,
// so that both clocks, the machine's and the logs' own, find them with "Last 1h".
QDateTime machine_now() {
    return QDateTime(QDate(2024, 3, 5), QTime(14, 0), Qt::LocalTime);
}
const QString kTaskScheduler = QStringLiteral("Microsoft-Windows-TaskScheduler/Operational");

// 2021-03-05 13:07:09.500 UTC: the newest event of scripted collected logs.
constexpr std::int64_t kNewestMs = 1614949629500;
QDateTime newest_event_time() {
    return QDateTime(QDate(2021, 3, 5), QTime(13, 7, 9, 500), Qt::LocalTime);
}

test::EventXml event_at(const char* time, std::uint32_t id, std::uint64_t record) {
    return test::EventXml().time(time).id(id).record(record);
}

// Two hosts' logs. A: System only (IDs 1001). B: System (2002) and Task Scheduler (3003).
struct Cases {
    QTemporaryDir dir;
    QString a, b, b_system, b_tasks;

    Cases() {
        a = dir.filePath(QStringLiteral("hostA"));
        b = dir.filePath(QStringLiteral("hostB"));
        QDir().mkpath(a);
        QDir().mkpath(b);
        test::write_log(a, "System",
                        {event_at("2024-03-05T13:20:00.0000000Z", 1001, 1),
                         event_at("2024-03-05T13:30:00.0000000Z", 1001, 2),
                         event_at("2024-03-05T13:40:00.0000000Z", 1001, 3)});
        test::write_log(b, "System", {event_at("2024-03-05T13:25:00.0000000Z", 2002, 1)});
        test::write_log(b, kTaskScheduler.toStdString(),
                        {event_at("2024-03-05T13:45:00.0000000Z", 3003, 1)
                             .provider("Microsoft-Windows-TaskScheduler")
                             .channel(kTaskScheduler.toStdString())});
        b_system = QDir(b).filePath(test::log_file_name("System"));
        b_tasks = QDir(b).filePath(test::log_file_name(kTaskScheduler.toStdString()));
    }
};

// A platform that forwards to another and tells a scripted overview.
class OverviewPlatform final : public platform::EventPlatform {
public:
    OverviewPlatform(std::shared_ptr<platform::EventPlatform> inner,
                     std::optional<platform::LogsOverview> overview)
        : _inner(std::move(inner)), _overview(std::move(overview)) {}

    platform::OpenClassicResult open_classic_log(const std::string& server,
                                                 const std::string& name) override {
        return _inner->open_classic_log(server, name);
    }
    std::optional<std::string> lookup_account_name(const std::string& sid) override {
        return _inner->lookup_account_name(sid);
    }
    platform::QueryResult query_channel(const std::string& path,
                                        const std::string& xpath) override {
        return _inner->query_channel(path, xpath);
    }
    platform::OpenEnumResult open_channel_enum() override { return _inner->open_channel_enum(); }
    std::optional<platform::LogsOverview> logs_overview() override { return _overview; }

private:
    std::shared_ptr<platform::EventPlatform> _inner;
    std::optional<platform::LogsOverview> _overview;
};

std::shared_ptr<platform::EventPlatform> with_newest_event() {
    platform::LogsOverview overview;
    overview.files = 2;
    overview.oldest_ms = kNewestMs - 86400000LL * 3;
    overview.newest_ms = kNewestMs;
    return std::make_shared<OverviewPlatform>(std::make_shared<testing::EmptyPlatform>(), overview);
}

// Builds windows over a settings folder of its own, answering the file dialogs as told.
struct Harness {
    QTemporaryDir settings;
    ManualClock clock{machine_now()};
    QString folder_answer;
    QStringList files_answer;
    int dialogs = 0;

    std::shared_ptr<platform::EventPlatform> machine = std::make_shared<testing::EmptyPlatform>();
    LogsChoice logs;
    LogsOpener open_logs = [](const std::vector<std::string>& paths) {
        return platform::open_collected_logs(paths);
    };
    LiveLogsOpener open_live_logs;
    SearchSource source;

    std::unique_ptr<EventLogViewer> make() {
        ViewerEnvironment env;
        env.platform = machine;
        env.logs = logs;
        env.settings_file = settings.filePath(QStringLiteral("Ravelstone/settings.json"));
        env.now = clock.function();
        env.search_source = source;
        env.open_logs = open_logs;
        env.open_live_logs = open_live_logs;
        env.choose_folder = [this](QWidget*, const QString&, const QString&) {
            ++dialogs;
            return folder_answer;
        };
        env.choose_files = [this](QWidget*, const QString&, const QString&, const QString& filter) {
            ++dialogs;
            return filter.contains(QStringLiteral("*.evtx")) ? files_answer : QStringList();
        };
        return std::make_unique<EventLogViewer>(std::move(env));
    }
};

// Runs the event loop until the logs' overview is in and no search or redraw is pending.
bool settle(EventLogViewer& w) {
    QDeadlineTimer deadline(30000);
    while (w._logs_reading && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return !w._logs_reading && testing::wait_until_idle(w);
}

// The Event IDs in the table, top to bottom.
QStringList shown_ids(const EventLogViewer& w) {
    QStringList ids;
    for (int r = 0; r < w.table->rowCount(); ++r) {
        ids.append(w.table->item(r, 3)->text());
    }
    return ids;
}

QStringList menu_texts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts.append(action->text());
    }
    return texts;
}

bool logs_overview_answered(const QString& path) {
    return platform::open_collected_logs({QDir::toNativeSeparators(path).toStdString()})
        ->logs_overview()
        .has_value();
}

}  // namespace

class OpenLogsTest final : public QObject {
    Q_OBJECT
private slots:
    void fileMenuAsBuilt();
    void folderThenFilesFromTheMenu();
    void channelListFollowsTheLogs();
    void droppedFoldersAndFiles();
    void recentEntriesAcrossARestart();
    void supersededSearchCannotPaint();
    void logsClockForStartupPresetsAndReset();
    void openingMovesTheRangeToTheLogsClock();
    void wholeSpanFollowsTheLogs();
    void wholeSpanFindsEveryEvent();
    void labelOnRealLogs_data();
    void labelOnRealLogs();
    void logsFromTheFirstArgument();
};

void OpenLogsTest::fileMenuAsBuilt() {
    Harness h;
    auto w = h.make();
    QCOMPARE(w->menuFile->title(), QStringLiteral("&File"));
    QCOMPARE(w->actOpenFolder->text(), QStringLiteral("Open Logs Folder…"));
    QCOMPARE(w->actOpenFiles->text(), QStringLiteral("Open Log Files…"));
    QCOMPARE(w->menuRecent->title(), QStringLiteral("Open Recent"));
    QVERIFY(!w->menuRecent->isEnabled());    // nothing opened yet
    QVERIFY(w->actThisComputer == nullptr);  // this build reads no live logs
    QVERIFY(w->acceptDrops());
    QVERIFY(w->status->isAncestorOf(w->logs_label));
    QVERIFY(settle(*w));
    QCOMPARE(w->logs_label->text(), QStringLiteral("This computer"));
    // The status texts go on as before, beside the label.
    QVERIFY(w->status_label->text().startsWith(QStringLiteral("0 events \u2022 ")));

    // A cancelled dialog opens nothing.
    w->actOpenFolder->trigger();
    w->actOpenFiles->trigger();
    QCOMPARE(h.dialogs, 2);
    QCOMPARE(w->_logs, LogsChoice{});

    Harness live;
    live.open_live_logs = [] { return std::make_shared<testing::EmptyPlatform>(); };
    auto with_live = live.make();
    QVERIFY(with_live->actThisComputer != nullptr);
    QCOMPARE(with_live->actThisComputer->text(), QStringLiteral("This Computer's Logs"));
}

void OpenLogsTest::folderThenFilesFromTheMenu() {
    Cases cases;
    Harness h;
    auto w = h.make();
    QVERIFY(settle(*w));
    QVERIFY(shown_ids(*w).isEmpty());

    h.folder_answer = cases.a;
    w->actOpenFolder->trigger();
    QCOMPARE(w->_logs, (LogsChoice{LogsChoice::Kind::Folder, {cases.a}}));
    QVERIFY(settle(*w));
    QCOMPARE(shown_ids(*w), (QStringList{"1001", "1001", "1001"}));
    QVERIFY(w->logs_label->text().startsWith(QStringLiteral("Folder: hostA")));
    QVERIFY(w->logs_label->toolTip().contains(QDir::toNativeSeparators(cases.a)));
    QVERIFY(w->status_label->text().startsWith(QStringLiteral("3 events \u2022 ")));

    QVERIFY(logs_overview_answered(cases.b));
    h.files_answer = {cases.b_tasks, cases.b_system};
    w->actOpenFiles->trigger();
    QCOMPARE(w->_logs.kind, LogsChoice::Kind::Files);
    QVERIFY(settle(*w));
    QCOMPARE(shown_ids(*w), QStringList{"2002"});  // "All" reads the classic logs
    QVERIFY(w->logs_label->text().startsWith(QStringLiteral("Files: ")));
}

void OpenLogsTest::channelListFollowsTheLogs() {
    Cases cases;
    Harness h;
    auto w = h.make();
    QVERIFY(settle(*w));
    w->open_logs({cases.b});
    QVERIFY(settle(*w));

    // The catalogue is B's at once, and the channel searched is B's.
    AdvancedDialogDriver dialogs;
    dialogs.answer(AdvancedDialogDriver::pick(kTaskScheduler));
    w->cboChannel->setCurrentIndex(w->cboChannel->findText(EventLogViewer::ADV_ITEM));
    QCOMPARE(dialogs.openings().size(), 1);
    QVERIFY(dialogs.openings().first().offered.contains(kTaskScheduler));
    QCOMPARE(w->cboChannel->currentText(), QStringLiteral("Advanced: ") + kTaskScheduler);
    QVERIFY(settle(*w));
    QCOMPARE(shown_ids(*w), QStringList{"3003"});

    // A has no such channel: the entry goes, the list is back on "All" and A's rows show.
    w->open_logs({cases.a});
    QVERIFY(settle(*w));
    QCOMPARE(w->cboChannel->currentText(), QStringLiteral("All"));
    QCOMPARE(w->cboChannel->findText(QStringLiteral("Advanced: ") + kTaskScheduler), -1);
    QCOMPARE(shown_ids(*w), (QStringList{"1001", "1001", "1001"}));
    dialogs.answer(AdvancedDialogDriver::press_cancel());
    w->cboChannel->setCurrentIndex(w->cboChannel->findText(EventLogViewer::ADV_ITEM));
    QCOMPARE(dialogs.openings().size(), 2);
    QVERIFY(!dialogs.openings().last().offered.contains(kTaskScheduler));

    // Logs that have the channel keep it.
    w->cboChannel->insertItem(1, QStringLiteral("Advanced: ") + kTaskScheduler);
    w->cboChannel->setCurrentIndex(1);
    w->open_logs({cases.b});
    QVERIFY(settle(*w));
    QCOMPARE(w->cboChannel->currentText(), QStringLiteral("Advanced: ") + kTaskScheduler);
    QCOMPARE(shown_ids(*w), QStringList{"3003"});
}

void OpenLogsTest::droppedFoldersAndFiles() {
    Cases cases;
    Harness h;
    auto w = h.make();
    QVERIFY(settle(*w));

    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w.get(), &enter);
        QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w.get(), &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    };

    QVERIFY(drop({QUrl::fromLocalFile(cases.a)}));
    QCOMPARE(w->_logs.kind, LogsChoice::Kind::Folder);
    QVERIFY(settle(*w));
    QCOMPARE(shown_ids(*w), (QStringList{"1001", "1001", "1001"}));

    // What is not a local path is refused and changes nothing.
    QVERIFY(!drop({QUrl(QStringLiteral("https://example.invalid/System.evtx"))}));
    QCOMPARE(w->_logs.kind, LogsChoice::Kind::Folder);

    QVERIFY(logs_overview_answered(cases.b));
    QVERIFY(drop({QUrl::fromLocalFile(cases.b_system), QUrl::fromLocalFile(cases.b_tasks)}));
    QCOMPARE(w->_logs.kind, LogsChoice::Kind::Files);
    QVERIFY(settle(*w));
    QCOMPARE(shown_ids(*w), QStringList{"2002"});
}

void OpenLogsTest::recentEntriesAcrossARestart() {
    Cases cases;
    Harness h;
    {
        auto w = h.make();
        QVERIFY(settle(*w));
        w->open_logs({cases.a});
        QVERIFY(settle(*w));
        w->open_logs({cases.b_system, cases.b_tasks});
        QVERIFY(settle(*w));
        w->open_logs({cases.a});  // again: moves up, once
        QVERIFY(settle(*w));
        w->open_logs({cases.b_tasks, cases.b_system});
        QVERIFY(settle(*w));
        QCOMPARE(w->recent_logs.size(), std::size_t{2});
        const QStringList texts = menu_texts(w->menuRecent);
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts[0].startsWith(QStringLiteral("&1 ")));
        QVERIFY(texts[0].contains(QFileInfo(cases.b_system).fileName()));
        QCOMPARE(texts[1], QStringLiteral("&2 ") + QDir::toNativeSeparators(cases.a));

        // The second entry opens A, which comes first.
        w->menuRecent->actions().at(1)->trigger();
        QCOMPARE(w->_logs.paths, QStringList{cases.a});
        QVERIFY(settle(*w));
        QCOMPARE(shown_ids(*w), (QStringList{"1001", "1001", "1001"}));
        QCOMPARE(w->recent_logs.front(), QStringList{cases.a});
    }
    // A new window over the same settings folder offers the same list.
    auto again = h.make();
    QVERIFY(again->menuRecent->isEnabled());
    QCOMPARE(again->recent_logs.size(), std::size_t{2});
    QCOMPARE(again->recent_logs.front(), QStringList{cases.a});
    // Files sort by path, whatever order they were picked in.
    QCOMPARE(again->recent_logs.back(), (QStringList{cases.b_tasks, cases.b_system}));
    QVERIFY(settle(*again));
    QVERIFY(logs_overview_answered(cases.b));
    again->open_recent(1);
    QVERIFY(settle(*again));
    QCOMPARE(shown_ids(*again), QStringList{"2002"});
}

void OpenLogsTest::supersededSearchCannotPaint() {
    Cases cases;
    ScriptedSource source;
    Harness h;
    h.source = source.function();
    source.set_default_rows({testing::make_row(machine_now().addSecs(-60), 222)});
    auto w = h.make();
    QVERIFY(settle(*w));
    QVERIFY(testing::settle(*w, source, 2));
    const long idle_functions = source.live_functions();

    // A search of the old logs is held inside its source while the new logs open.
    source.script(ScriptedSource::Step::holding({testing::make_row(machine_now(), 111)}));
    w->run_search();
    QTRY_COMPARE(source.held(), 1);
    const std::shared_ptr<std::atomic_bool> old_flag = w->_cancel_flag;
    w->open_logs({cases.a});
    QVERIFY(old_flag->load());         // cancelled at once
    QVERIFY(shown_ids(*w).isEmpty());  // and what the old logs showed is gone
    QTRY_VERIFY(source.calls() >= 4);

    source.release();
    QVERIFY(settle(*w));
    // Every worker but the window's latest has ended: whatever the old one posted has had its
    // chance to arrive.
    QTRY_COMPARE(source.live_functions(), idle_functions);
    QCoreApplication::processEvents();
    QCOMPARE(shown_ids(*w), QStringList{"222"});
    QVERIFY(w->status_label->text().startsWith(QStringLiteral("1 events \u2022 ")));
}

void OpenLogsTest::logsClockForStartupPresetsAndReset() {
    ScriptedSource source;
    Harness h;
    h.source = source.function();
    h.machine = with_newest_event();
    h.logs = LogsChoice{LogsChoice::Kind::Folder, {QStringLiteral("/cases/triage")}};
    h.open_live_logs = [] { return std::make_shared<testing::EmptyPlatform>(); };
    auto w = h.make();
    QVERIFY(settle(*w));

    // Start-up: the range ends at the newest event once it is known.
    QCOMPARE(w->dtTo->dateTime(), newest_event_time());
    QCOMPARE(w->dtFrom->dateTime(), newest_event_time().addSecs(-3600));
    QVERIFY(w->logs_label->text().endsWith(QStringLiteral(" \u2022 logs' clock")));
    QCOMPARE(*source.requests().back().to,
             naive_datetime(newest_event_time().date(), newest_event_time().time()));

    const struct {
        int preset;
        QDateTime from;
    } presets[] = {{1, newest_event_time().addDays(-1)},
                   {2, newest_event_time().addDays(-7)},
                   {3, newest_event_time().addDays(-30)}};
    for (const auto& p : presets) {
        w->cboRange->setCurrentIndex(p.preset);
        QCOMPARE(w->dtFrom->dateTime(), p.from);
        QCOMPARE(w->dtTo->dateTime(), newest_event_time());
    }

    w->dtTo->setDateTime(machine_now());
    w->reset_view();
    QCOMPARE(w->cboRange->currentIndex(), 0);
    QCOMPARE(w->dtFrom->dateTime(), newest_event_time().addSecs(-3600));
    QCOMPARE(w->dtTo->dateTime(), newest_event_time());
    QVERIFY(settle(*w));

    // Back on this computer's logs, the machine's clock again.
    w->actThisComputer->trigger();
    QVERIFY(settle(*w));
    QCOMPARE(w->logs_label->text(), QStringLiteral("This computer"));
    w->cboRange->setCurrentIndex(1);
    QCOMPARE(w->dtTo->dateTime(), machine_now());
    QCOMPARE(w->dtFrom->dateTime(), machine_now().addDays(-1));

    // The same logs standing in for this computer (the default store) keep the machine's clock.
    Harness store;
    store.source = source.function();
    store.machine = with_newest_event();
    auto as_machine = store.make();
    QVERIFY(settle(*as_machine));
    QCOMPARE(as_machine->dtTo->dateTime(), machine_now());
    as_machine->reset_view();
    QCOMPARE(as_machine->dtTo->dateTime(), machine_now());
    QVERIFY(!as_machine->logs_label->text().contains(QStringLiteral("logs' clock")));
}

void OpenLogsTest::openingMovesTheRangeToTheLogsClock() {
    ScriptedSource source;
    Harness h;
    h.source = source.function();
    h.open_logs = [](const std::vector<std::string>&) { return with_newest_event(); };
    auto w = h.make();
    QVERIFY(settle(*w));

    w->cboRange->setCurrentIndex(2);  // Last 7d
    QVERIFY(settle(*w));
    const std::size_t before = source.requests().size();
    w->open_logs({QStringLiteral("/cases/triage")});
    QVERIFY(settle(*w));
    QCOMPARE(w->cboRange->currentIndex(), 2);
    QCOMPARE(w->dtTo->dateTime(), newest_event_time());
    QCOMPARE(w->dtFrom->dateTime(), newest_event_time().addDays(-7));
    // The open's search waited for the logs' clock: none ran on the machine's range.
    const auto requests = source.requests();
    QVERIFY(requests.size() > before);
    for (std::size_t i = before; i < requests.size(); ++i) {
        QCOMPARE(*requests[i].to,
                 naive_datetime(newest_event_time().date(), newest_event_time().time()));
    }

    // A custom range stays as it was set.
    w->cboRange->setCurrentIndex(4);
    const QDateTime from(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime);
    const QDateTime to(QDate(2020, 2, 1), QTime(0, 0), Qt::LocalTime);
    w->dtFrom->setDateTime(from);
    w->dtTo->setDateTime(to);
    w->open_logs({QStringLiteral("/cases/other")});
    QVERIFY(settle(*w));
    QCOMPARE(w->dtFrom->dateTime(), from);
    QCOMPARE(w->dtTo->dateTime(), to);
}

// "Whole span": from the oldest event of the logs open to their newest (collected logs) or to
// now (this computer's); until the span is known, from 1970. An open waits for the span, as it
// waits for the logs' clock, so that no search runs on the old logs' span.
void OpenLogsTest::wholeSpanFollowsTheLogs() {
    ScriptedSource source;
    Harness h;
    h.source = source.function();
    h.open_logs = [](const std::vector<std::string>&) { return with_newest_event(); };
    auto w = h.make();
    QVERIFY(settle(*w));
    const int whole = w->cboRange->findText(QStringLiteral("Whole span"));
    QCOMPARE(whole, 5);

    // This computer's logs here tell no span.
    w->cboRange->setCurrentIndex(whole);
    QCOMPARE(w->dtFrom->dateTime(), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime));
    QCOMPARE(w->dtTo->dateTime(), machine_now());
    QVERIFY(settle(*w));

    const std::size_t before = source.requests().size();
    w->open_logs({QStringLiteral("/cases/triage")});
    QVERIFY(settle(*w));
    const QDateTime oldest = newest_event_time().addDays(-3);
    QCOMPARE(w->cboRange->currentIndex(), whole);
    QCOMPARE(w->dtFrom->dateTime(), oldest.addMSecs(-500));  // its whole second
    QCOMPARE(w->dtTo->dateTime(), newest_event_time());
    const auto requests = source.requests();
    QVERIFY(requests.size() > before);
    for (std::size_t i = before; i < requests.size(); ++i) {
        QCOMPARE(*requests[i].frm, naive_datetime(oldest.date(), oldest.time().addMSecs(-500)));
    }

    // Reset goes back to "Last 1h" on the logs' clock, as ever.
    w->reset_view();
    QCOMPARE(w->cboRange->currentIndex(), 0);
    QCOMPARE(w->dtFrom->dateTime(), newest_event_time().addSecs(-3600));

    // The same span standing in for this computer: up to the machine's clock.
    Harness store;
    store.source = source.function();
    store.machine = with_newest_event();
    auto as_machine = store.make();
    QVERIFY(settle(*as_machine));
    as_machine->cboRange->setCurrentIndex(whole);
    QCOMPARE(as_machine->dtFrom->dateTime(), oldest.addMSecs(-500));
    QCOMPARE(as_machine->dtTo->dateTime(), machine_now());
}

// On real collected logs a month apart, "Whole span" finds every event where "Last 24h" finds
// the newest day's.
void OpenLogsTest::wholeSpanFindsEveryEvent() {
    QTemporaryDir dir;
    QVERIFY(test::write_log(dir.path(), "System",
                            {event_at("2024-02-01T08:00:00.1234567Z", 4001, 1),
                             event_at("2024-02-20T12:00:00.0000000Z", 4002, 2),
                             event_at("2024-03-05T13:40:00.9999999Z", 4003, 3)}));
    Harness h;
    auto w = h.make();
    QVERIFY(settle(*w));
    w->cboRange->setCurrentIndex(1);  // Last 24h
    w->open_logs({dir.path()});
    QVERIFY(settle(*w));
    QCOMPARE(shown_ids(*w), QStringList{"4003"});

    w->cboRange->setCurrentIndex(w->cboRange->findText(QStringLiteral("Whole span")));
    QVERIFY(settle(*w));
    QCOMPARE(shown_ids(*w), (QStringList{"4003", "4002", "4001"}));
    QCOMPARE(w->dtFrom->dateTime(), QDateTime(QDate(2024, 2, 1), QTime(8, 0), Qt::LocalTime));
}

void OpenLogsTest::labelOnRealLogs_data() {
    QTest::addColumn<QString>("layout");  // what the opened folder holds
    QTest::addColumn<QString>("starts");
    QTest::addColumn<QString>("contains");
    QTest::newRow("missing") << "missing"
                             << "Not found: " << QString();
    QTest::newRow("empty folder") << "empty"
                                  << "No event logs in " << QString();
    QTest::newRow("no event log among its files") << "notes"
                                                  << "No event logs in " << QString();
    QTest::newRow("unreadable folder") << "unreadable"
                                       << "Cannot be read: " << QString();
    QTest::newRow("one damaged file") << "damaged"
                                      << "Folder: logs" << QStringLiteral(" \u2022 1 file damaged");
}

void OpenLogsTest::labelOnRealLogs() {
    QFETCH(QString, layout);
    QFETCH(QString, starts);
    QFETCH(QString, contains);
    QTemporaryDir dir;
    const QString logs = dir.filePath(QStringLiteral("logs"));
    if (layout != QLatin1String("missing")) {
        QVERIFY(QDir().mkpath(logs));
    }
    if (layout == QLatin1String("notes")) {
        QFile notes(QDir(logs).filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("collected on site\n");
    }
    if (layout == QLatin1String("damaged")) {
        QVERIFY(test::write_log(logs, "System", {event_at("2024-03-05T13:20:00.0000000Z", 7, 1)}));
        QFile broken(QDir(logs).filePath(QStringLiteral("Application.evtx")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
    }
    if (layout == QLatin1String("unreadable")) {
#if defined(_WIN32)
        QSKIP("a folder that cannot be read is made with POSIX permissions");
#else
        if (::geteuid() == 0) {
            QSKIP("permissions do not keep the superuser out");
        }
        QVERIFY(QFile::setPermissions(logs, QFileDevice::WriteOwner));
#endif
    }
    QVERIFY(logs_overview_answered(dir.path()));

    Harness h;
    auto w = h.make();
    QVERIFY(settle(*w));
    w->open_logs({logs});
    QVERIFY(settle(*w));
    const QString text = w->logs_label->text();
    QVERIFY2(text.startsWith(starts), qPrintable(text));
    QVERIFY2(text.contains(contains), qPrintable(text));
    QVERIFY(shown_ids(*w).size() <= 1);
    if (layout == QLatin1String("damaged")) {
        QVERIFY(w->logs_label->toolTip().contains(QStringLiteral("Application.evtx")));
        QCOMPARE(shown_ids(*w), QStringList{"7"});
    }
#if !defined(_WIN32)
    QFile::setPermissions(logs,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
}

namespace {

std::vector<std::string> g_chosen;

std::shared_ptr<platform::EventPlatform> machine_factory(const std::string&,
                                                         const std::string& chosen) {
    g_chosen.push_back(chosen);
    return std::make_shared<testing::EmptyPlatform>();
}

std::shared_ptr<platform::EventPlatform> no_platform(const std::string&, const std::string&) {
    return nullptr;
}

std::vector<std::string> g_opened;

std::shared_ptr<platform::EventPlatform> collected_factory(const std::vector<std::string>& paths) {
    g_opened = paths;
    return std::make_shared<testing::EmptyPlatform>();
}

std::vector<std::string> arguments_of(const QStringList& arguments) {
    std::vector<QByteArray> bytes;
    std::vector<char*> argv;
    for (const QString& argument : arguments) {
        bytes.push_back(argument.toLocal8Bit());
    }
    for (QByteArray& b : bytes) {
        argv.push_back(b.data());
    }
    return log_arguments(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

void OpenLogsTest::logsFromTheFirstArgument() {
    const struct {
        QStringList arguments;
        std::vector<std::string> named;
    } cases[] = {
        {{"ravelstone"}, {}},
        {{"ravelstone", "/cases/host1"}, {"/cases/host1"}},
        {{"ravelstone", "a.evtx", "b.xml", "-platform", "offscreen"}, {"a.evtx", "b.xml"}},
        {{"ravelstone", "-platform", "offscreen", "a.evtx"}, {}},
        {{"ravelstone", "", "a.evtx"}, {}},
    };
    for (const auto& c : cases) {
        QCOMPARE(arguments_of(c.arguments), c.named);
    }

    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("APPDATA", home.path().toLocal8Bit());
    const LogOpeners openers{&collected_factory, false};

    // Named logs are collected logs, opened as named; the build's platform is still asked
    // first, so that its absence refuses the start as before.
    g_chosen.clear();
    const auto named = prepare_program("ignored", &machine_factory, {"/cases/host1"}, openers);
    QVERIFY(named.has_value());
    QCOMPARE(named->logs, (LogsChoice{LogsChoice::Kind::Folder, {"/cases/host1"}}));
    QCOMPARE(g_opened,
             std::vector<std::string>{QDir::toNativeSeparators("/cases/host1").toStdString()});
    QCOMPARE(g_chosen, std::vector<std::string>{std::string()});
    QVERIFY(named->open_logs != nullptr);
    QVERIFY(named->open_live_logs == nullptr);

    // Without names: this computer, on the build's platform.
    const auto plain =
        prepare_program("ignored", &machine_factory, {}, LogOpeners{&collected_factory, true});
    QVERIFY(plain.has_value());
    QCOMPARE(plain->logs, LogsChoice{});
    QVERIFY(plain->open_live_logs != nullptr);
    QVERIFY(plain->open_live_logs() != nullptr);

    QVERIFY(!prepare_program("ignored", &no_platform, {"/cases/host1"}, openers).has_value());
}

int main(int argc, char** argv) {
    // Classic rows carry local times and the generated events are written in UTC.
    ravelstone::test_support::use_time_zone("UTC");
    QApplication app(argc, argv);
    OpenLogsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_open_logs.moc"
