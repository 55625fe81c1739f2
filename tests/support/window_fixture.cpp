/*
 * Builds viewer windows over a substitute platform, clock and search source, and waits for them by
 * running the event loop. WindowFactory copies its public members into an environment, so they
 * must be set before make() is called. The search functions handed out share one mutex-guarded
 * state with their ScriptedSource, through which a test scripts steps and reads counters while
 * searches run on other threads. The wait functions combine those counters with the window's
 * timers and buttons to decide when it has settled.
 */
#include "support/window_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <stdexcept>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"

namespace ravelstone::testing {

namespace {

class EmptyLog final : public platform::ClassicLog {
public:
    platform::ReadBatch read_next() override { return {}; }
};

}  // namespace

// Server and name are ignored: each open is counted and gets its own new log.
platform::OpenClassicResult EmptyPlatform::open_classic_log(const std::string&,
                                                            const std::string&) {
    ++_opens;
    return {std::make_unique<EmptyLog>(), {}};
}

std::optional<std::string> EmptyPlatform::lookup_account_name(const std::string&) {
    return std::nullopt;
}

platform::QueryResult EmptyPlatform::query_channel(const std::string&, const std::string&) {
    return {nullptr, platform::QueryError::ChannelNotFound, "no such channel"};
}

platform::OpenEnumResult EmptyPlatform::open_channel_enum() {
    return {nullptr, "no channels"};
}

ScriptedSource::Step ScriptedSource::Step::returning(EventRows rows) {
    Step step;
    step.rows = std::move(rows);
    return step;
}

ScriptedSource::Step ScriptedSource::Step::holding(EventRows rows, bool until_cancelled) {
    Step step;
    step.rows = std::move(rows);
    step.hold = true;
    step.until_cancelled = until_cancelled;
    return step;
}

ScriptedSource::Step ScriptedSource::Step::failing(std::string description) {
    Step step;
    step.fail = std::move(description);
    return step;
}

// Owned jointly by the source and every copy of its function, so a search still running after the
// source is destroyed keeps valid state. The mutex guards everything except `created`, which is
// not changed after construction.
struct ScriptedSource::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Step> script;
    EventRows default_rows;
    bool released = false;
    int calls = 0;
    int held = 0;
    int returned = 0;
    std::vector<SearchRequest> requests;
    std::vector<qint64> call_times;
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();

    EventRows call(const SearchRequest& request, const std::atomic_bool& cancelled) {
        std::unique_lock lock(mutex);
        // Recorded before the call can block, so calls() and requests() already include a held
        // call.
        ++calls;
        requests.push_back(request);
        call_times.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - created)
                                 .count());
        Step step;
        // Steps go to calls in order of arrival, whatever they ask for: with two steps scripted,
        // the third call gets the default rows.
        if (!script.empty()) {
            step = std::move(script.front());
            script.erase(script.begin());
        } else {
            step.rows = default_rows;
        }
        if (step.hold) {
            ++held;
            // The flag is not tied to this mutex, so poll it in short waits.
            while (!released && !(step.until_cancelled && cancelled.load())) {
                // Waiting gives up the mutex, so the test can still release or read counters and
                // other calls can enter.
                changed.wait_for(lock, std::chrono::milliseconds(5));
            }
            --held;
        }
        // Counted before the throw, so a failing step also counts as returned.
        ++returned;
        if (step.fail) {
            throw std::runtime_error(*step.fail);
        }
        return step.rows;
    }
};

ScriptedSource::ScriptedSource()
    : _state(std::make_shared<State>()), _token(std::make_shared<int>(0)) {}

// Wakes held calls so that their threads can end.
ScriptedSource::~ScriptedSource() {
    release();
}

SearchSource ScriptedSource::function() const {
    // The token is never read; it is captured only so that live_functions() can count the copies.
    return [state = _state, token = _token](const SearchRequest& request,
                                            const std::atomic_bool& cancelled) {
        return state->call(request, cancelled);
    };
}

void ScriptedSource::script(Step step) {
    std::lock_guard lock(_state->mutex);
    _state->script.push_back(std::move(step));
}

void ScriptedSource::set_default_rows(EventRows rows) {
    std::lock_guard lock(_state->mutex);
    _state->default_rows = std::move(rows);
}

void ScriptedSource::release() {
    {
        std::lock_guard lock(_state->mutex);
        // Never reset, so holding steps scripted later return without waiting.
        _state->released = true;
    }
    _state->changed.notify_all();
}

int ScriptedSource::calls() const {
    std::lock_guard lock(_state->mutex);
    return _state->calls;
}

int ScriptedSource::held() const {
    std::lock_guard lock(_state->mutex);
    return _state->held;
}

int ScriptedSource::returned() const {
    std::lock_guard lock(_state->mutex);
    return _state->returned;
}

// Returns a copy made under the lock, which the test can walk while searches add more.
std::vector<SearchRequest> ScriptedSource::requests() const {
    std::lock_guard lock(_state->mutex);
    return _state->requests;
}

std::vector<qint64> ScriptedSource::call_times_ms() const {
    std::lock_guard lock(_state->mutex);
    return _state->call_times;
}

long ScriptedSource::live_functions() const {
    // Leaves out the source's own reference: with three function copies alive, use_count() is 4
    // and the result 3.
    return _token.use_count() - 1;
}

ManualClock::ManualClock(QDateTime now) : _now(std::make_shared<QDateTime>(std::move(now))) {}

void ManualClock::set(QDateTime now) {
    *_now = std::move(now);
}

// The function shares the pointer, so a later set() also moves the clock of windows already built.
std::function<QDateTime()> ManualClock::function() const {
    return [now = _now] { return *now; };
}

WindowFactory::WindowFactory() = default;
WindowFactory::~WindowFactory() = default;

std::unique_ptr<EventLogViewer> WindowFactory::make() const {
    return make(platform);
}

std::unique_ptr<EventLogViewer> WindowFactory::make(
    std::shared_ptr<platform::EventPlatform> machine) const {
    ViewerEnvironment environment;
    environment.platform = std::move(machine);
    environment.settings_file = settings_file();
    environment.now = now;
    environment.search_source = source;
    environment.save_file_name = save_file_name;
    environment.run_dialog = run_dialog;
    environment.start_thread = start_thread;
    return std::make_unique<EventLogViewer>(std::move(environment));
}

QString WindowFactory::settings_file() const {
    // Only forms the path, the same for all windows of one factory. The temporary folder goes away
    // with the factory, which should therefore outlive its windows.
    return _dir.filePath(QStringLiteral("Ravelstone/settings.json"));
}

bool is_pending(const Debouncer* debouncer) {
    // Relies on the debouncer having its QTimer as a child object; with no such child it counts as
    // not pending.
    const auto* timer = debouncer->findChild<QTimer*>();
    return timer != nullptr && timer->isActive();
}

namespace {

// Whether no search or chart redraw is pending or running, and the buttons are back.
bool window_idle(EventLogViewer& window) {
    // isHidden() tells whether the bar itself was hidden, so this also works for a window that was
    // never shown, where isVisible() would be false throughout.
    return !is_pending(window._debounce_search) && !is_pending(window._debounce_charts) &&
           window.status_prog->isHidden() && window.btnSearch->isEnabled() &&
           !window.btnCancel->isEnabled();
}

// Runs the event loop until `done` holds or `timeout_ms` passes; whether it holds.
template <typename Done>
bool run_until(Done done, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done() && !deadline.hasExpired()) {
        // Delivers the timers and queued results that `done` depends on; the short sleep keeps the
        // loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    // Asked once more because the last events may have met the condition just as time ran out.
    return done();
}

}  // namespace

// Returns at once if nothing has started yet; to wait for a search still to come, use settle().
bool wait_until_idle(EventLogViewer& window, int timeout_ms) {
    return run_until([&] { return window_idle(window); }, timeout_ms);
}

bool settle(EventLogViewer& window, const ScriptedSource& source, int calls_expected,
            int timeout_ms) {
    return run_until(
        [&] {
            // The counts rule out the idle moment before a search begins, and window_idle() covers
            // the time between a call's return and the window taking its result. Extra calls pass
            // too, so a test wanting an exact number must check calls() itself.
            return source.calls() >= calls_expected && source.returned() >= calls_expected &&
                   window_idle(window);
        },
        timeout_ms);
}

EventRow make_row(const QDateTime& time, qint64 event_id, const QString& channel,
                  const QString& level) {
    EventRow row;
    row.Time = time;
    row.EventID = event_id;
    row.Channel = channel;
    row.Level = level;
    row.Provider = QStringLiteral("Provider");
    // The id is part of the text, so 4624 gives "message 4624" and rows can be told apart by
    // message.
    row.Message = QStringLiteral("message %1").arg(event_id);
    return row;
}

}  // namespace ravelstone::testing
