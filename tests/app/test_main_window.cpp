/*
 * Builds viewer windows and checks how they are laid out, what they do once the event loop runs,
 * and how signals and busy calls reach their widgets. Where a window runs over a ScriptedSource,
 * its searches call the source's function and the source's counters tell the test what was asked
 * and when. A fresh window has not searched yet, so its initial state is checked before events are
 * processed; tests that need a quiet window settle the two start-up searches first. The split
 * arithmetic is tested without a window.
 */
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"
#include "app/initial_split.h"
#include "support/window_fixture.h"

using namespace ravelstone;
using ravelstone::testing::ScriptedSource;
using ravelstone::testing::WindowFactory;

namespace {

// Compared whole with the status label of a fresh window, so a change of the window's wording has
// to be made here too.
const QString kStartupText =
    QStringLiteral("Starting up… building log caches (first run may take a few seconds)…");

}  // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data fills the table of
// rows for the slot of the same name. A new test has to be declared here to run.
class MainWindowTest final : public QObject {
    Q_OBJECT
private slots:
    void frameAsBuilt();
    void statusBarAsBuilt();
    void statusBarPlacement();
    void windowIcon_data();
    void windowIcon();
    void startupRunsTwoSearchesAndOneChartRedraw();
    void startupOverRealPartsEndsIdle();
    void showBusy_data();
    void showBusy();
    void initialSplitArithmetic_data();
    void initialSplitArithmetic();
    void initialSplitIsApplied();
    void notificationsReachTheirReceivers();
};

void MainWindowTest::frameAsBuilt() {
    // Locals are destroyed in reverse order, so the window goes before the source whose function
    // it was given. The other tests keep this order too.
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();

    QCOMPARE(window->windowTitle(), QStringLiteral("Ravelstone By Orvaline"));
    QCOMPARE(window->size(), QSize(1200, 700));
    QCOMPARE(window->minimumSize(), QSize(1100, 640));
    QCOMPARE(EventLogViewer::ADV_ITEM, QStringLiteral("Advanced…"));

    // The entries hold references to the window's own fonts, so the table must not outlive the
    // window.
    const struct {
        const QFont& font;
        int points;
        bool bold;
    } fonts[] = {{window->font_label, 10, false},      {window->font_label_compact, 9, false},
                 {window->font_input, 10, false},      {window->font_input_compact, 9, false},
                 {window->font_button_bold, 10, true}, {window->font_button_bold_compact, 9, true},
                 {window->font_status, 9, false}};
    for (const auto& f : fonts) {
        // family() returns the family that was asked for, not the one the system substitutes, so
        // this holds on machines without the font as well.
        QCOMPARE(f.font.family(), QStringLiteral("Segoe UI"));
        QCOMPARE(f.font.pointSize(), f.points);
        QCOMPARE(f.font.bold(), f.bold);
    }

    QVERIFY(window->events.isEmpty());
    QVERIFY(!window->_cancel_flag);
    QVERIFY(!window->_search_thread);
    QCOMPARE(window->_debounce_search->delay(), 200);
    QCOMPARE(window->_debounce_charts->delay(), 150);
    // As children of the window, the debouncers are deleted with it and cannot fire into a
    // destroyed one.
    QCOMPARE(window->_debounce_search->parent(), window.get());
    QCOMPARE(window->_debounce_charts->parent(), window.get());

    // Root: a zero-margin vertical layout holding the horizontal splitter alone.
    QWidget* root = window->centralWidget();
    // A failed QVERIFY leaves the function, so this check also guards the layout calls below.
    QVERIFY(root->layout() != nullptr);
    QCOMPARE(root->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(root->layout()->spacing(), 0);
    QCOMPARE(root->layout()->count(), 1);
    QCOMPARE(root->layout()->itemAt(0)->widget(), window->splitter);

    QCOMPARE(window->splitter->orientation(), Qt::Horizontal);
    QVERIFY(!window->splitter->childrenCollapsible());
    QCOMPARE(window->splitter->count(), 2);
    QCOMPARE(window->splitter->widget(0), window->search_panel);
    QCOMPARE(window->splitter->widget(1), window->main_panel);
    // The starting width of 220 lies between these limits. initialSplitIsApplied relies on the
    // maximum of 240 when it moves the handle.
    QCOMPARE(window->search_panel->minimumWidth(), 200);
    QCOMPARE(window->search_panel->maximumWidth(), 240);

    QLayout* main_layout = window->main_panel->layout();
    QCOMPARE(main_layout->contentsMargins(), QMargins(8, 8, 8, 8));
    QCOMPARE(main_layout->spacing(), 8);
    QCOMPARE(main_layout->itemAt(0)->widget(), window->query_bar);
    QCOMPARE(main_layout->itemAt(1)->widget(), window->splitter_v);

    QCOMPARE(window->splitter_v->orientation(), Qt::Vertical);
    QCOMPARE(window->splitter_v->handleWidth(), 6);
    // Unlike the outer splitter, this one lets the user drag the charts or the table down to
    // nothing.
    QVERIFY(window->splitter_v->childrenCollapsible());
    QCOMPARE(window->splitter_v->count(), 2);
    QWidget* table_pane = window->splitter_v->widget(1);
    QCOMPARE(table_pane->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(table_pane->layout()->count(), 1);
    QVERIFY(window->table != nullptr);
    // isAncestorOf() holds at any depth, so the table may sit inside another widget of the pane.
    QVERIFY(table_pane->isAncestorOf(window->table));
}

void MainWindowTest::statusBarAsBuilt() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();

    QCOMPARE(window->status, window->statusBar());
    QVERIFY(!window->status->isSizeGripEnabled());
    const QList<QLabel*> labels = window->status->findChildren<QLabel*>();
    QVERIFY(labels.contains(window->status_label));
    QCOMPARE(window->status_label->font().pointSize(), 9);
    QCOMPARE(window->status_label->font().family(), QStringLiteral("Segoe UI"));
    // The gap has no member of its own in these tests and is recognised by its text of three
    // spaces.
    bool gap_found = false;
    for (QLabel* label : labels) {
        gap_found = gap_found || label->text() == QStringLiteral("   ");
    }
    QVERIFY(gap_found);
    QCOMPARE(window->status_prog->maximumWidth(), 180);
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy indicator instead of
    // a percentage.
    QCOMPARE(window->status_prog->minimum(), 0);
    QCOMPARE(window->status_prog->maximum(), 0);
    QVERIFY(window->status->isAncestorOf(window->status_prog));

    // Before the event loop runs: the start-up text with the indicator on, nothing searched.
    QCOMPARE(window->status_label->text(), kStartupText);
    // The window has not been shown, so isVisible() would be false whatever the indicator's state.
    // isHidden() tells the widget's own setting.
    QVERIFY(!window->status_prog->isHidden());
    QCOMPARE(source.calls(), 0);
    QVERIFY(window->btnSearch->isEnabled());
    QVERIFY(!window->btnCancel->isEnabled());
}

void MainWindowTest::statusBarPlacement() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The start-up searches have to be over first, or the end of one could switch the indicator
    // off again after the call below.
    QVERIFY(testing::settle(*window, source, 2));
    window->_show_busy(true);
    QLabel* gap = nullptr;
    for (QLabel* label : window->status->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("   ")) {
            gap = label;
        }
    }
    QVERIFY(gap != nullptr);
    QTRY_VERIFY(window->status_prog->isVisible());
    // Left to right: the status text, the gap, and the indicator at the right end.
    QVERIFY(window->status_label->x() < gap->x());
    QVERIFY(gap->x() < window->status_prog->x());
    // The right edge may lie at most the indicator's width plus about 20 pixels from the end. With
    // a bar 1000 wide and an indicator of 180, it must be beyond 800.
    QVERIFY(window->status_prog->geometry().right() >
            window->status->width() - window->status_prog->width() - 20);

    // A temporary message covers the normal widgets only: the indicator is permanent.
    window->status->showMessage(QStringLiteral("temporary"));
    QVERIFY(!window->status_label->isVisible());
    QVERIFY(!gap->isVisible());
    QVERIFY(window->status_prog->isVisible());
    window->status->clearMessage();
    QVERIFY(window->status_label->isVisible());
    QVERIFY(gap->isVisible());
}

void MainWindowTest::windowIcon_data() {
    QTest::addColumn<QByteArray>("file");  // null: no file
    QTest::addColumn<int>("expected");     // the icon's size; 0: the application's icon
    QByteArray ico;
    {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::darkRed);
        QBuffer buffer(&ico);
        buffer.open(QIODevice::WriteOnly);
        // Writing ICO depends on Qt's image plugin for that format. If it is absent, the test
        // fails here and not later with a misleading icon size.
        QVERIFY(image.save(&buffer, "ICO"));
    }
    QTest::newRow("readable file") << ico << 48;
    QTest::newRow("no file") << QByteArray() << 0;
    QTest::newRow("unreadable file") << QByteArray("not an icon") << 0;
}

void MainWindowTest::windowIcon() {
    QFETCH(QByteArray, file);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Null and not merely empty is the mark for "no file". The file object closes at the end of
    // this block, so the bytes are on disk before the window looks for them.
    if (!file.isNull()) {
        QFile icon(dir.filePath(QStringLiteral("appicon.ico")));
        QVERIFY(icon.open(QIODevice::WriteOnly));
        icon.write(file);
    }
    // The fallback's 20 pixels differ from the file's 48, so the available sizes alone tell which
    // icon the window took.
    QPixmap fallback(20, 20);
    fallback.fill(Qt::blue);
    const QIcon application_icon(fallback);
    QApplication::setWindowIcon(application_icon);
    const QString before = QDir::currentPath();
    // The working directory belongs to the whole process. It is put back right after the window is
    // built, before the checks, since a failing one would leave the function early.
    QVERIFY(QDir::setCurrent(dir.path()));
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();
    QDir::setCurrent(before);

    // The file read from the working directory; without a usable one, the toolkit's default.
    const QList<QSize> sizes = window->windowIcon().availableSizes();
    if (expected == 0) {
        QCOMPARE(sizes, application_icon.availableSizes());
    } else {
        QVERIFY(sizes.contains(QSize(expected, expected)));
    }
    QApplication::setWindowIcon(QIcon());
}

void MainWindowTest::startupRunsTwoSearchesAndOneChartRedraw() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();
    // The spies are attached before the event loop runs, so they catch the start-up triggers from
    // the first one on.
    QSignalSpy search_triggers(window->_debounce_search, &Debouncer::trigger);
    QSignalSpy chart_triggers(window->_debounce_charts, &Debouncer::trigger);
    QSignalSpy tables(window.get(), &EventLogViewer::tableReady);

    QVERIFY(testing::settle(*window, source, 2));
    // The wait is longer than both debounce delays, 200 and 150 ms, so a further search or redraw
    // held by either would show in the counts below.
    QTest::qWait(500);  // nothing more is scheduled

    // Two searches against one trigger of the search debouncer: one of them starts without it.
    // This check also guarantees the two entries that are indexed below.
    QCOMPARE(source.calls(), 2);
    QCOMPARE(search_triggers.count(), 1);
    QCOMPARE(chart_triggers.count(), 1);
    const std::vector<qint64> times = source.call_times_ms();
    // The second search starts 200 ms after the 50 ms warm-up, the first well before it.
    QVERIFY2(times[1] >= 250, qPrintable(QString::number(times[1])));
    QVERIFY(times[0] < times[1]);
    // Both searches ran the same query.
    const auto requests = source.requests();
    QCOMPARE(requests[0].frm, requests[1].frm);
    QCOMPARE(requests[0].to, requests[1].to);
    QCOMPARE(requests[0].channel, requests[1].channel);
    // At least one, so the test does not depend on whether both searches deliver a table.
    QVERIFY(tables.count() >= 1);
    QVERIFY(window->status_label->text().startsWith(QStringLiteral("0 events \u2022 ")));
}

void MainWindowTest::startupOverRealPartsEndsIdle() {
    // No scripted source: the window's own event sources over the platform.
    WindowFactory factory;
    auto window = factory.make();
    QSignalSpy busy(window.get(), &EventLogViewer::busyChanged);
    // The indicator can be off between two searches while the debouncer still holds the next one,
    // so a hidden indicator alone would not prove the window idle. Requiring a busy signal makes
    // sure that work has begun at all.
    QTRY_VERIFY_WITH_TIMEOUT(!busy.isEmpty() && window->status_prog->isHidden() &&
                                 !testing::is_pending(window->_debounce_search),
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 20000);
    QVERIFY(!window->btnCancel->isEnabled());
    // The number of events depends on the machine, so only the form of the text is checked.
    QVERIFY(window->status_label->text().contains(QStringLiteral(" events \u2022 ")));
}

void MainWindowTest::showBusy_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("text");  // null: no text given
    QTest::addColumn<QString>("expected");
    QTest::newRow("off without text keeps the status") << false << QString() << "previous";
    QTest::newRow("on without text keeps the status") << true << QString() << "previous";
    QTest::newRow("on with text") << true << "Refreshing…"
                                  << "Refreshing…";
    QTest::newRow("off with text") << false << "Done"
                                   << "Done";
}

void MainWindowTest::showBusy() {
    QFETCH(bool, on);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();
    // The event loop does not run in this test, so no start-up search can replace this text before
    // it is compared.
    window->status_label->setText(QStringLiteral("previous"));
    // The indicator starts in the opposite state, so a call that changed nothing would fail.
    window->status_prog->setVisible(!on);

    // A null text selects the call with one argument, which covers the case where the caller
    // leaves the text out.
    if (text.isNull()) {
        window->_show_busy(on);
    } else {
        window->_show_busy(on, text);
    }
    QCOMPARE(window->status_label->text(), expected);
    QCOMPARE(window->status_prog->isHidden(), !on);
}

void MainWindowTest::initialSplitArithmetic_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("main");
    QTest::addColumn<int>("charts");
    QTest::addColumn<int>("table");
    // The panel is 220 in each row and the main pane gets the rest of the width, but at least 700:
    // 1200 gives 980, while 900 would leave 680 and so gives 700.
    QTest::newRow("zero size") << 0 << 0 << 220 << 700 << 0 << 0;
    QTest::newRow("1200 wide") << 1200 << 500 << 220 << 980 << 240 << 260;
    // Charts and table are each cut to whole pixels: 48 % of 501 is 240.48 and 52 % is 260.52,
    // giving 240 and 260. Their sum can therefore be one less than the height.
    QTest::newRow("900 wide") << 900 << 501 << 220 << 700 << 240 << 260;
    QTest::newRow("narrow keeps 700") << 300 << 700 << 220 << 700 << 336 << 364;
    QTest::newRow("one pixel") << 1 << 1 << 220 << 700 << 0 << 0;
    QTest::newRow("negative counts as one") << -5 << -5 << 220 << 700 << 0 << 0;
    QTest::newRow("wide") << 2000 << 1000 << 220 << 1780 << 480 << 520;
}

void MainWindowTest::initialSplitArithmetic() {
    QFETCH(int, width);
    QFETCH(int, height);
    const InitialSplit split = initial_split(width, height);
    // QTEST compares with the named column of the current row and names the row on failure, so the
    // expected values need no QFETCH.
    QTEST(split.panel, "panel");
    QTEST(split.main, "main");
    QTEST(split.charts, "charts");
    QTEST(split.table, "table");
}

void MainWindowTest::initialSplitIsApplied() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(testing::settle(*window, source, 2));
    // The splitter spreads any difference from its own size over the panes.
    QVERIFY2(qAbs(window->splitter->sizes().value(0) - 220) <= 3,
             qPrintable(QString::number(window->splitter->sizes().value(0))));

    // Dragged elsewhere and split again: back to about 220 for the panel.
    window->splitter->setSizes({240, 900});
    // 240 is the panel's maximum, so spare width goes to the main pane and the value comes back
    // exactly. It is also further from 220 than the tolerance of 3, so a second split that did
    // nothing would fail.
    QCOMPARE(window->splitter->sizes().value(0), 240);
    window->_set_initial_split();
    QVERIFY(qAbs(window->splitter->sizes().value(0) - 220) <= 3);
    // This height includes the 6 pixel handle, which matches the tolerance below. At a height of
    // 500 the charts should get 240, and 234 to 246 passes.
    const int height = window->splitter_v->height();
    const QList<int> vertical = window->splitter_v->sizes();
    QCOMPARE(vertical.size(), 2);
    // The splitter spreads its handle over the panes; the charts stay at about 48 %.
    QVERIFY(qAbs(vertical[0] - static_cast<int>(height * 0.48)) <= 6);
}

void MainWindowTest::notificationsReachTheirReceivers() {
    ScriptedSource source;
    WindowFactory factory;
    factory.source = source.function();
    auto window = factory.make();
    // With the start-up searches over, their own status and busy signals cannot overwrite what is
    // emitted below.
    QVERIFY(testing::settle(*window, source, 2));

    // Sender and receiver live in the same thread, so the effect is checked right after each emit
    // without running the event loop.
    emit window->statusChanged(QStringLiteral("hello"));
    QCOMPARE(window->status_label->text(), QStringLiteral("hello"));
    emit window->busyChanged(true);
    QVERIFY(!window->status_prog->isHidden());
    QCOMPARE(window->status_label->text(), QStringLiteral("hello"));
    emit window->busyChanged(false);
    QVERIFY(window->status_prog->isHidden());

    const EventRows rows{testing::make_row(QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::UTC), 7)};
    emit window->tableReady(rows);
    // The scripted start-up searches left no events, so the single row can only come from this
    // signal.
    QCOMPARE(window->events.size(), 1);
    QCOMPARE(window->events.front().EventID, 7);
}

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
