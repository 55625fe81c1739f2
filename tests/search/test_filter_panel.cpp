/*
 * Tests the search controls of the main window: how the left column and the query bar are built,
 * and which search request each edit leads to. A Panel joins the window to a scripted source that
 * records requests and to a clock moved by hand. An edit normally starts a debouncer, which then
 * starts one search, so the tests look at the pending state first and at the recorded request
 * after the wait. Range changes also start a second debouncer for the charts; most other edits
 * must leave that one alone. A count of searches is only reliable once the earlier ones have
 * finished.
 */
#include <QAbstractItemView>
#include <QBoxLayout>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QtTest>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"
#include "support/chart_reading.h"
#include "support/window_fixture.h"

// The data column of QList<EventIdSpan> needs its element type known to Qt's meta-type system,
// which then covers the list as well. These macros must stand at global scope, before the using
// directive and the first use.
Q_DECLARE_METATYPE(ravelstone::sources::DataTerm)
Q_DECLARE_METATYPE(ravelstone::sources::EventIdSpan)

using namespace ravelstone;
using testing::is_pending;
using testing::ManualClock;
using testing::ScriptedSource;
using testing::WindowFactory;

namespace {

// The seconds and milliseconds are not zero on purpose. The date fields show minutes only, so
// tests can tell whether the hidden 9.250 s survive an edit.
const QDateTime kStart(QDate(2024, 6, 15), QTime(14, 7, 9, 250), Qt::LocalTime);
// Same day, but different in hour, minute, second and millisecond, so a field that did not follow
// the moved clock cannot match by chance.
const QDateTime kLater(QDate(2024, 6, 15), QTime(15, 30, 41, 750), Qt::LocalTime);

QSet<QString> all_levels() {
    return {"Critical", "Error", "Warning", "Information", "Verbose"};
}

// A window on a hand-moved clock whose start-up searches have finished.
struct Panel {
    // The source and the clock are declared before the window and thus destroyed after it, as the
    // window calls both through the functions it was given.
    ScriptedSource source;
    ManualClock clock{kStart};
    WindowFactory factory;
    std::unique_ptr<EventLogViewer> window;

    // With false, the constructor returns before the event loop has run, so a test sees the window
    // exactly as built, before its start-up searches.
    explicit Panel(bool settle_now = true) {
        factory.source = source.function();
        factory.now = clock.function();
        window = factory.make();
        if (settle_now) {
            settled = testing::settle(*window, source, 2);
        }
    }
    // Declared below the constructor but still initialised before the constructor's body runs, so
    // the result stored there is not overwritten.
    bool settled = false;

    bool search_pending() const { return is_pending(window->_debounce_search); }
    bool charts_pending() const { return is_pending(window->_debounce_charts); }
    // Waits for the search that the pending debouncer starts, and for quiet after it.
    bool one_more_search() {
        // Call this before the pending search begins, because the target is the present count plus
        // one. Further edits made before the debouncer fires still count as the same search.
        const int expected = source.calls() + 1;
        if (!testing::settle(*window, source, expected)) {
            return false;
        }
        // Leaves time for a surplus search to show up; the count must then still be exactly the
        // target.
        QTest::qWait(300);
        return source.calls() == expected;
    }
    Qt::CheckState level_state(int row) const {
        // Read from the model, since the check marks belong to the items and not to the box. An
        // item without a check state gives an invalid value, which reads as 0, that is Unchecked.
        const QVariant v = window->cboLevels->model()->data(
            window->cboLevels->model()->index(row, 0), Qt::CheckStateRole);
        return static_cast<Qt::CheckState>(v.toInt());
    }
};

QStringList texts_of(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts << box->itemText(i);
    }
    return texts;
}

}  // namespace

// Slots ending in _data feed the slot of the same base name. The test slots each make their own
// Panel, so they can run alone or in another order.
class FilterPanelTest final : public QObject {
    Q_OBJECT
private slots:
    void buildingStartsNothing();
    void leftColumnAsBuilt();
    void queryBarAsBuilt();
    void presets_data();
    void presets();
    void samePresetAgainDoesNothing();
    void handEditKeepsThePreset();
    void editingAShownFieldKeepsHiddenSeconds();
    void typingOverAShownField_data();
    void typingOverAShownField();
    void fromNotEarlierThanToIsRefusedBySearch();
    void maxRecordsSteps();
    void maxRecordsTyped_data();
    void maxRecordsTyped();
    void levelToggle();
    void levelPressInThePopup();
    void levelChosenByKeyboardStartsNothing();
    void levelsAllUncheckedMeanNoFilter();
    void resetRestoresDefaults();
    void resetAtDefaultsRunsNoListHandler();
    void resetKeepsTheAdvancedEntry();
    void typingStartsOneSearch();
    void searchButtonStartsAtOnce();
    void dataTermsTypedStartOneSearch();
    void resetClearsTheDataTerms();
    void unreadableDataTermRunsNothing_data();
    void unreadableDataTermRunsNothing();
    void eventIdListGoesToTheRequest();
    void eventIdExclusionsGoToTheRequest_data();
    void eventIdExclusionsGoToTheRequest();
};

// Building the panel sets ranges, lists and check marks without starting either debouncer. If a
// default were set with its handler already connected, a pending search would show here.
void FilterPanelTest::buildingStartsNothing() {
    Panel p(false);
    EventLogViewer& w = *p.window;
    QVERIFY(!p.search_pending());
    QVERIFY(!p.charts_pending());
    QCOMPARE(p.source.calls(), 0);
    QCOMPARE(w.cboRange->currentText(), QStringLiteral("Last 1h"));
    QCOMPARE(w.dtFrom->dateTime(), kStart.addSecs(-3600));  // seconds and milliseconds kept
    QCOMPARE(w.dtTo->dateTime(), kStart);
    QCOMPARE(w.cboChannel->currentText(), QStringLiteral("All"));
    QCOMPARE(w.max_records, 100);
    QCOMPARE(w.lblMaxRecords->text(), QStringLiteral("100"));
    QCOMPARE(w._get_enabled_levels(), all_levels());
    // The text of the box is its current row, the first level, and says nothing about which levels
    // are checked.
    QCOMPARE(w.cboLevels->currentText(), QStringLiteral("Critical"));
    QVERIFY(w.txtSearch->text().isEmpty());
    QVERIFY(w.txtEventId->text().isEmpty());
    QVERIFY(w.btnSearch->isEnabled());
    QVERIFY(!w.btnCancel->isEnabled());
}

// Pins down the left column: order, texts, sizes and fonts. It needs no settled window, as nothing
// here depends on a search.
void FilterPanelTest::leftColumnAsBuilt() {
    Panel p(false);
    EventLogViewer& w = *p.window;
    auto* layout = qobject_cast<QVBoxLayout*>(w.search_panel->layout());
    QVERIFY(layout != nullptr);
    QCOMPARE(layout->contentsMargins(), QMargins(8, 8, 8, 8));
    QCOMPARE(layout->spacing(), 6);
    QCOMPARE(w.search_panel->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(w.search_panel->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    // Top to bottom: label, widget, ... then two rows and the final stretch.
    QStringList labels;
    QList<QWidget*> widgets;
    for (int i = 0; i < layout->count(); ++i) {
        // widget() is null for a nested layout and for the stretch, so the two button rows are
        // passed over. That is why "Max Records" appears among the labels without a widget of its
        // own in the list below.
        QWidget* widget = layout->itemAt(i)->widget();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            labels << label->text();
            QCOMPARE(label->font().pointSize(), 9);
            QCOMPARE(label->font().family(), QStringLiteral("Segoe UI"));
            QVERIFY(!label->font().bold());
        } else if (widget != nullptr) {
            widgets << widget;
        }
    }
    QCOMPARE(labels, QStringList({"Range", "From", "To", "Channel", "Max Records", "Levels"}));
    QCOMPARE(widgets, QList<QWidget*>({w.cboRange, w.dtFrom, w.dtTo, w.cboChannel, w.cboLevels}));
    QVERIFY(layout->itemAt(layout->count() - 1)->spacerItem() != nullptr);
    // The stretch takes up the spare height and keeps the controls together at the top.
    QCOMPARE(layout->stretch(layout->count() - 1), 1);

    // The five entries in their places, "Whole span" after them.
    QCOMPARE(texts_of(w.cboRange),
             QStringList({"Last 1h", "Last 24h", "Last 7d", "Last 30d", "Custom", "Whole span"}));
    QCOMPARE(texts_of(w.cboChannel),
             QStringList({"All", "Application", "System", "Security", "Advanced…"}));
    QCOMPARE(texts_of(w.cboLevels), w.level_items);
    QCOMPARE(w.level_items,
             QStringList({"Critical", "Error", "Warning", "Information", "Verbose"}));

    for (QComboBox* box : {w.cboRange, w.cboChannel, w.cboLevels}) {
        QCOMPARE(box->sizeAdjustPolicy(), QComboBox::AdjustToContents);
        // Equal minimum and maximum fix the width, so a long advanced channel name in the list
        // cannot widen the column.
        QCOMPARE(box->minimumWidth(), 190);
        QCOMPARE(box->maximumWidth(), 190);
        QCOMPARE(box->font().pointSize(), 9);
    }
    QCOMPARE(w.cboRange->minimumContentsLength(), 8);
    QCOMPARE(w.cboChannel->minimumContentsLength(), 10);
    QVERIFY(!w.cboLevels->isEditable());
    for (QDateTimeEdit* edit : {w.dtFrom, w.dtTo}) {
        QCOMPARE(edit->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm"));
        QVERIFY(edit->calendarPopup());
        QCOMPARE(edit->minimumWidth(), 190);
        QCOMPARE(edit->maximumWidth(), 190);
        QCOMPARE(edit->font().pointSize(), 9);
    }
    // The field holds 14:07:09.250 but shows only the minutes.
    QCOMPARE(w.dtTo->text(), QStringLiteral("2024-06-15 14:07"));

    for (QPushButton* button : {w.btnDecRecords, w.btnIncRecords}) {
        QCOMPARE(button->minimumSize(), QSize(24, 24));
        QCOMPARE(button->maximumSize(), QSize(24, 24));
        QVERIFY(button->font().bold());
        QCOMPARE(button->font().pointSize(), 9);
    }
    QCOMPARE(w.btnDecRecords->text(), QStringLiteral("-"));
    QCOMPARE(w.btnIncRecords->text(), QStringLiteral("+"));
    QCOMPARE(w.lblMaxRecords->minimumWidth(), 44);
    QCOMPARE(w.lblMaxRecords->maximumWidth(), 44);
    QCOMPARE(w.lblMaxRecords->alignment(), Qt::AlignCenter);
    QCOMPARE(w.lblMaxRecords->font().pointSize(), 9);
    QVERIFY(!w.lblMaxRecords->font().bold());

    for (QPushButton* button : {w.btnReset, w.btnSettings}) {
        QCOMPARE(button->minimumHeight(), 26);
        QCOMPARE(button->maximumHeight(), 26);
        QVERIFY(button->font().bold());
        QCOMPARE(button->font().pointSize(), 9);
    }
    QCOMPARE(w.btnReset->text(), QStringLiteral("Reset"));
    QCOMPARE(w.btnSettings->text(), QStringLiteral("Settings"));

    // The items carry a check state but are not checkable by the view. Were they, the view would
    // flip the mark on its own as well, and one press would be undone by the other.
    auto* model = w.cboLevels->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        QVERIFY(!(model->flags(model->index(i, 0)) & Qt::ItemIsUserCheckable));
    }
}

// Pins down the query bar from left to right. Adding or moving a widget there means changing the
// order list below.
void FilterPanelTest::queryBarAsBuilt() {
    Panel p(false);
    EventLogViewer& w = *p.window;
    auto* layout = qobject_cast<QHBoxLayout*>(w.query_bar->layout());
    QVERIFY(layout != nullptr);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->spacing(), 8);
    const QList<QWidget*> order{w.txtSearch, w.txtEventId, w.txtData,      w.btnSearch,
                                w.btnCancel, w.btnExport,  w.btnExportView};
    QCOMPARE(layout->count(), order.size());
    for (int i = 0; i < layout->count(); ++i) {
        QCOMPARE(layout->itemAt(i)->widget(), order[i]);
        // The conditional operator binds more loosely than ||, so this reads as 1 for the text and
        // event data fields and 0 for the rest. Those two share the spare width.
        QCOMPARE(layout->stretch(i), order[i] == w.txtSearch || order[i] == w.txtData ? 1 : 0);
    }
    QCOMPARE(w.txtData->placeholderText(),
             QStringLiteral("Event data: TargetUserName=admin LogonType=3 CommandLine~wmic"));
    QVERIFY(w.txtData->text().isEmpty());
    QCOMPARE(w.txtSearch->placeholderText(),
             QStringLiteral("Search text or Event ID pattern (e.g., 4625)"));
    QCOMPARE(w.txtEventId->placeholderText(), QStringLiteral("Event ID"));
    QCOMPARE(w.txtEventId->minimumWidth(), 100);
    QCOMPARE(w.txtEventId->maximumWidth(), 100);
    for (QLineEdit* edit : {w.txtSearch, w.txtEventId, w.txtData}) {
        QCOMPARE(edit->font().pointSize(), 10);
        QVERIFY(!edit->font().bold());
    }
    QCOMPARE(w.btnSearch->text(), QStringLiteral("Search"));
    QCOMPARE(w.btnCancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(w.btnExport->text(), QStringLiteral("Export CSV"));
    QCOMPARE(w.btnExportView->text(), QStringLiteral("Export view…"));
    for (QPushButton* button : {w.btnSearch, w.btnCancel, w.btnExport, w.btnExportView}) {
        QCOMPARE(button->font().pointSize(), 10);
        QVERIFY(button->font().bold());
        QCOMPARE(button->font().family(), QStringLiteral("Segoe UI"));
    }
}

// Starts are reckoned from kLater, the time the clock shows when the preset is chosen. The clock
// time stays and the date moves back: 30 days before 15 June is 16 May.
void FilterPanelTest::presets_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QDateTime>("from");  // invalid: unchanged
    QTest::newRow("Last 1h") << 0 << kLater.addSecs(-3600);
    QTest::newRow("Last 24h") << 1 << QDateTime(QDate(2024, 6, 14), kLater.time(), Qt::LocalTime);
    QTest::newRow("Last 7d") << 2 << QDateTime(QDate(2024, 6, 8), kLater.time(), Qt::LocalTime);
    QTest::newRow("Last 30d") << 3 << QDateTime(QDate(2024, 5, 16), kLater.time(), Qt::LocalTime);
    QTest::newRow("Custom") << 4 << QDateTime();
}

// A preset sets both ends from the clock at that moment; "Custom" leaves them alone. Either way
// one search and one chart update follow.
void FilterPanelTest::presets() {
    QFETCH(int, index);
    QFETCH(QDateTime, from);
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    if (index == 0) {  // make "Last 1h" a change
        // "Last 1h" is current from the start, and setting it again would emit nothing. The list
        // is moved to "Custom" with its signals blocked, so that this preparation starts no search
        // itself.
        const QSignalBlocker block(w.cboRange);
        w.cboRange->setCurrentIndex(4);
    }
    const QDateTime old_from = w.dtFrom->dateTime();
    const QDateTime old_to = w.dtTo->dateTime();
    // The debouncer emits trigger when it fires, so this counts chart updates that really
    // happened, not edits.
    QSignalSpy charts(w._debounce_charts, &Debouncer::trigger);
    p.clock.set(kLater);

    w.cboRange->setCurrentIndex(index);
    QVERIFY(p.search_pending());
    QVERIFY(p.charts_pending());
    if (from.isValid()) {
        QCOMPARE(w.dtFrom->dateTime(), from);
        QCOMPARE(w.dtTo->dateTime(), kLater);
    } else {
        QCOMPARE(w.dtFrom->dateTime(), old_from);
        QCOMPARE(w.dtTo->dateTime(), old_to);
    }
    QVERIFY(p.one_more_search());
    QCOMPARE(charts.count(), 1);
    const SearchRequest request = p.source.requests().back();
    // The request takes the full value of the fields, hidden seconds included. Reading through the
    // optional requires that both ends are set, as they are for these ranges.
    QCOMPARE(*request.frm, naive_datetime(w.dtFrom->date(), w.dtFrom->time()));
    QCOMPARE(*request.to, naive_datetime(w.dtTo->date(), w.dtTo->time()));
}

// A preset is applied only when the list changes. Choosing the current one again emits no signal,
// so the range stays where it was set although the clock has moved on.
void FilterPanelTest::samePresetAgainDoesNothing() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    const QDateTime from = w.dtFrom->dateTime();
    p.clock.set(kLater);
    w.cboRange->setCurrentIndex(0);
    QVERIFY(!p.search_pending());
    QVERIFY(!p.charts_pending());
    QCOMPARE(w.dtFrom->dateTime(), from);
    QCOMPARE(w.dtTo->dateTime(), kStart);

    // A search by the button an hour later still covers the hour set at start.
    w.btnSearch->click();
    // Two start-up searches and this one make three.
    QVERIFY(testing::settle(w, p.source, 3));
    QCOMPARE(*p.source.requests().back().to, naive_datetime(kStart.date(), kStart.time()));
}

// Editing a date by hand starts a search but does not move the list to "Custom", so the preset
// shown may no longer describe the range.
void FilterPanelTest::handEditKeepsThePreset() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    QSignalSpy range_changes(w.cboRange, &QComboBox::currentIndexChanged);
    w.dtTo->setDateTime(kLater);
    QVERIFY(p.search_pending());
    QVERIFY(p.charts_pending());
    QCOMPARE(w.cboRange->currentText(), QStringLiteral("Last 1h"));
    QCOMPARE(range_changes.count(), 0);
    QVERIFY(p.one_more_search());
}

void FilterPanelTest::editingAShownFieldKeepsHiddenSeconds() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    w.dtTo->setCurrentSection(QDateTimeEdit::MinuteSection);
    // Steps the minute section: 14:07:09.250 becomes 14:08:09.250, and the parts that are not
    // shown must not be set to zero.
    w.dtTo->stepBy(1);
    QCOMPARE(w.dtTo->dateTime(), kStart.addSecs(60));
    QCOMPARE(w.dtTo->time().second(), 9);
    QCOMPARE(w.dtTo->time().msec(), 250);
}

// Clicked into a field, or moved into it with the arrow keys, the cursor stands inside digits
// that fill it: what is typed replaces the field (the toolkit alone refuses every digit there).
void FilterPanelTest::typingOverAShownField_data() {
    // Positions count characters of "2024-06-15 14:07": 0 to 4 lie around the year, 6 is between
    // the digits of the month and 12 between those of the hour.
    QTest::addColumn<bool>("to");        // dtTo, else dtFrom
    QTest::addColumn<int>("position");   // where the cursor goes, in the shown text
    QTest::addColumn<bool>("by_mouse");  // a click there, else Home and Right arrows
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDateTime>("expected");  // seconds and milliseconds of kStart kept
    // The "To" field starts at this time and the "From" field an hour before it, hence the 3600
    // seconds in the first row. Typing 09 over hour 14 is five hours less.
    const QTime at = kStart.time();
    QTest::newRow("From: a click before the year")
        << false << 0 << true << "2015" << QDateTime(QDate(2015, 6, 15), at.addSecs(-3600));
    QTest::newRow("To: a click inside the year")
        << true << 2 << true << "2015" << QDateTime(QDate(2015, 6, 15), at);
    QTest::newRow("To: arrows into the year")
        << true << 1 << false << "1999" << QDateTime(QDate(1999, 6, 15), at);
    QTest::newRow("To: a click inside the month")
        << true << 6 << true << "03" << QDateTime(QDate(2024, 3, 15), at);
    QTest::newRow("To: a click inside the hour")
        << true << 12 << true << "09" << QDateTime(QDate(2024, 6, 15), at.addSecs(-5 * 3600));
}

void FilterPanelTest::typingOverAShownField() {
    QFETCH(bool, to);
    QFETCH(int, position);
    QFETCH(bool, by_mouse);
    QFETCH(QString, typed);
    QFETCH(QDateTime, expected);
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    // Mouse clicks and keyboard focus need a window that is really on screen.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (to) {  // so that every To typed here still ends a valid range
        w.dtFrom->setDateTime(QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::LocalTime));
        // Widening the range started a search of its own. It has to finish here, or the count at
        // the end would include it.
        QVERIFY(p.one_more_search());
    }
    QDateTimeEdit* edit = to ? w.dtTo : w.dtFrom;
    auto* line = edit->findChild<QLineEdit*>();
    QVERIFY(line != nullptr);
    edit->setFocus();
    if (by_mouse) {
        // A point the line edit places the cursor at `position` for.
        QPoint at(-1, line->height() / 2);
        // Tries one pixel after another until the line edit maps it to the wanted position. This
        // keeps the test independent of font and margins; the loop ends as soon as x is no longer
        // -1.
        for (int x = 0; x < line->width() && at.x() < 0; ++x) {
            if (line->cursorPositionAt(QPoint(x, at.y())) == position) {
                at.setX(x);
            }
        }
        QVERIFY(at.x() >= 0);
        // Parks the cursor at the far end, so that its later place is the work of the click.
        line->setCursorPosition(line->text().size());
        QTest::mouseClick(line, Qt::LeftButton, {}, at);
        QCOMPARE(line->hasSelectedText(), true);  // the field clicked into
    } else {
        // With the arrow keys nothing becomes selected, so here the typed digits must replace the
        // field without the help of a selection.
        QTest::keyClick(line, Qt::Key_Home);
        for (int i = 0; i < position; ++i) {
            QTest::keyClick(line, Qt::Key_Right);
        }
        QVERIFY(!line->hasSelectedText());
        QCOMPARE(line->cursorPosition(), position);
    }
    QTest::keyClicks(line, typed);
    QCOMPARE(edit->dateTime(), expected);
    // Several digits were typed, but they must lead to one search only.
    QVERIFY(p.one_more_search());
    const SearchRequest request = p.source.requests().back();
    QCOMPARE(to ? *request.to : *request.frm, naive_datetime(expected.date(), expected.time()));
}

// The panel accepts a start later than the end; the refusal comes when the search is about to run.
// The status line reports it and the source is never asked.
void FilterPanelTest::fromNotEarlierThanToIsRefusedBySearch() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    w.dtFrom->setDateTime(w.dtTo->dateTime().addSecs(60));  // accepted by the panel
    QCOMPARE(w.dtFrom->dateTime(), kStart.addSecs(60));
    // Two calls had been made before the edit, so this does not wait for a new one. The wait for
    // the refusal is in the next line.
    QVERIFY(testing::settle(w, p.source, 2));
    QTRY_COMPARE(w.status_label->text(), QStringLiteral("Invalid range."));
    QCOMPARE(p.source.calls(), 2);
}

// The buttons step by ten, stop at 10 downwards and have no limit upwards. Quick presses are
// gathered into one search, and the charts debouncer stays out of it.
void FilterPanelTest::maxRecordsSteps() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    QSignalSpy charts(w._debounce_charts, &Debouncer::trigger);
    // Nine presses, from 100 down to 10.
    for (int expected = 90; expected >= 10; expected -= 10) {
        w.btnDecRecords->click();
        QCOMPARE(w.max_records, expected);
        QCOMPARE(w.lblMaxRecords->text(), QString::number(expected));
    }
    QVERIFY(p.search_pending());
    QVERIFY(!p.charts_pending());
    QVERIFY(p.one_more_search());
    // Only the final value reaches the request, not the eight steps before it.
    QCOMPARE(p.source.requests().back().max_rows, 10);

    // At 10 a press changes nothing and starts nothing.
    w.btnDecRecords->click();
    QCOMPARE(w.max_records, 10);
    QCOMPARE(w.lblMaxRecords->text(), QStringLiteral("10"));
    QVERIFY(!p.search_pending());

    w.btnIncRecords->click();
    QCOMPARE(w.max_records, 20);
    QVERIFY(p.search_pending());
    QVERIFY(!p.charts_pending());
    for (int i = 0; i < 1000; ++i) {
        w._inc_max_records();  // no upper limit
    }
    // One press gave 20, and a thousand steps of ten add 10000. The label keeps its fixed width
    // even for five digits.
    QCOMPARE(w.lblMaxRecords->text(), QStringLiteral("10020"));
    QCOMPARE(w.lblMaxRecords->width(), 44);
    QVERIFY(p.one_more_search());
    QCOMPARE(p.source.requests().back().max_rows, 10020);
    QCOMPARE(charts.count(), 0);
}

// A double-click on the value opens an editor over it; the buttons go on stepping from the
// value typed, and Reset still goes back to 100.
void FilterPanelTest::maxRecordsTyped_data() {
    // A value of 100 means that the typed text was not taken: it was dropped with Escape, was
    // below 10, or was no number. A comma between groups of digits is accepted.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("finish");  // 0 Enter, 1 Escape, 2 leaving the editor
    QTest::addColumn<int>("value");   // what Max Records holds afterwards
    QTest::addColumn<bool>("open");   // the editor still open
    QTest::newRow("Enter") << "257" << 0 << 257 << false;
    QTest::newRow("grouped") << "25,000" << 0 << 25000 << false;
    QTest::newRow("Escape") << "257" << 1 << 100 << false;
    QTest::newRow("leaving keeps it") << "300" << 2 << 300 << false;
    QTest::newRow("Enter on a refused value keeps the editor") << "5" << 0 << 100 << true;
    QTest::newRow("leaving drops a refused value") << "abc" << 2 << 100 << false;
}

// The editor covers the label and takes a value on Enter or when it loses focus. A refused value
// keeps the editor open after Enter but is dropped when the focus leaves.
void FilterPanelTest::maxRecordsTyped() {
    QFETCH(QString, typed);
    QFETCH(int, finish);
    QFETCH(int, value);
    QFETCH(bool, open);
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.txtMaxRecords != nullptr);
    QVERIFY(w.txtMaxRecords->isHidden());
    QVERIFY(!w.lblMaxRecords->toolTip().isEmpty());

    QTest::mouseDClick(w.lblMaxRecords, Qt::LeftButton);
    QVERIFY(w.txtMaxRecords->isVisible());
    // Focus arrives through events of the window system, so it is waited for rather than read at
    // once.
    QTRY_VERIFY(w.txtMaxRecords->hasFocus());
    QCOMPARE(w.txtMaxRecords->text(), QStringLiteral("100"));
    QCOMPARE(w.txtMaxRecords->selectedText(), QStringLiteral("100"));  // typing replaces it
    QTest::keyClicks(w.txtMaxRecords, typed);
    QVERIFY(!p.search_pending());  // nothing before the value is taken
    if (finish == 0) {
        QTest::keyClick(w.txtMaxRecords, Qt::Key_Return);
    } else if (finish == 1) {
        QTest::keyClick(w.txtMaxRecords, Qt::Key_Escape);
    } else {
        // Moves the focus to another field, which the editor must treat as the end of the entry.
        w.txtSearch->setFocus();
        QTRY_VERIFY(!w.txtMaxRecords->hasFocus());
    }
    QCOMPARE(w.txtMaxRecords->isVisible(), open);
    QCOMPARE(w.max_records, value);
    QCOMPARE(w.lblMaxRecords->text(), QString::number(value));
    QCOMPARE(w.lblMaxRecords->width(), 44);
    // The search starts exactly when the value has changed, which for these rows is the same as
    // differing from the default of 100.
    QCOMPARE(p.search_pending(), value != 100);
    QVERIFY(!p.charts_pending());
    if (open) {
        QCOMPARE(w.txtMaxRecords->toolTip(), QStringLiteral("At least 10"));
        QTest::keyClick(w.txtMaxRecords, Qt::Key_Escape);
        QVERIFY(!w.txtMaxRecords->isVisible());
        // The refused value has been tested in full here; the stepping below is for a closed
        // editor.
        return;
    }
    if (value != 100) {
        QVERIFY(p.one_more_search());
        QCOMPARE(p.source.requests().back().max_rows, value);
    }

    // The buttons step from there; Reset goes back to 100.
    w.btnIncRecords->click();
    // Steps are not rounded to multiples of ten: 257 becomes 267, and two steps down give 247.
    QCOMPARE(w.max_records, value + 10);
    w.btnDecRecords->click();
    w.btnDecRecords->click();
    QCOMPARE(w.max_records, value - 10);
    w.btnReset->click();
    QCOMPARE(w.max_records, 100);
    QCOMPARE(w.lblMaxRecords->text(), QStringLiteral("100"));
}

// A toggle works on the check state in the model. Checked becomes unchecked, and whatever is not
// fully checked becomes checked.
void FilterPanelTest::levelToggle() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    auto* model = w.cboLevels->model();
    const QModelIndex warning = model->index(2, 0);

    w._toggle_level_check(warning);
    QCOMPARE(p.level_state(2), Qt::Unchecked);
    QVERIFY(p.search_pending());
    QVERIFY(!p.charts_pending());
    QCOMPARE(w._get_enabled_levels(), all_levels() - QSet<QString>{"Warning"});
    w._toggle_level_check(warning);
    QCOMPARE(p.level_state(2), Qt::Checked);

    // No check state at all, or a partial one, becomes checked.
    model->setData(model->index(4, 0), QVariant(), Qt::CheckStateRole);
    // An item without a check state does not count as enabled, and neither does a partly checked
    // one below.
    QVERIFY(!w._get_enabled_levels().contains("Verbose"));
    w._toggle_level_check(model->index(4, 0));
    QCOMPARE(p.level_state(4), Qt::Checked);
    model->setData(model->index(0, 0), Qt::PartiallyChecked, Qt::CheckStateRole);
    QVERIFY(!w._get_enabled_levels().contains("Critical"));
    w._toggle_level_check(model->index(0, 0));
    QCOMPARE(p.level_state(0), Qt::Checked);
    QVERIFY(p.one_more_search());
    // Four toggles within the waiting time gave one search, and it carries the final state, with
    // all five levels on.
    QCOMPARE(p.source.requests().back().enabled_levels, all_levels());
}

// Goes through the real pop-up: the mark flips on the press, and the release closes the list and
// makes the row current.
void FilterPanelTest::levelPressInThePopup() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.cboLevels->showPopup();
    QAbstractItemView* view = w.cboLevels->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex warning = w.cboLevels->model()->index(2, 0);
    // visualRect is given in coordinates of the viewport, so the mouse events must go to the
    // viewport and not to the view.
    const QPoint at = view->visualRect(warning).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(p.level_state(2), Qt::Unchecked);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(w.cboLevels->currentText(), QStringLiteral("Warning"));
    QCOMPARE(p.level_state(2), Qt::Unchecked);  // the view did not flip it back
    QVERIFY(!p.charts_pending());
    QVERIFY(p.one_more_search());
    QCOMPARE(p.source.requests().back().enabled_levels, all_levels() - QSet<QString>{"Warning"});
}

// Only a mouse press flips a level. Keys move through the rows, with the pop-up closed or open,
// and start neither a search nor a chart update.
void FilterPanelTest::levelChosenByKeyboardStartsNothing() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.cboLevels->setFocus();
    QTest::keyClick(w.cboLevels, Qt::Key_Down);
    QCOMPARE(w.cboLevels->currentText(), QStringLiteral("Error"));

    // In the pop-up as well: moving and choosing with keys flips nothing.
    w.cboLevels->showPopup();
    QAbstractItemView* view = w.cboLevels->view();
    QTRY_VERIFY(view->isVisible());
    QTest::keyClick(view, Qt::Key_Down);
    // In a list with checkable items the space key would flip the mark; here it must change
    // nothing.
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(w.cboLevels->currentText(), QStringLiteral("Warning"));
    QCOMPARE(w._get_enabled_levels(), all_levels());
    QVERIFY(!p.search_pending());
    QVERIFY(!p.charts_pending());
}

// With no level checked, the request carries an empty set; the panel neither refuses the search
// nor puts the five levels back.
void FilterPanelTest::levelsAllUncheckedMeanNoFilter() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    for (int i = 0; i < 5; ++i) {
        w._toggle_level_check(w.cboLevels->model()->index(i, 0));
    }
    QVERIFY(w._get_enabled_levels().isEmpty());
    QVERIFY(p.one_more_search());
    QVERIFY(p.source.requests().back().enabled_levels.isEmpty());
}

void FilterPanelTest::resetRestoresDefaults() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    // Moves the controls away from their defaults: seven days, the System log, 50 records, Warning
    // off and the fourth level current. The edits fall within one waiting time and give one
    // search.
    w.cboRange->setCurrentIndex(2);
    w.cboChannel->setCurrentIndex(2);
    for (int i = 0; i < 5; ++i) {
        w._dec_max_records();
    }
    w._toggle_level_check(w.cboLevels->model()->index(2, 0));
    w.cboLevels->setCurrentIndex(3);
    w.txtEventId->setText(QStringLiteral("4625"));
    w.txtSearch->setText(QStringLiteral("abc"));
    QVERIFY(p.one_more_search());

    // Moves the clock so that the next lines show Reset reckoning the hour from now, not from the
    // start of the window.
    p.clock.set(kLater);
    QSignalSpy charts(w._debounce_charts, &Debouncer::trigger);
    w.btnReset->click();
    QCOMPARE(w.cboRange->currentIndex(), 0);
    QCOMPARE(w.dtFrom->dateTime(), kLater.addSecs(-3600));
    QCOMPARE(w.dtTo->dateTime(), kLater);
    QCOMPARE(w.cboChannel->currentText(), QStringLiteral("All"));
    QCOMPARE(w.max_records, 100);
    QCOMPARE(w.lblMaxRecords->text(), QStringLiteral("100"));
    QCOMPARE(w._get_enabled_levels(), all_levels());
    // Reset checks the levels again but leaves the current row of that list, and it also keeps the
    // Event ID and search texts below.
    QCOMPARE(w.cboLevels->currentText(), QStringLiteral("Information"));
    QCOMPARE(w.txtEventId->text(), QStringLiteral("4625"));
    QCOMPARE(w.txtSearch->text(), QStringLiteral("abc"));
    QVERIFY(p.search_pending());
    QVERIFY(p.charts_pending());

    QVERIFY(p.one_more_search());
    // Reset changes the range, the channel and the levels, yet the charts debouncer must fire only
    // once.
    QCOMPARE(charts.count(), 1);
    const SearchRequest request = p.source.requests().back();
    QCOMPARE(request.event_id.single(), std::optional<qint64>(4625));
    QCOMPARE(request.channel, std::optional<QString>(QStringLiteral("All")));
    QCOMPARE(request.max_rows, 100);
}

// Nothing in the two lists changes, so their handlers do not run. The search must therefore be
// started by Reset itself, not as a side effect of a list change.
void FilterPanelTest::resetAtDefaultsRunsNoListHandler() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    QSignalSpy range_changes(w.cboRange, &QComboBox::currentIndexChanged);
    QSignalSpy channel_changes(w.cboChannel, &QComboBox::currentIndexChanged);
    w.reset_view();
    QCOMPARE(range_changes.count(), 0);
    QCOMPARE(channel_changes.count(), 0);
    QVERIFY(p.search_pending());
    QVERIFY(p.one_more_search());
}

void FilterPanelTest::resetKeepsTheAdvancedEntry() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    const QString advanced = QStringLiteral("Advanced: Microsoft-Windows-Sysmon/Operational");
    {
        // Puts an advanced entry in place without the dialog. Signals are blocked so that this
        // preparation starts no search, and the braces end the block before Reset runs.
        const QSignalBlocker block(w.cboChannel);
        w.cboChannel->insertItem(1, advanced);
        w.cboChannel->setCurrentIndex(1);
    }
    w.reset_view();
    QCOMPARE(w.cboChannel->currentIndex(), 0);
    QCOMPARE(w.cboChannel->count(), 6);
    QCOMPARE(w.cboChannel->itemText(1), advanced);
    QVERIFY(p.one_more_search());
    QCOMPARE(p.source.requests().back().channel, std::optional<QString>(QStringLiteral("All")));
}

// Four key presses restart the same waiting time and end in one search. Digits typed here go into
// the query text and set no Event ID filter.
void FilterPanelTest::typingStartsOneSearch() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    QTest::keyClicks(w.txtSearch, QStringLiteral("4625"));
    QVERIFY(p.search_pending());
    QVERIFY(!p.charts_pending());
    QVERIFY(p.one_more_search());
    const SearchRequest request = p.source.requests().back();
    QCOMPARE(request.query, std::optional<QString>(QStringLiteral("4625")));
    QVERIFY(request.event_id.is_none());
}

// The button does not wait for the debouncer: the controls have already switched over when click()
// returns.
void FilterPanelTest::searchButtonStartsAtOnce() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    w.btnSearch->click();
    QVERIFY(!w.btnSearch->isEnabled());
    QVERIFY(w.btnCancel->isEnabled());
    // The window is never shown in this test, so isVisible would be false in any case; isHidden
    // tells whether the bar itself was hidden.
    QVERIFY(!w.status_prog->isHidden());
    QCOMPARE(w.status_label->text(), QStringLiteral("Refreshing…"));
    QVERIFY(!p.search_pending());
    QVERIFY(testing::settle(w, p.source, 3));
}

// The text is split at spaces, but not inside quotes. The second value keeps its space and loses
// its quotes, and the operator decides between Equals and Contains.
void FilterPanelTest::dataTermsTypedStartOneSearch() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    QTest::keyClicks(w.txtData, QStringLiteral("LogonType=3 CommandLine~\"shadowcopy delete\""));
    QVERIFY(p.search_pending());
    QVERIFY(!p.charts_pending());
    QVERIFY(p.one_more_search());
    const SearchRequest request = p.source.requests().back();
    using Kind = sources::DataTerm::Kind;
    QCOMPARE(request.data.terms(),
             (QList<sources::DataTerm>{{Kind::Equals, "LogonType", "3"},
                                       {Kind::Contains, "CommandLine", "shadowcopy delete"}}));
    QVERIFY(request.data_error.isEmpty());
}

// Reset empties the event data field but keeps the Event ID field, so the two must be tested side
// by side.
void FilterPanelTest::resetClearsTheDataTerms() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    w.txtData->setText(QStringLiteral("LogonType=3"));
    w.txtEventId->setText(QStringLiteral("4624,4625"));
    QVERIFY(p.one_more_search());
    QVERIFY(!p.source.requests().back().data.is_none());

    w.btnReset->click();
    QVERIFY(w.txtData->text().isEmpty());
    QCOMPARE(w.txtEventId->text(), QStringLiteral("4624,4625"));
    QVERIFY(p.one_more_search());
    QVERIFY(p.source.requests().back().data.is_none());
}

// The status line names the term; the sources are not asked and the table is emptied, as for
// an invalid range; the buttons come back.
void FilterPanelTest::unreadableDataTermRunsNothing_data() {
    // Each message quotes the term at fault as it was typed and then says what is wrong with it.
    // In the first row the readable term before it is not mentioned.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");
    QTest::newRow("no name") << "LogonType=3 =x"
                             << "Event data term '=x': no name before '='";
    QTest::newRow("no value") << "TargetUserName="
                              << "Event data term 'TargetUserName=': no value (write \"\" for "
                                 "an empty one)";
    QTest::newRow("unclosed quote") << "CommandLine~\"vss"
                                    << "Event data term 'CommandLine~\"vss': the quote is not "
                                       "closed";
    QTest::newRow("doubled operator") << "Name==x"
                                      << "Event data term 'Name==x': '==' is no operator (quote a "
                                         "value that begins with '=')";
    QTest::newRow("empty word") << "\"\""
                                << "Event data term '\"\"': an empty word, which every event "
                                   "holds";
}

// A term that cannot be read stops the search before the source is asked. The old result must go
// as well, so that it is not taken for the answer to the new text.
void FilterPanelTest::unreadableDataTermRunsNothing() {
    QFETCH(QString, text);
    QFETCH(QString, status);
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    const EventRows shown{testing::make_row(kStart, 1, QStringLiteral("System"))};
    // Fills the table and charts directly, giving the later checks for emptiness something that
    // has to disappear. One System row makes the bars 0, 1, 0.
    w._display_events(shown);
    w._plot_graphs(shown);
    QCOMPARE(w.table->rowCount(), 1);
    QCOMPARE(testing::read_chart(*w.fig1).values, QList<double>({0, 1, 0}));
    const int calls = p.source.calls();
    w.txtData->setText(text);
    QVERIFY(p.search_pending());
    // The message comes only after the debouncer has fired, hence the wait; the controls return to
    // their idle state after it.
    QTRY_COMPARE(w.status_label->text(), status);
    QTRY_VERIFY(w.btnSearch->isEnabled());
    QTRY_VERIFY(w.status_prog->isHidden());
    QVERIFY(!w.btnCancel->isEnabled());
    QCOMPARE(w.table->rowCount(), 0);
    QCOMPARE(p.source.calls(), calls);
    // The charts no longer show the totals of the search before.
    QCOMPARE(testing::read_chart(*w.fig1).values, QList<double>({0, 0, 0}));
    QCOMPARE(testing::read_chart(*w.fig2).values, QList<double>({0, 0, 0, 0, 0}));
}

// Single numbers become spans with equal ends, ranges keep theirs, and a part that begins with "-"
// goes to the second list, the exclusions. The space after the first comma is ignored.
void FilterPanelTest::eventIdListGoesToTheRequest() {
    Panel p;
    QVERIFY(p.settled);
    EventLogViewer& w = *p.window;
    QTest::keyClicks(w.txtEventId, QStringLiteral("4624, 4670-4680,-4675"));
    QVERIFY(p.one_more_search());
    const SearchRequest request = p.source.requests().back();
    QCOMPARE(request.event_id,
             sources::EventIdFilter::from_spans({{4624, 4624}, {4670, 4680}}, {{4675, 4675}}));
}

// No Event ID is negative: a lone "-N" leaves N out, as the list "-N," does.
void FilterPanelTest::eventIdExclusionsGoToTheRequest_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<sources::EventIdSpan>>("excluded");
    QTest::newRow("lone exclusion") << "-4634" << QList<sources::EventIdSpan>{{4634, 4634}};
    QTest::newRow("one exclusion as a list")
        << "-4634," << QList<sources::EventIdSpan>{{4634, 4634}};
    // The first dash marks the exclusion and the second one the range, so this is 4670 to 4680
    // left out.
    QTest::newRow("lone excluded range")
        << "-4670-4680" << QList<sources::EventIdSpan>{{4670, 4680}};
    // The spans stay in the order typed: 4634 comes before 4624.
    QTest::newRow("exclusions alone")
        << "-4634, -4624" << QList<sources::EventIdSpan>{{4634, 4634}, {4624, 4624}};
}

void FilterPanelTest::eventIdExclusionsGoToTheRequest() {
    QFETCH(QString, typed);
    QFETCH(QList<sources::EventIdSpan>, excluded);
    Panel p;
    QVERIFY(p.settled);
    QTest::keyClicks(p.window->txtEventId, typed);
    QVERIFY(p.one_more_search());
    const SearchRequest request = p.source.requests().back();
    // The first list is empty: with exclusions alone, nothing is named as wanted.
    QCOMPARE(request.event_id, sources::EventIdFilter::from_spans({}, excluded));
}

// The tests use real widgets, focus and mouse events, so they need a QApplication.
QTEST_MAIN(FilterPanelTest)
#include "test_filter_panel.moc"
