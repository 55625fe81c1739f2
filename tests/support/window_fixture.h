#pragma once

#include <QDateTime>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/event_row.h"
#include "app/viewer_environment.h"
#include "platform/event_platform.h"
#include "search/search_request.h"

namespace ravelstone {
class Debouncer;
class EventLogViewer;
}  // namespace ravelstone

namespace ravelstone::testing {

// A machine whose three classic logs are empty and which has no channels. Counts the opens.
class EmptyPlatform final : public platform::EventPlatform {
public:
    platform::OpenClassicResult open_classic_log(const std::string& server,
                                                 const std::string& name) override;
    std::optional<std::string> lookup_account_name(const std::string& sid) override;
    platform::QueryResult query_channel(const std::string& path, const std::string& xpath) override;
    platform::OpenEnumResult open_channel_enum() override;

    int classic_opens() const { return _opens.load(); }

private:
    std::atomic<int> _opens{0};
};

// A scripted search source for failure injection: each call takes the next step of the script
// (or returns the default rows). A step can hold its call until released, or until the search
// is cancelled, and can fail. Safe to call from any number of worker threads.
class ScriptedSource final {
public:
    struct Step {
        EventRows rows;
        bool hold = false;             // wait for release() before returning
        bool until_cancelled = false;  // with hold: also return once the search is cancelled
        std::optional<std::string> fail;

        static Step returning(EventRows rows);
        static Step holding(EventRows rows, bool until_cancelled = false);
        static Step failing(std::string description);
    };

    ScriptedSource();
    ~ScriptedSource();

    // The function to give the window; every copy shares this source's state.
    SearchSource function() const;

    void script(Step step);
    void set_default_rows(EventRows rows);
    void release();  // lets every held call, present and future, return

    int calls() const;
    int held() const;      // calls waiting right now
    int returned() const;  // calls that have returned or thrown
    std::vector<SearchRequest> requests() const;
    // Milliseconds from this source's creation to the start of each call.
    std::vector<qint64> call_times_ms() const;

    // How many copies of function() are alive: the window's environment and every search job
    // not yet destroyed. Drops back once a job's thread has ended and nobody keeps the job.
    long live_functions() const;

private:
    struct State;
    std::shared_ptr<State> _state;
    std::shared_ptr<int> _token;
};

// A clock the test moves by hand.
class ManualClock final {
public:
    explicit ManualClock(QDateTime now);
    void set(QDateTime now);
    std::function<QDateTime()> function() const;

private:
    std::shared_ptr<QDateTime> _now;
};

// Builds main windows over a temporary settings folder, a platform and optionally a clock and a
// scripted source.
class WindowFactory final {
public:
    WindowFactory();
    ~WindowFactory();

    std::shared_ptr<EmptyPlatform> platform = std::make_shared<EmptyPlatform>();
    std::function<QDateTime()> now;
    SearchSource source;
    SaveFileNameFn save_file_name;  // null: the toolkit's dialog
    DialogRunner run_dialog;        // null: the dialog runs modally
    ThreadStarter start_thread;

    std::unique_ptr<EventLogViewer> make() const;
    // The same window over another machine (a scripted or a real one) instead of `platform`.
    std::unique_ptr<EventLogViewer> make(std::shared_ptr<platform::EventPlatform> machine) const;
    QString settings_file() const;

private:
    QTemporaryDir _dir;
};

// Whether a debouncer is counting down.
bool is_pending(const Debouncer* debouncer);

// Waits (processing events) until no debouncer counts down and no search runs; false when
// that does not happen within the time-out.
bool wait_until_idle(EventLogViewer& window, int timeout_ms = 30000);

// Waits (processing events) until the start-up schedule has run its course with `calls_expected`
// searches begun and ended: no debouncer pending, no busy indicator, Search enabled.
bool settle(EventLogViewer& window, const ScriptedSource& source, int calls_expected,
            int timeout_ms = 20000);

// A row for scripted results.
EventRow make_row(const QDateTime& time, qint64 event_id,
                  const QString& channel = QStringLiteral("Application"),
                  const QString& level = QStringLiteral("Information"));

}  // namespace ravelstone::testing
