/*
 * Carries one search from its request to its reports. start hands the worker body to a thread, the
 * worker runs the pipeline once, and the outcome is turned into posts through the WorkerPosts
 * object given at construction. The busy and button posts come last whatever happened before, so a
 * failed search still tries to release the window.
 */
#include "search/search_job.h"

#include <exception>
#include <thread>

#include "app/trace.h"
#include "search/search_pipeline.h"
#include "search/search_text.h"
#include "search/status_note.h"
#include "search/worker_posts.h"

namespace ravelstone {

SearchJob::SearchJob(SearchRequest request, std::shared_ptr<std::atomic_bool> cancelled,
                     SearchSource source, std::unique_ptr<WorkerPosts> posts)
    : _request(std::move(request)),
      _cancelled(std::move(cancelled)),
      _source(std::move(source)),
      _posts(std::move(posts)) {}

// Defined here because the header only forward-declares WorkerPosts, and unique_ptr needs the
// complete type to delete it.
SearchJob::~SearchJob() = default;

void SearchJob::start(const std::shared_ptr<SearchJob>& job, const ThreadStarter& starter) {
    std::function<void()> body = [job] { job->_search_worker(); };
    if (starter) {
        starter(std::move(body));
    } else {
        std::thread(std::move(body)).detach();
    }
}

void SearchJob::_search_worker() {
    try {
        _report_outcome(run_search_pipeline(_request, _source, *_cancelled));
    } catch (...) {
        // Whatever was posted before the failure stays posted.
        try {
            // Tracing and posting can throw in their turn. An exception that left the thread's
            // body would end the process, so the inner catch swallows it.
            dprint("[ERROR] search_worker:", describe_current_exception());
            _post_status(QStringLiteral("Search error"));
        } catch (...) {
        }
    }
    // The end step runs whatever happened above; each post is tried on its own.
    try {
        _post_busy(false);
    } catch (...) {
    }
    try {
        _post_enable_buttons();
    } catch (...) {
    }
}

void SearchJob::_report_outcome(const SearchOutcome& outcome) {
    switch (outcome.kind) {
        case SearchOutcome::Kind::InvalidRange:
            _post_status(QStringLiteral("Invalid range."));
            // An invalid range and a failed fetch post an empty table but leave the charts alone;
            // a bad data term posts empty charts as well.
            _post_table({});
            return;
        case SearchOutcome::Kind::FetchFailed:
            dprint("[ERROR] fetch:", outcome.failure);
            _post_status(QStringLiteral("Error fetching events."));
            _post_table({});
            return;
        case SearchOutcome::Kind::BadDataTerm:
            _post_status(outcome.failure);
            _post_table({});
            // Nothing was searched: totals of the search before would read as this one's.
            _post_refresh_charts({});
            return;
        case SearchOutcome::Kind::Rows:
            break;
    }
    _post_table(outcome.rows);
    // Needs both ends of the range set: an outcome of kind Rows must come from a request that has
    // frm and to.
    _post_status(search_status_line(outcome.rows.size(), *_request.frm, *_request.to,
                                    outcome.elapsed_ms, _request.zone));
    // Beside the status line, never in it: the line reads as it always did.
    QStringList notes;
    for (const QString& note :
         {read_warnings_note(outcome.read_warnings), skipped_records_note(outcome.skipped_records),
          unnamed_levels_note(outcome.unnamed_levels_left_out)}) {
        if (!note.isEmpty()) {
            notes.append(note);
        }
    }
    // Posts at most one note, its parts in the order of the list above and two blanks between
    // them; with no parts, nothing is posted.
    if (!notes.isEmpty()) {
        _post_note(notes.join(QStringLiteral("  ")));
    }
    _post_refresh_charts(outcome.rows);
}

void SearchJob::_post_table(const EventRows& rows) {
    _posts->table(rows);
}

void SearchJob::_post_status(const QString& text) {
    _posts->status(text);
}

void SearchJob::_post_note(const QString& text) {
    _posts->note(text);
}

void SearchJob::_post_refresh_charts(const EventRows& rows) {
    _posts->charts(rows);
}

void SearchJob::_post_busy(bool on) {
    _posts->busy(on);
}

void SearchJob::_post_enable_buttons() {
    _posts->enable_buttons();
}

}  // namespace ravelstone
