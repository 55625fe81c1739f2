/*
 * The window's side of a search: it reads the filter widgets into a SearchRequest, starts a job
 * with it and switches buttons and status between busy and idle. run_search first cancels the
 * search before, then takes a new generation from the relay and gives the job the request, a
 * cancel flag, a source and the posts of that generation. What the worker has to show comes back
 * through the relay, which also calls _enable and _show_status_note.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

#include "app/event_log_viewer.h"
#include "app/trace.h"
#include "search/channel_choice.h"
#include "search/search_job.h"
#include "search/search_pipeline.h"
#include "search/search_relay.h"
#include "search/search_text.h"
#include "search/status_note.h"
#include "search/worker_posts.h"

namespace ravelstone {

namespace {

const QString kWidgetMissing = QStringLiteral("the filter panel has no such widget");

}  // namespace

void EventLogViewer::run_search() {
    // Has to come before the two setEnabled calls below: it leaves Search enabled and Cancel
    // disabled, the reverse of what a running search needs.
    cancel_search();
    // From here on the relay drops posts of the search before, so they cannot overwrite the busy
    // state and the cleared note set below.
    const quint64 generation = _relay->begin_search();
    // A new flag object for each search. Setting the old one back to false would undo the
    // cancellation of the earlier job, which was given that same object.
    _cancel_flag = std::make_shared<std::atomic_bool>(false);
    btnSearch->setEnabled(false);
    btnCancel->setEnabled(true);
    _show_busy(true, QStringLiteral("Refreshing…"));
    _show_status_note({});  // it spoke of the rows of the search before

    auto job = std::make_shared<SearchJob>(
        _take_request(), _cancel_flag,
        env.search_source ? env.search_source : platform_search_source(_platform),
        _relay->posts_for(generation));
    try {
        SearchJob::start(job, env.start_thread);
    } catch (const std::exception& e) {
        // No worker will end this search: end it here as a failed one would.
        dprint("[ERROR] search_worker:", e.what());
        _show_busy(false, QStringLiteral("Search error"));
        _enable();
        return;
    }
    // Reached only when the thread has started; after a failed start the member keeps what it
    // held.
    _search_thread = std::move(job);
}

// Asks the worker to stop and returns without waiting for it. Before the first search there is no
// flag, and only the buttons change.
void EventLogViewer::cancel_search() {
    if (_cancel_flag) {
        _cancel_flag->store(true);
    }
    btnCancel->setEnabled(false);
    btnSearch->setEnabled(true);
}

// A missing widget leaves its field at the default. For From or To that is an absent end, which
// valid_range later refuses; a missing level list or Event ID box just means no such filter.
SearchRequest EventLogViewer::_take_request() const {
    SearchRequest request;
    request.zone = settings.time_zone;  // the clock From and To show
    if (dtFrom != nullptr) {
        request.frm = qdatetime_to_datetime(dtFrom->dateTime());
    }
    if (dtTo != nullptr) {
        request.to = qdatetime_to_datetime(dtTo->dateTime());
    }
    if (cboChannel != nullptr) {
        request.channel = cboChannel->currentText();
        // Several channels, or every one: the advanced entry keeps them beside its text.
        request.channels = cboChannel->currentData(channels_role).toStringList();
    } else {
        dprint("[ERROR] channel:", kWidgetMissing);
    }
    if (txtSearch != nullptr) {
        request.query = trimmed_or_absent(txtSearch->text());
    } else {
        dprint("[ERROR] query:", kWidgetMissing);
    }
    request.max_rows = max_records;
    if (chkEveryLevel != nullptr && chkEveryLevel->isChecked()) {
        request.enabled_levels = {};  // no level filter: named and unnamed levels alike
    } else if (cboLevels != nullptr) {
        request.enabled_levels = _get_enabled_levels();
    } else {
        dprint("[ERROR] enabled levels:", kWidgetMissing);
    }
    // An Event ID text with an error is only traced, and the search goes on with the filter the
    // parse returned. An unreadable event-data text below is stricter: it sets data_error, which
    // ends the search before anything is read.
    if (txtEventId != nullptr) {
        const EventIdFilterParse parsed = parse_event_id_filter(txtEventId->text());
        request.event_id = parsed.filter;
        if (!parsed.error.isEmpty()) {
            dprint("[WARN] Invalid Event ID input:", parsed.error);
        }
    } else {
        dprint("[WARN] Invalid Event ID input:", kWidgetMissing);
    }
    if (txtData != nullptr) {
        sources::DataFilterParse parsed = sources::parse_data_filter(txtData->text());
        if (parsed.filter) {
            request.data = std::move(*parsed.filter);
        } else {
            request.data_error = parsed.error;
        }
    }
    return request;
}

bool EventLogViewer::_validate_range(const SearchRequest& request) {
    return valid_range(request);
}

void EventLogViewer::_enable() {
    btnSearch->setEnabled(true);
    btnCancel->setEnabled(false);
}

// An empty text hides the label, which is how run_search clears the old note.
void EventLogViewer::_show_status_note(const QString& text) {
    if (status_note == nullptr) {
        return;
    }
    status_note->setText(status_note_markup(text));
    status_note->setVisible(!text.isEmpty());
}

// Ticking the box makes the next _take_request send no level filter. Other links are ignored, and
// so is this one when the panel has no such box.
void EventLogViewer::_on_note_link(const QString& link) {
    if (link == every_level_link && chkEveryLevel != nullptr) {
        chkEveryLevel->setChecked(true);
    }
}

}  // namespace ravelstone
