#pragma once

#include <QString>

#include <atomic>
#include <memory>

#include "app/event_row.h"
#include "app/viewer_environment.h"
#include "search/search_request.h"

namespace ravelstone {

class WorkerPosts;
struct SearchOutcome;

// One search, from its snapshot to its last report. It is owned jointly by its worker thread and
// by the window (as the most recent search), touches no widget and reads no window state: all it
// needs travels with it.
class SearchJob final {
public:
    SearchJob(SearchRequest request, std::shared_ptr<std::atomic_bool> cancelled,
              SearchSource source, std::unique_ptr<WorkerPosts> posts);
    ~SearchJob();

    SearchJob(const SearchJob&) = delete;
    SearchJob& operator=(const SearchJob&) = delete;

    // Runs the job on a background thread (through `starter` when given, else a detached
    // std::thread) that holds it alive until it ends. Nobody waits for that thread; the process
    // may end while it still runs. Throws when no thread can be started.
    static void start(const std::shared_ptr<SearchJob>& job, const ThreadStarter& starter = {});

    // The body of the worker: range check, fetch, ordering, then the reports. Never throws.
    void _search_worker();

    // The reports of what the search came to, in order; failures of a post are thrown.
    void _report_outcome(const SearchOutcome& outcome);

    void _post_table(const EventRows& rows);
    void _post_status(const QString& text);
    void _post_note(const QString& text);
    void _post_refresh_charts(const EventRows& rows);
    void _post_busy(bool on);
    void _post_enable_buttons();

private:
    const SearchRequest _request;
    const std::shared_ptr<std::atomic_bool> _cancelled;
    const SearchSource _source;
    const std::unique_ptr<WorkerPosts> _posts;
};

}  // namespace ravelstone
