/*
 * Runs searches through a real window and checks what reaches it, in which order, and what must
 * not. Each search works on its own thread and posts results back through a relay that lets
 * through those of the newest search. A scripted source replaces the logs: it can return rows,
 * fail, or hold a worker until it is released. A window starts two searches when it is made, so
 * tests settle at two calls and count their own from three. The number of live copies of the
 * source function tells when a job has really ended.
 */
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"
#include "search/search_relay.h"
#include "search/worker_posts.h"
#include "support/window_fixture.h"

using namespace ravelstone;
using testing::ScriptedSource;
using testing::WindowFactory;

namespace {

QDateTime naive(int h, int mi) {
    return naive_datetime(QDate(2024, 3, 5), QTime(h, mi));
}

// The tag goes into Provider and shows later which search a row came from. Rows lie one minute
// apart from 13:00, so count must not exceed 60, the minutes a QTime accepts.
EventRows rows_tagged(const QString& tag, int count) {
    EventRows rows;
    for (int i = 0; i < count; ++i) {
        EventRow row = testing::make_row(naive(13, i), 100 + i);
        row.Provider = tag;
        rows.push_back(row);
    }
    return rows;
}

// Records, in order, what reaches the window: the four notifications and the button restore.
class Recorder final : public QObject {
public:
    // The recorder is the context object of each connection, so they end when it is destroyed.
    // Create it after the start-up searches have settled, or their notifications land in the log
    // too.
    explicit Recorder(EventLogViewer* window) {
        connect(window, &EventLogViewer::tableReady, this, [this](const EventRows& rows) {
            log << QStringLiteral("table:%1").arg(rows.size());
            tables << rows;
        });
        connect(window, &EventLogViewer::statusChanged, this,
                [this](const QString& text) { log << QStringLiteral("status:") + text; });
        connect(window, &EventLogViewer::chartsReady, this, [this](const EventRows& rows) {
            log << QStringLiteral("charts:%1").arg(rows.size());
        });
        connect(window, &EventLogViewer::busyChanged, this,
                [this](bool on) { log << QStringLiteral("busy:%1").arg(on ? "on" : "off"); });
        // The button has no signal for being enabled or disabled, so its events are watched
        // instead.
        window->btnSearch->installEventFilter(this);
        _button = window->btnSearch;
    }

    QStringList log;
    QList<EventRows> tables;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _button && event->type() == QEvent::EnabledChange) {
            // EnabledChange is sent after the state has changed, so isEnabled() gives the new
            // state.
            log << QStringLiteral("search-button:%1").arg(_button->isEnabled() ? "on" : "off");
        }
        // Not consumed: the button still has to handle the event itself.
        return false;
    }

private:
    QPushButton* _button = nullptr;
};

// Copies of the scripted function while a window is idle: the factory's, the window's
// environment's, and the one in the job the window keeps as its most recent search.
constexpr long kIdleCopies = 3;

}  // namespace

// Each test makes its own source and window, so call counts start from zero.
class SearchRelayTest final : public QObject {
    Q_OBJECT
private slots:
    void postsArriveInOrder();
    void refusedRangeEmptiesTheTableOnly();
    void fetchFailureThroughTheWindow();
    void supersededSearchIsDropped();
    void cancelledSearchIsShown();
    void newSearchSetsTheFlagOfTheRunningOne();
    void windowDestroyedWhileSearching();
    void detachedRelayDeliversNothing();
    void snapshotTakenFromThePanel();
    void threadRefusedBySystem();
};

void SearchRelayTest::postsArriveInOrder() {
    ScriptedSource source;
    WindowFactory factory;
    // The factory needs the source before make(), because the new window begins searching by
    // itself.
    factory.source = source.function();
    auto window = factory.make();
    QVERIFY(testing::settle(*window, source, 2));

    Recorder recorder(window.get());
    source.set_default_rows(rows_tagged(QStringLiteral("x"), 3));
    window->run_search();
    // These checks run without waiting: run_search must switch the controls to busy before it
    // returns.
    QVERIFY(!window->btnSearch->isEnabled());
    QVERIFY(window->btnCancel->isEnabled());
    QVERIFY(!window->status_prog->isHidden());
    QCOMPARE(window->status_label->text(), QStringLiteral("Refreshing…"));
    QVERIFY(testing::settle(*window, source, 3));

    // The exact count rules out a repeated notification. The button goes off first; then come
    // table, status, charts and the end of busy, and the button comes back last, when the rows are
    // already in place.
    QCOMPARE(recorder.log.size(), 6);
    QCOMPARE(recorder.log[0], QStringLiteral("search-button:off"));
    QCOMPARE(recorder.log[1], QStringLiteral("table:3"));
    // Only the start is compared, because the status goes on with parts that vary, such as the
    // elapsed time.
    QVERIFY(recorder.log[2].startsWith(QStringLiteral("status:3 events \u2022 ")));
    QCOMPARE(recorder.log[3], QStringLiteral("charts:3"));
    QCOMPARE(recorder.log[4], QStringLiteral("busy:off"));
    QCOMPARE(recorder.log[5], QStringLiteral("search-button:on"));
}

void SearchRelayTest::refusedRangeEmptiesTheTableOnly() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    source.set_default_rows(rows_tagged(QStringLiteral("x"), 2));
    auto window = factory.make();
    QVERIFY(testing::settle(*window, source, 2));
    QCOMPARE(window->events.size(), 2);

    QSignalSpy charts(window.get(), &EventLogViewer::chartsReady);
    QSignalSpy tables(window.get(), &EventLogViewer::tableReady);
    // Setting the fields would otherwise emit change signals and could start a search besides the
    // one asked for below.
    const QSignalBlocker block_from(window->dtFrom);
    const QSignalBlocker block_to(window->dtTo);
    // Equal ends make an empty range, which the pipeline refuses.
    window->dtFrom->setDateTime(window->dtTo->dateTime());
    window->run_search();
    // The refusal also comes back through the event loop, so it has to be waited for.
    QTRY_VERIFY(window->btnSearch->isEnabled());

    QCOMPARE(window->status_label->text(), QStringLiteral("Invalid range."));
    // One tableReady with no rows replaces the two shown before; the charts get no notification
    // and keep what they had.
    QCOMPARE(tables.count(), 1);
    QVERIFY(window->events.isEmpty());
    QCOMPARE(charts.count(), 0);
    QVERIFY(window->status_prog->isHidden());
    QVERIFY(!window->btnCancel->isEnabled());
    QCOMPARE(source.calls(), 2);  // the sources were not asked
}

void SearchRelayTest::fetchFailureThroughTheWindow() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();
    QVERIFY(testing::settle(*window, source, 2));

    source.script(ScriptedSource::Step::failing("access denied"));
    window->run_search();
    QVERIFY(testing::settle(*window, source, 3));
    // The window shows a fixed text; the reason "access denied" is not part of it.
    QCOMPARE(window->status_label->text(), QStringLiteral("Error fetching events."));
    QVERIFY(window->events.isEmpty());
}

void SearchRelayTest::supersededSearchIsDropped() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();
    QVERIFY(testing::settle(*window, source, 2));
    // Starts from a known number of copies, so that the same number later proves the old job gone.
    QTRY_COMPARE(source.live_functions(), kIdleCopies);

    Recorder recorder(window.get());
    // Steps are used in the order of the calls: the first search hangs with four rows, the second
    // returns two at once.
    source.script(ScriptedSource::Step::holding(rows_tagged(QStringLiteral("old"), 4)));
    source.script(ScriptedSource::Step::returning(rows_tagged(QStringLiteral("new"), 2)));
    window->run_search();
    // The first worker must have taken its step before the second search begins, or the two
    // threads could swap steps.
    QTRY_COMPARE(source.held(), 1);
    window->run_search();
    QTRY_COMPARE(window->events.size(), 2);
    QTRY_VERIFY(window->btnSearch->isEnabled());
    // The new rows are shown while the old worker still hangs, so a new search does not wait for
    // the one it replaces.
    QCOMPARE(source.held(), 1);

    source.release();
    // The old job ends (its thread gone, nobody keeping it): it had every chance to post.
    QTRY_COMPARE(source.returned(), 4);
    QTRY_COMPARE(source.live_functions(), kIdleCopies);
    // Gives a late post from the old job time to arrive. The checks below prove an absence, which
    // cannot be waited for by a condition.
    QCoreApplication::processEvents();
    QTest::qWait(50);

    QCOMPARE(recorder.tables.size(), 1);
    QCOMPARE(recorder.tables.front().front().Provider, QStringLiteral("new"));
    QCOMPARE(window->events.size(), 2);
    QVERIFY(window->status_label->text().startsWith(QStringLiteral("2 events")));
    // The replaced search must not end the busy state a second time.
    QCOMPARE(recorder.log.count(QStringLiteral("busy:off")), 1);
    QVERIFY(window->btnSearch->isEnabled());
}

void SearchRelayTest::cancelledSearchIsShown() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();
    QVERIFY(testing::settle(*window, source, 2));

    // A reader that stops at cancellation with what it has read so far.
    source.script(ScriptedSource::Step::holding(rows_tagged(QStringLiteral("partial"), 3), true));
    window->run_search();
    QTRY_COMPARE(source.held(), 1);
    // No release() follows: the held step ends because the click sets the flag.
    window->btnCancel->click();
    // The buttons change back at the click itself, without waiting for the worker to stop.
    QVERIFY(window->btnSearch->isEnabled());
    QVERIFY(!window->btnCancel->isEnabled());
    QVERIFY(window->_cancel_flag->load());

    // Cancelling does not make the search outdated, so its partial rows are delivered. Starting
    // another search, by contrast, drops what the old one posts.
    QTRY_COMPARE(window->events.size(), 3);
    QCOMPARE(window->events.front().Provider, QStringLiteral("partial"));
    QTRY_VERIFY(window->status_prog->isHidden());
    QVERIFY(window->status_label->text().startsWith(QStringLiteral("3 events \u2022 ")));
}

void SearchRelayTest::newSearchSetsTheFlagOfTheRunningOne() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();
    QVERIFY(testing::settle(*window, source, 2));

    source.script(ScriptedSource::Step::holding({}));
    source.script(ScriptedSource::Step::holding({}));
    window->run_search();
    QTRY_COMPARE(source.held(), 1);
    // A copy of the shared pointer, so the first flag can still be read after the window has moved
    // on to another.
    const std::shared_ptr<std::atomic_bool> first = window->_cancel_flag;
    QVERIFY(!first->load());
    QVERIFY(!window->btnSearch->isEnabled());  // so the debouncer or a caller starts it
    window->run_search();
    QTRY_COMPARE(source.held(), 2);
    QVERIFY(first->load());
    // Each search has its own flag. If one were reused and cleared for the new search, the old
    // worker could miss its cancellation.
    QVERIFY(window->_cancel_flag != first);
    QVERIFY(!window->_cancel_flag->load());
    QVERIFY(window->btnCancel->isEnabled());
    // Lets both held workers go; with the two start-up calls that makes the four expected below.
    source.release();
    QVERIFY(testing::settle(*window, source, 4));
}

void SearchRelayTest::windowDestroyedWhileSearching() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    // Two held steps, one for each search the window starts by itself.
    source.script(ScriptedSource::Step::holding(rows_tagged(QStringLiteral("late"), 5)));
    source.script(ScriptedSource::Step::holding(rows_tagged(QStringLiteral("late"), 5)));
    auto window = factory.make();
    window->show();
    QSignalSpy tables(window.get(), &EventLogViewer::tableReady);
    QSignalSpy statuses(window.get(), &EventLogViewer::statusChanged);
    QTRY_COMPARE_WITH_TIMEOUT(source.held(), 2, 10000);  // both start-up searches hang

    // The window goes while both workers are still inside the source. They must finish later
    // without touching it.
    window.reset();
    source.release();
    QTRY_COMPARE(source.returned(), 2);
    // The copies in the window's environment and in its last job are gone with them, which leaves
    // one of the three idle copies.
    QTRY_COMPARE(source.live_functions(), 1L);  // the factory's: every job has ended
    QCoreApplication::processEvents();
    QCOMPARE(tables.count(), 0);
    QCOMPARE(statuses.count(), 0);
}

void SearchRelayTest::detachedRelayDeliversNothing() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();
    QVERIFY(testing::settle(*window, source, 2));

    // A relay of its own over the same window, to drive generations directly.
    auto relay = std::make_shared<SearchRelay>(window.get());
    QSignalSpy statuses(window.get(), &EventLogViewer::statusChanged);
    // begin_search returns the number of a new generation, and posts_for ties a set of posts to
    // it. From the next begin_search on, the earlier number is no longer deliverable.
    const quint64 first = relay->begin_search();
    auto first_posts = relay->posts_for(first);
    first_posts->status(QStringLiteral("one"));
    const quint64 second = relay->begin_search();
    QVERIFY(second != first);
    QVERIFY(!relay->deliverable(first));
    // Posted after its generation was replaced, so it must be dropped as well as the one still
    // waiting in the queue.
    first_posts->status(QStringLiteral("stale"));
    relay->posts_for(second)->status(QStringLiteral("two"));
    QTRY_COMPARE(statuses.count(), 1);  // "one" was queued before the second began: dropped too
    QCOMPARE(statuses.front().front().toString(), QStringLiteral("two"));

    auto third_posts = relay->posts_for(relay->begin_search());
    // The third generation is still the newest, so it is the detaching alone that stops its post.
    relay->detach();
    third_posts->status(QStringLiteral("after detach"));
    QTest::qWait(50);
    QCOMPARE(statuses.count(), 1);
}

void SearchRelayTest::snapshotTakenFromThePanel() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();
    QVERIFY(testing::settle(*window, source, 2));

    // Odd seconds and milliseconds on both ends show whether the snapshot keeps them; the status
    // line prints minutes.
    const QDateTime from(QDate(2024, 3, 5), QTime(13, 7, 42, 250), Qt::LocalTime);
    const QDateTime to(QDate(2024, 3, 5), QTime(14, 7, 9, 5), Qt::LocalTime);
    {
        // The blockers live in a scope of their own because the text fields below must signal
        // their changes again.
        const QSignalBlocker a(window->dtFrom);
        const QSignalBlocker b(window->dtTo);
        window->dtFrom->setDateTime(from);
        window->dtTo->setDateTime(to);
    }
    // Typing starts the search, through the debouncer: one search for both fields.
    window->txtSearch->setText(QStringLiteral("  \u3000 "));
    // The window takes an unreadable Event ID as no filter, where the command line refuses the
    // same "46x". The search text holds blanks only, a full-width one among them, and so counts as
    // no query.
    window->txtEventId->setText(QStringLiteral(" 46x "));
    // Two edits, yet the third call is the only new one: the debouncer joins them into a single
    // search.
    QVERIFY(testing::settle(*window, source, 3));
    SearchRequest request = source.requests().back();
    QCOMPARE(*request.frm, naive_datetime(from.date(), from.time()));
    QCOMPARE(*request.to, naive_datetime(to.date(), to.time()));
    QCOMPARE(request.channel, std::optional<QString>(QStringLiteral("All")));
    QVERIFY(!request.query.has_value());
    QVERIFY(request.event_id.is_none());
    QCOMPARE(request.max_rows, 100);
    QCOMPARE(request.enabled_levels.size(), 5);
    QVERIFY(window->status_label->text().endsWith(QStringLiteral(" ms")));
    QVERIFY(window->status_label->text().contains(
        QStringLiteral("2024-03-05 13:07 \u2192 2024-03-05 14:07")));

    // Surrounding blanks and the plus sign are dropped, as the command line does with the same
    // input.
    window->txtSearch->setText(QStringLiteral(" logon failed "));
    window->txtEventId->setText(QStringLiteral(" +4625 "));
    QVERIFY(testing::settle(*window, source, 4));
    request = source.requests().back();
    QCOMPARE(request.query, std::optional<QString>(QStringLiteral("logon failed")));
    QCOMPARE(request.event_id.single(), std::optional<qint64>(4625));
}

// A system that refuses new threads (resource limits, say): the search ends with the error status
// and the window stays usable, whether the search was asked for directly or by the debouncer.
void SearchRelayTest::threadRefusedBySystem() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    // Shared and captured by value, so the flag stays valid in whatever copies of the function are
    // made, and the test can still switch it.
    const auto refuse = std::make_shared<std::atomic_bool>(false);
    // Takes the place of starting a thread. While refuse is set it throws as std::thread does when
    // the system has no thread to give.
    factory.start_thread = [refuse](std::function<void()> body) {
        if (refuse->load()) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread refused");
        }
        // Nobody joins the worker; the tests follow a job through the source's counters instead.
        std::thread(std::move(body)).detach();
    };
    auto window = factory.make();
    QVERIFY(testing::settle(*window, source, 2));

    const auto ends_in_error = [&] {
        return window->status_label->text() == QStringLiteral("Search error") &&
               window->status_prog->isHidden() && window->btnSearch->isEnabled() &&
               !window->btnCancel->isEnabled();
    };
    refuse->store(true);
    window->run_search();
    // No waiting: the refusal is met on the calling thread, so the window must be usable again
    // when run_search returns.
    QVERIFY(ends_in_error());

    // Clears the first error's text, so the next check cannot pass on what is left of it.
    window->status_label->clear();
    window->txtSearch->setText(QStringLiteral("logon"));  // a search 200 ms later
    QTRY_VERIFY(ends_in_error());
    // The failed start leaves no debounced search waiting, so the window does not keep retrying by
    // itself.
    QVERIFY(!testing::is_pending(window->_debounce_search));
    // Still the two start-up calls: the source was not reached in either refused search.
    QCOMPARE(source.calls(), 2);

    refuse->store(false);
    window->run_search();
    // The first search after the refusals is the third call, and it gives 0 events because this
    // source was given no rows.
    QVERIFY(testing::settle(*window, source, 3));
    QVERIFY(window->status_label->text().startsWith(QStringLiteral("0 events")));
}

QTEST_MAIN(SearchRelayTest)
#include "test_search_relay.moc"
