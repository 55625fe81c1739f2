/*
 * Carries what a search worker has to show over to the UI thread. RelayPosts turns each call of
 * the worker into a closure on the window, tagged with the search's generation; post checks the
 * tag and the window under the mutex, queues the closure, and has both checked again when it runs.
 * begin_search and detach change that same guarded state, which is how a newer search or a closing
 * window cuts off earlier posts.
 */
#include "search/search_relay.h"

#include <QMetaObject>

#include "app/event_log_viewer.h"
#include "search/worker_posts.h"

namespace ravelstone {

namespace {

// Shares ownership of the relay, so a worker can go on posting after the window has gone. Rows and
// texts are captured by value because the closure runs after the worker's call has returned.
class RelayPosts final : public WorkerPosts {
public:
    RelayPosts(std::shared_ptr<SearchRelay> relay, quint64 generation)
        : _relay(std::move(relay)), _generation(generation) {}

    void table(const EventRows& rows) override {
        _relay->post(_generation, [rows](EventLogViewer& w) { emit w.tableReady(rows); });
    }
    void status(const QString& text) override {
        _relay->post(_generation, [text](EventLogViewer& w) { emit w.statusChanged(text); });
    }
    void note(const QString& text) override {
        _relay->post(_generation, [text](EventLogViewer& w) { w._show_status_note(text); });
    }
    void charts(const EventRows& rows) override {
        _relay->post(_generation, [rows](EventLogViewer& w) { emit w.chartsReady(rows); });
    }
    void busy(bool on) override {
        _relay->post(_generation, [on](EventLogViewer& w) { emit w.busyChanged(on); });
    }
    void enable_buttons() override {
        _relay->post(_generation, [](EventLogViewer& w) { w._enable(); });
    }

private:
    std::shared_ptr<SearchRelay> _relay;
    quint64 _generation;
};

}  // namespace

SearchRelay::SearchRelay(EventLogViewer* window) : _window(window) {}

void SearchRelay::detach() {
    std::lock_guard lock(_mutex);
    _window = nullptr;
}

quint64 SearchRelay::begin_search() {
    std::lock_guard lock(_mutex);
    // Raised before it is returned, so the first search is generation 1 and none is 0.
    return ++_generation;
}

// Locks the mutex itself, and std::mutex is not recursive, so post, which already holds it, tests
// the same condition inline.
bool SearchRelay::deliverable(quint64 generation) const {
    std::lock_guard lock(_mutex);
    return _window != nullptr && generation == _generation;
}

void SearchRelay::post(quint64 generation, std::function<void(EventLogViewer&)> action) {
    // Queued under the lock: the window cannot start going away between the check and the
    // queueing, and once it has gone Qt discards what is still queued for it.
    std::lock_guard lock(_mutex);
    if (_window == nullptr || generation != _generation) {
        return;
    }
    EventLogViewer* window = _window;
    // The closure runs later from the event loop, when this lock is no longer held, so deliverable
    // can take it. A post of generation 4 still queued when begin_search returns 5 is dropped
    // there. The captured relay pointer keeps the relay alive until then.
    QMetaObject::invokeMethod(
        window,
        [relay = shared_from_this(), generation, window, action = std::move(action)] {
            if (relay->deliverable(generation)) {
                // Runs without the lock, so the action may itself call the relay. The window
                // cannot be detached in between, since detach belongs to this same UI thread.
                action(*window);
            }
        },
        Qt::QueuedConnection);
}

std::unique_ptr<WorkerPosts> SearchRelay::posts_for(quint64 generation) {
    return std::make_unique<RelayPosts>(shared_from_this(), generation);
}

}  // namespace ravelstone
