#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>

namespace ravelstone {

class EventLogViewer;
class WorkerPosts;

// The one road from search workers to the main window. Shared by the window and every worker,
// it outlives whichever goes first.
//
// A post is queued to the UI thread only while the window is alive and the posting search is
// the most recent one, and is checked against both again when it runs there. So a superseded
// search never overwrites a newer one, posts of one worker arrive in order, and nothing reaches
// a window that is gone. Cancelling does not supersede: a cancelled search still shows its rows.
class SearchRelay final : public std::enable_shared_from_this<SearchRelay> {
public:
    explicit SearchRelay(EventLogViewer* window);

    SearchRelay(const SearchRelay&) = delete;
    SearchRelay& operator=(const SearchRelay&) = delete;

    // UI thread: the window is going; nothing is delivered from now on.
    void detach();

    // UI thread: a new search starts; returns its generation and supersedes every earlier one.
    quint64 begin_search();

    // Whether a search of `generation` may still reach the window.
    bool deliverable(quint64 generation) const;

    // Any thread: runs `action` on the UI thread with the window, if still deliverable then.
    void post(quint64 generation, std::function<void(EventLogViewer&)> action);

    // The posts of one search, bound to this relay and the search's generation.
    std::unique_ptr<WorkerPosts> posts_for(quint64 generation);

private:
    mutable std::mutex _mutex;
    EventLogViewer* _window;
    quint64 _generation = 0;
};

}  // namespace ravelstone
