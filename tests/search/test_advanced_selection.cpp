// The main window's reaction to the channel list, with the advanced channel dialog answered from
// inside its modal loop. Searches go to a scripted source, which counts them; the catalogue
// comes from a scripted machine's channel enumeration.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"
#include "search/advanced_provider_dialog.h"
#include "support/advanced_dialog_driver.h"
#include "support/chart_reading.h"
#include "support/fake_platform.h"
#include "support/window_fixture.h"

using namespace ravelstone;
using testing::AdvancedDialogDriver;
using testing::ScriptedSource;

// Lets a ChartReading travel inside a QVariant, which addColumn and QFETCH in
// severalOrEveryChannel need. The macro must stand at global scope, outside the ravelstone
// namespace, and before the first such use.
Q_DECLARE_METATYPE(ravelstone::testing::ChartReading)

namespace {

// Two of the default rows of Window belong to this channel, so its bar shows 2 in the chart tests.
// kPowerShell and kTasks have no rows there and show 0.
const QString kSysmon = QStringLiteral("Microsoft-Windows-Sysmon/Operational");
const QString kPowerShell = QStringLiteral("Microsoft-Windows-PowerShell/Operational");
const QString kTasks = QStringLiteral("Microsoft-Windows-TaskScheduler/Operational");
// The text of the list entry after a single pick. It is built from kSysmon when the program loads,
// so it must stay below that constant: globals of one source file are initialised from top to
// bottom.
const QString kAdvancedSysmon = QStringLiteral("Advanced: ") + kSysmon;
const QString kAdvancedPowerShell = QStringLiteral("Advanced: ") + kPowerShell;

// A fixed base time keeps the rows the same on every run. The default rows go back from it one
// second at a time, newest first.
const QDateTime kTime(QDate(2024, 3, 5), QTime(14, 7, 9));

// A window whose start-up searches have run, over a machine with a few channels; every search
// returns the same rows unless a test scripts others.
struct Window {
    // Members are destroyed in reverse order, so the window goes first, while the source, machine
    // and dialog driver it worked with still exist. Keep the window declared below them.
    ScriptedSource source;
    testing::WindowFactory factory;
    std::shared_ptr<test_support::FakePlatform> machine =
        std::make_shared<test_support::FakePlatform>();
    AdvancedDialogDriver dialogs;
    std::unique_ptr<EventLogViewer> window;
    bool settled = false;

    // Scripts the machine and the source first and builds the window last, so that the start-up
    // searches already meet the scripted rows. The outcome goes into a flag because a QVERIFY here
    // would only leave the constructor; the test itself has to stop, which is why tests begin with
    // QVERIFY(t.settled).
    Window() {
        machine->set_channel_paths({kTasks.toStdString(), "System", kSysmon.toStdString()});
        // By channel this is one Application, one System and two Sysmon rows, with no Security
        // row. By level it is one Error, one Warning and two rows of the default level, which the
        // level chart counts as Information. The chart expectations below rest on these numbers.
        source.set_default_rows({testing::make_row(kTime, 1, "Application"),
                                 testing::make_row(kTime.addSecs(-1), 2, "System", "Error"),
                                 testing::make_row(kTime.addSecs(-2), 3, kSysmon, "Warning"),
                                 testing::make_row(kTime.addSecs(-3), 4, kSysmon)});
        factory.source = source.function();
        window = factory.make(machine);
        // Start-up makes two searches, so later counts start from 2 and the first search a test
        // causes is the third.
        settled = testing::settle(*window, source, 2);
    }

    EventLogViewer& w() { return *window; }
    QStringList channels() const {
        QStringList texts;
        for (int i = 0; i < window->cboChannel->count(); ++i) {
            texts << window->cboChannel->itemText(i);
        }
        return texts;
    }
    // findText gives -1 for a text that is not in the list, and choose would then leave the list
    // with no current entry. Choose only texts the list holds.
    int index_of(const QString& text) const { return window->cboChannel->findText(text); }
    // Chooses an entry as the operator does; returns once any dialog it opened has closed.
    void choose(const QString& text) { window->cboChannel->setCurrentIndex(index_of(text)); }
    // Blocks until the dialog has closed, so the answer must be handed to the driver beforehand.
    // Without one the driver cancels the dialog, which the catalogue tests use.
    void choose_advanced() { choose(EventLogViewer::ADV_ITEM); }
    bool search_pending() const { return testing::is_pending(window->_debounce_search); }

    // Waits for the one search that the pending debouncer starts, and for quiet after it.
    bool one_more_search() {
        // The target is taken from the present count, so call this while the debouncer is still
        // pending. Had the search already begun, the target would be one too high and the wait
        // would fail.
        const int expected = source.calls() + 1;
        if (!testing::settle(*window, source, expected)) {
            return false;
        }
        // settle is content once the expected count is reached. The further wait gives a surplus
        // search time to start: with 2 calls before, 3 afterwards passes and 4 fails.
        QTest::qWait(300);
        return source.calls() == expected;
    }
    // Waits longer than the search debouncer; true when no search began meanwhile.
    bool no_search() {
        const int before = source.calls();
        QTest::qWait(300);
        // The pending check also catches a debouncer that was started late in the wait and has not
        // fired yet.
        return source.calls() == before && !search_pending();
    }
    // Needs at least one recorded request, since back() on an empty list is undefined; a settled
    // window has two. A request without a channel reads as an empty string.
    QString last_channel() const { return source.requests().back().channel.value_or(QString()); }
};

// The list with an advanced entry: it stands at index 1, right after "All", and pushes the classic
// logs down by one, so "Advanced…" moves from index 4 to 5.
QStringList with_advanced(const QString& entry) {
    return {"All", entry, "Application", "System", "Security", "Advanced…"};
}

const QStringList kInitialChannels{"All", "Application", "System", "Security", "Advanced…"};

}  // namespace

// Slots ending in _data supply the rows for the slot named without that ending, which then runs
// once per row. The test slots each build their own Window, so no list entry, call count or
// scripted answer passes from one to the next.
class AdvancedSelectionTest final : public QObject {
    Q_OBJECT
private slots:
    void firstPick_data();
    void firstPick();
    void secondPickReplacesTheEntry();
    void noPick_data();
    void noPick();
    void existingEntryAgainNeedsNoDialog();
    void classicChannelWhileAdvancedIsCurrent_data();
    void classicChannelWhileAdvancedIsCurrent();
    void resetWithAdvancedCurrent();
    void catalogueFromTheMachine_data();
    void catalogueFromTheMachine();
    void catalogueBuiltAnewAtEachOpening();
    void chartsInAdvancedMode();
    void severalOrEveryChannel_data();
    void severalOrEveryChannel();
    void keepCopiesHoldsForEverySearch();
};

// The number is an index into the answers array of firstPick, so the rows and that array must keep
// the same order.
void AdvancedSelectionTest::firstPick_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Select") << 0;
    QTest::newRow("Select after filtering") << 1;
    QTest::newRow("double-click") << 2;
    QTest::newRow("current item hidden by the filter") << 3;
}

// Four ways of picking the same channel must end alike: one new entry, a status message, and one
// search that only the debouncer starts.
void AdvancedSelectionTest::firstPick() {
    QFETCH(int, how);
    Window t;
    QVERIFY(t.settled);
    // The second answer types the filter in capitals, so filtering must ignore case for the
    // channel to stay pickable. The fourth hides the chosen item behind a filter that does not
    // match it, and the choice must still count.
    const AdvancedDialogDriver::Answer answers[] = {
        AdvancedDialogDriver::pick(kSysmon),
        AdvancedDialogDriver::pick(kSysmon, QStringLiteral("SYSMON")),
        AdvancedDialogDriver::double_click(kSysmon),
        AdvancedDialogDriver::pick_then_hide(kSysmon, QStringLiteral("power")),
    };
    // Handed over before the entry is chosen, because choose_advanced returns only after the
    // dialog has been answered and closed.
    t.dialogs.answer(answers[how]);

    t.choose_advanced();
    QCOMPARE(t.dialogs.openings().size(), 1);
    const AdvancedDialogDriver::Opening& opening = t.dialogs.openings().first();
    QVERIFY(opening.modal);
    QCOMPARE(opening.parent, static_cast<QWidget*>(t.window.get()));

    // The entry is inserted and made current in one go. Its text has the "Advanced: " prefix,
    // while the status message below names the bare channel.
    QCOMPARE(t.channels(), with_advanced(kAdvancedSysmon));
    QCOMPARE(t.w().cboChannel->currentIndex(), 1);
    QCOMPARE(t.w().status_label->text(),
             QStringLiteral("Advanced provider selected: Microsoft-Windows-Sysmon/Operational "
                            "(using modern API)."));
    QVERIFY(t.search_pending());
    QCOMPARE(t.source.calls(), 2);  // not yet: the debouncer starts it

    // The third call overall. The request names the list text with its prefix, not the bare
    // channel path.
    QVERIFY(t.one_more_search());
    QCOMPARE(t.last_channel(), kAdvancedSysmon);
    QVERIFY(t.source.requests().back().channels.isEmpty());  // one channel: the text says it
    QVERIFY(t.w().cboChannel->toolTip().isEmpty());
    QCOMPARE(t.dialogs.openings().size(), 1);  // the new entry's own change opens no dialog
    QCOMPARE(t.channels(), with_advanced(kAdvancedSysmon));
}

// The list holds at most one advanced entry: a later pick takes the place of the earlier one,
// whichever entry is current at the time.
void AdvancedSelectionTest::secondPickReplacesTheEntry() {
    Window t;
    QVERIFY(t.settled);
    t.dialogs.answer(AdvancedDialogDriver::pick(kSysmon));
    t.choose_advanced();
    QVERIFY(t.one_more_search());
    t.choose(QStringLiteral("Security"));  // the earlier entry need not be current
    QVERIFY(t.one_more_search());

    t.dialogs.answer(AdvancedDialogDriver::pick(kPowerShell));
    t.choose_advanced();
    // Still six entries, with PowerShell where Sysmon was. A second entry, or an old one left
    // behind, would make the lists differ.
    QCOMPARE(t.channels(), with_advanced(kAdvancedPowerShell));
    QCOMPARE(t.w().cboChannel->currentIndex(), 1);
    QCOMPARE(t.w().status_label->text(),
             QStringLiteral("Advanced provider selected: %1 (using modern API).").arg(kPowerShell));
    QVERIFY(t.one_more_search());
    QCOMPARE(t.last_channel(), kAdvancedPowerShell);

    // The same channel picked again still leaves one entry, and searches it once more.
    t.dialogs.answer(AdvancedDialogDriver::pick(kPowerShell));
    // The current index goes from 1 to "Advanced…" and back to 1 with the same text. The pick must
    // start a search although the list ends up looking as it did before.
    t.choose_advanced();
    QCOMPARE(t.channels(), with_advanced(kAdvancedPowerShell));
    QCOMPARE(t.w().cboChannel->currentIndex(), 1);
    QVERIFY(t.one_more_search());
    QCOMPARE(t.dialogs.openings().size(), 3);
}

// Five ways of leaving without a pick, from three starting points, plus one row that starts on the
// advanced entry itself: 16 rows. The number is an index into the answers array of noPick, and the
// names in ways follow the same order.
void AdvancedSelectionTest::noPick_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("before");  // current entry before "Advanced…" is chosen
    QTest::addColumn<bool>("existing");   // an advanced entry was picked earlier
    const char* ways[] = {"Cancel", "close", "Escape", "Select with no current item",
                          "Select after filtering, no current item"};
    for (int how = 0; how < 5; ++how) {
        QTest::addRow("%s from All", ways[how]) << how << QStringLiteral("All") << false;
        QTest::addRow("%s from System", ways[how]) << how << QStringLiteral("System") << false;
        QTest::addRow("%s from System, entry kept", ways[how])
            << how << QStringLiteral("System") << true;
    }
    // This start needs an earlier pick, hence true in the last column; otherwise the entry would
    // not be in the list to begin from.
    QTest::newRow("Cancel from the advanced entry") << 0 << kAdvancedSysmon << true;
}

// Leaving the dialog without a pick puts the list on "All", wherever it stood before, but starts
// no search. Table, charts and status line therefore go on showing the result of the previous
// search.
void AdvancedSelectionTest::noPick() {
    QFETCH(int, how);
    QFETCH(QString, before);
    QFETCH(bool, existing);
    Window t;
    QVERIFY(t.settled);
    if (existing) {
        t.dialogs.answer(AdvancedDialogDriver::pick(kSysmon));
        t.choose_advanced();
        QVERIFY(t.one_more_search());
    }
    // Choosing the entry that is already current changes no index and emits no signal, so
    // one_more_search would wait for a search that never comes.
    if (t.w().cboChannel->currentText() != before) {
        t.choose(before);
        QVERIFY(t.one_more_search());
    }
    // The last search's rows differ from what another search would bring, so that a stray
    // search or redraw shows.
    t.source.set_default_rows({testing::make_row(kTime.addDays(-1), 99, "Security", "Verbose")});
    // Snapshots of what the window shows. They are taken after the last search has settled and
    // before the dialog opens, so a difference later can only come from the dialog's handling.
    const QStringList channels = t.channels();
    const EventRows shown = t.w().events;
    const int table_rows = t.w().table->rowCount();
    const QString first_time = t.w().table->item(0, 0)->text();
    const testing::ChartReading by_channel = testing::read_chart(*t.w().fig1);
    const testing::ChartReading by_level = testing::read_chart(*t.w().fig2);
    // Guards the later comparison: two empty charts would be equal and prove nothing.
    QVERIFY(!by_channel.values.isEmpty());
    const QString status = t.w().status_label->text();

    const AdvancedDialogDriver::Answer answers[] = {
        AdvancedDialogDriver::press_cancel(),
        AdvancedDialogDriver::close_window(),
        AdvancedDialogDriver::press_escape(),
        AdvancedDialogDriver::press_select(),
        [](AdvancedProviderDialog& dialog) {
            // Filtering alone makes no item current, so the click on Select that follows has
            // nothing to hand over and must count as no pick.
            QTest::keyClicks(dialog.txtFilter, QStringLiteral("power"));
            dialog.btnOk->click();
        },
    };
    t.dialogs.answer(answers[how]);
    // Created after the preparing choices, so that it counts only what the dialog round causes.
    // The return to "All" must not be notified, since such a change would start a search: the
    // count is 1, not 2.
    QSignalSpy changes(t.w().cboChannel, &QComboBox::currentIndexChanged);
    t.choose_advanced();
    QCOMPARE(t.dialogs.openings().size(), existing ? 2 : 1);
    // The dialog opens with nothing preselected, also when an advanced entry exists from before.
    // Without this, the rows that press Select at once would pick a channel.
    QVERIFY(!t.dialogs.openings().last().had_current);

    QCOMPARE(t.w().cboChannel->currentIndex(), 0);
    QCOMPARE(t.w().cboChannel->currentText(), QStringLiteral("All"));
    QCOMPARE(t.channels(), channels);  // an earlier advanced entry stays
    QCOMPARE(changes.count(), 1);      // only "Advanced…" itself was notified
    // Waits past the debouncer. Only after this do the comparisons below mean anything, because a
    // stray search would by then have brought the single row dated a day earlier.
    QVERIFY(t.no_search());
    QCOMPARE(t.w().status_label->text(), status);
    QCOMPARE(t.w().events.size(), shown.size());
    QCOMPARE(t.w().table->rowCount(), table_rows);
    QCOMPARE(t.w().table->item(0, 0)->text(), first_time);
    QCOMPARE(testing::read_chart(*t.w().fig1), by_channel);
    QCOMPARE(testing::read_chart(*t.w().fig2), by_level);
}

// Choosing the advanced entry itself is an ordinary change of the list: it searches the channel
// picked before. Only "Advanced…" opens the dialog, so the number of openings stays at 1.
void AdvancedSelectionTest::existingEntryAgainNeedsNoDialog() {
    Window t;
    QVERIFY(t.settled);
    t.dialogs.answer(AdvancedDialogDriver::pick(kSysmon));
    t.choose_advanced();
    QVERIFY(t.one_more_search());
    t.choose(QStringLiteral("System"));
    QVERIFY(t.one_more_search());

    t.choose(kAdvancedSysmon);
    QCOMPARE(t.w().cboChannel->currentIndex(), 1);
    QVERIFY(t.search_pending());
    QVERIFY(t.one_more_search());
    QCOMPARE(t.last_channel(), kAdvancedSysmon);
    QCOMPARE(t.dialogs.openings().size(), 1);
    QCOMPARE(t.channels(), with_advanced(kAdvancedSysmon));
}

void AdvancedSelectionTest::classicChannelWhileAdvancedIsCurrent_data() {
    QTest::addColumn<QString>("channel");
    for (const char* name : {"All", "Application", "System", "Security"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

// Moving to a classic log keeps the advanced entry at index 1, and the request carries the classic
// name as the list shows it.
void AdvancedSelectionTest::classicChannelWhileAdvancedIsCurrent() {
    QFETCH(QString, channel);
    Window t;
    QVERIFY(t.settled);
    t.dialogs.answer(AdvancedDialogDriver::pick(kSysmon));
    t.choose_advanced();
    QVERIFY(t.one_more_search());

    t.choose(channel);
    QCOMPARE(t.w().cboChannel->currentText(), channel);
    QVERIFY(t.one_more_search());
    QCOMPARE(t.last_channel(), channel);
    QCOMPARE(t.channels(), with_advanced(kAdvancedSysmon));
    QCOMPARE(t.dialogs.openings().size(), 1);

    // The entry can be chosen again without the dialog.
    t.choose(kAdvancedSysmon);
    QVERIFY(t.one_more_search());
    QCOMPARE(t.last_channel(), kAdvancedSysmon);
    QCOMPARE(t.dialogs.openings().size(), 1);
}

// Reset moves the list to "All" but leaves the advanced entry in it, and the changes it makes lead
// to a single search.
void AdvancedSelectionTest::resetWithAdvancedCurrent() {
    Window t;
    QVERIFY(t.settled);
    t.dialogs.answer(AdvancedDialogDriver::pick(kSysmon));
    t.choose_advanced();
    QVERIFY(t.one_more_search());

    t.w().btnReset->click();
    QCOMPARE(t.w().cboChannel->currentIndex(), 0);
    QCOMPARE(t.channels(), with_advanced(kAdvancedSysmon));
    QVERIFY(t.one_more_search());
    QCOMPARE(t.last_channel(), QStringLiteral("All"));
    QCOMPARE(t.dialogs.openings().size(), 1);
}

// The long row shows the rules together. The task scheduler channel is listed twice and offered
// once. "Kernel-PnP" comes before "Kernel/" because "-" sorts before "/". "Application" and
// "System" are dropped, but "security" stays, since the classic names are matched with their exact
// case.
void AdvancedSelectionTest::catalogueFromTheMachine_data() {
    QTest::addColumn<QStringList>("machine");
    QTest::addColumn<bool>("enumeration_fails");
    QTest::addColumn<QStringList>("offered");
    // These two are offered whatever the machine lists, even when it has nothing but classic logs.
    // They are written here in sorted order, as the dialog gives them.
    const QStringList always{kPowerShell, kSysmon};
    QTest::newRow("nothing but classic logs")
        << QStringList{"Application", "System", "Security"} << false << always;
    // Code-point order: upper case before lower case, "/" before letters, duplicates merged.
    QTest::newRow("sorted, merged, classic names dropped")
        << QStringList{"setup",       kTasks,
                       "Application", "Windows PowerShell",
                       kSysmon,       "HardwareEvents",
                       kTasks,        "Microsoft-Windows-Kernel-PnP/Configuration",
                       "System",      "Microsoft-Windows-Kernel/Operational",
                       "security"}
        << false
        << QStringList{"HardwareEvents",
                       "Microsoft-Windows-Kernel-PnP/Configuration",
                       "Microsoft-Windows-Kernel/Operational",
                       kPowerShell,
                       kSysmon,
                       kTasks,
                       "Windows PowerShell",
                       "security",
                       "setup"};
    // When the enumeration cannot be opened, neither listed channel is offered; the dialog still
    // opens with the two fixed ones.
    QTest::newRow("enumeration fails") << QStringList{kTasks, "Setup"} << true << always;
}

void AdvancedSelectionTest::catalogueFromTheMachine() {
    QFETCH(QStringList, machine);
    QFETCH(bool, enumeration_fails);
    QFETCH(QStringList, offered);
    Window t;
    QVERIFY(t.settled);
    std::vector<std::string> paths;
    for (const QString& path : machine) {
        paths.push_back(path.toStdString());
    }
    // Set after the window was built. That works because the dialog reads the machine's channels
    // when it opens, not when the window starts.
    t.machine->set_channel_paths(paths);
    if (enumeration_fails) {
        t.machine->fail_channel_enum_open("Access is denied.");
    }
    t.choose_advanced();  // answered by Cancel
    QCOMPARE(t.dialogs.openings().size(), 1);
    QCOMPARE(t.dialogs.openings().first().offered, offered);
    QCOMPARE(t.w().cboChannel->currentIndex(), 0);

    // What the failing machine still offers can be picked and searched.
    t.dialogs.answer(AdvancedDialogDriver::pick(kPowerShell));
    // PowerShell is offered in all three data rows, so this second round is valid for each of
    // them.
    t.choose_advanced();
    QCOMPARE(t.channels(), with_advanced(kAdvancedPowerShell));
    QVERIFY(t.one_more_search());
    QCOMPARE(t.last_channel(), kAdvancedPowerShell);
}

// The list of channels is read again at each opening. After the first cancel the list is back on
// "All", which makes choosing "Advanced…" a change again and opens the second dialog.
void AdvancedSelectionTest::catalogueBuiltAnewAtEachOpening() {
    Window t;
    QVERIFY(t.settled);
    t.choose_advanced();
    t.machine->set_channel_paths({"Microsoft-Windows-New/Admin"});
    t.choose_advanced();
    QCOMPARE(t.dialogs.openings().size(), 2);
    // The machine's "System" is missing because classic names are dropped, and PowerShell is
    // present although this machine does not list it. In the second opening the task scheduler
    // channel has gone with the old list, and "New" sorts before "PowerShell".
    QCOMPARE(t.dialogs.openings()[0].offered, QStringList({kPowerShell, kSysmon, kTasks}));
    QCOMPARE(t.dialogs.openings()[1].offered,
             QStringList({"Microsoft-Windows-New/Admin", kPowerShell, kSysmon}));
    QCOMPARE(t.channels(), kInitialChannels);
    QVERIFY(t.no_search());
}

// The channel chart has three fixed bars for the classic logs and a bar of its own for an advanced
// channel. In the first form the two Sysmon rows are not counted, hence 1, 1, 0.
void AdvancedSelectionTest::chartsInAdvancedMode() {
    Window t;
    QVERIFY(t.settled);
    // Start-up drew the three classic bars from the default rows.
    QCOMPARE(testing::read_chart(*t.w().fig1),
             (testing::ChartReading{{"Application", "System", "Security"}, {1, 1, 0}}));

    t.dialogs.answer(AdvancedDialogDriver::pick(kSysmon));
    t.choose_advanced();
    QVERIFY(t.one_more_search());
    // The scripted source ignores the channel asked for and returns its four rows, and the table
    // shows them without filtering. That is what makes the count of 2 in the channel chart
    // meaningful.
    QCOMPARE(t.w().table->rowCount(), 4);
    // One bar, labelled with the whole list text, counting only the rows of that channel.
    QCOMPARE(testing::read_chart(*t.w().fig1), (testing::ChartReading{{kAdvancedSysmon}, {2}}));
    // The level chart counts all four rows whatever their channel: 0 + 1 + 1 + 2 + 0 = 4.
    QCOMPARE(testing::read_chart(*t.w().fig2),
             (testing::ChartReading{{"Critical", "Error", "Warning", "Information", "Verbose"},
                                    {0, 1, 1, 2, 0}}));
}

// Creates a QApplication, which the real widgets of these tests need. The moc output is included
// below because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(AdvancedSelectionTest)
#include "test_advanced_selection.moc"

// The dialog's check box keeps copies for every search after it, classic ones too, and opens
// as it was left; a cancelled dialog changes nothing.
void AdvancedSelectionTest::keepCopiesHoldsForEverySearch() {
    Window t;
    QVERIFY(t.settled);
    QVERIFY(!t.source.requests().back().keep_copies);
    // Starts as true so that the later check for false fails if the answer never ran.
    bool opened_checked = true;
    // Reads the box before clicking it, and picks last because the pick closes the dialog. The
    // flag is captured by reference; that holds because the answer runs inside choose_advanced,
    // while the flag is in scope.
    t.dialogs.answer([&opened_checked](AdvancedProviderDialog& dialog) {
        opened_checked = dialog.chkKeepCopies->isChecked();
        dialog.chkKeepCopies->click();
        AdvancedDialogDriver::pick(kSysmon)(dialog);
    });
    t.choose_advanced();
    QVERIFY(t.one_more_search());
    QVERIFY(!opened_checked);
    QCOMPARE(t.last_channel(), kAdvancedSysmon);
    QVERIFY(t.source.requests().back().keep_copies);
    t.choose(QStringLiteral("Security"));
    QVERIFY(t.one_more_search());
    QVERIFY(t.source.requests().back().keep_copies);

    // Unchecked in a dialog then cancelled: still kept.
    t.dialogs.answer([&opened_checked](AdvancedProviderDialog& dialog) {
        opened_checked = dialog.chkKeepCopies->isChecked();
        dialog.chkKeepCopies->click();
        AdvancedDialogDriver::press_cancel()(dialog);
    });
    t.choose_advanced();
    // The flag was false after the first dialog, so true here shows both that this answer ran and
    // that the box opened as the accepted dialog had left it.
    QVERIFY(opened_checked);
    t.choose(QStringLiteral("System"));  // the cancelled dialog went back to "All"
    QVERIFY(t.one_more_search());
    QVERIFY(t.source.requests().back().keep_copies);
}

// Each row gives the way of answering and then what must follow: the entry text, its tooltip, the
// channels sent, the status line and the bars of the channel chart.
void AdvancedSelectionTest::severalOrEveryChannel_data() {
    QTest::addColumn<int>("how");  // 0: two picked, 1: three picked across a filter, 2: every
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QString>("status");
    QTest::addColumn<testing::ChartReading>("by_channel");

    // The entry names the first channel and counts the others, so two picks give "+ 1 more". The
    // chart has a bar for each picked channel, also for one without rows: Sysmon 2, task scheduler
    // 0.
    QTest::newRow("two channels") << 0 << kAdvancedSysmon + " + 1 more" << kSysmon + "\n" + kTasks
                                  << QStringList{kSysmon, kTasks}
                                  << "Advanced providers selected: " + kSysmon + ", " + kTasks +
                                         " (using modern API)."
                                  << testing::ChartReading{{kSysmon, kTasks}, {2, 0}};
    // The filter word leaves only the task scheduler channel in view, yet the two hidden picks
    // must be part of the choice. Sorted by name, PowerShell comes first and so names the entry.
    QTest::newRow("three channels, some hidden by the filter")
        << 1 << kAdvancedPowerShell + " + 2 more" << kPowerShell + "\n" + kSysmon + "\n" + kTasks
        << QStringList{kPowerShell, kSysmon, kTasks}
        << "Advanced providers selected: " + kPowerShell + ", " + kSysmon + ", " + kTasks +
               " (using modern API)."
        << testing::ChartReading{{kPowerShell, kSysmon, kTasks}, {0, 2, 0}};
    // Every channel among the rows gets a bar, in name order.
    QTest::newRow("every channel")
        << 2 << QStringLiteral("Advanced: every channel")
        << QStringLiteral("Every channel of these logs, as one timeline") << QStringList{"*"}
        << QStringLiteral(
               "Advanced providers selected: every channel of these logs (using modern API).")
        << testing::ChartReading{{"Application", kSysmon, "System"}, {1, 2, 1}};
}

// With several channels or all of them, the list text can no longer tell the search what to read.
// The request then also carries a list of channels, which stays empty for a single channel.
void AdvancedSelectionTest::severalOrEveryChannel() {
    QFETCH(int, how);
    QFETCH(QString, entry);
    QFETCH(QString, tooltip);
    QFETCH(QStringList, channels);
    QFETCH(QString, status);
    QFETCH(testing::ChartReading, by_channel);
    Window t;
    QVERIFY(t.settled);
    const AdvancedDialogDriver::Answer answers[] = {
        AdvancedDialogDriver::pick_several({kSysmon, kTasks}),
        AdvancedDialogDriver::pick_several({kPowerShell, kSysmon, kTasks}, QStringLiteral("task")),
        AdvancedDialogDriver::press_every(),
    };
    t.dialogs.answer(answers[how]);

    t.choose_advanced();
    QCOMPARE(t.channels(), with_advanced(entry));
    QCOMPARE(t.w().cboChannel->currentIndex(), 1);
    // The tooltip is stored with the entry and also shown by the closed list, which must follow
    // whatever entry is current.
    QCOMPARE(t.w().cboChannel->itemData(1, Qt::ToolTipRole).toString(), tooltip);
    QCOMPARE(t.w().cboChannel->toolTip(), tooltip);
    QCOMPARE(t.w().status_label->text(), status);
    QVERIFY(t.one_more_search());
    QCOMPARE(t.last_channel(), entry);
    QCOMPARE(t.source.requests().back().channels, channels);
    QCOMPARE(testing::read_chart(*t.w().fig1), by_channel);

    // A classic log searches alone and drops the tooltip; the entry chosen again needs no
    // dialog and asks for the same channels.
    t.choose(QStringLiteral("System"));
    QVERIFY(t.one_more_search());
    QVERIFY(t.source.requests().back().channels.isEmpty());
    QVERIFY(t.w().cboChannel->toolTip().isEmpty());
    // The choice is kept along with the entry: going back to it asks for the same channels and
    // shows the same tooltip, with no second dialog.
    t.choose(entry);
    QVERIFY(t.one_more_search());
    QCOMPARE(t.source.requests().back().channels, channels);
    QCOMPARE(t.w().cboChannel->toolTip(), tooltip);
    QCOMPARE(t.dialogs.openings().size(), 1);

    // One channel picked later replaces the entry, and the request is a plain one again.
    t.dialogs.answer(AdvancedDialogDriver::pick(kSysmon));
    t.choose_advanced();
    QCOMPARE(t.channels(), with_advanced(kAdvancedSysmon));
    // The replaced entry must lose the tooltip of the choice before it; otherwise a single channel
    // would be described as several.
    QVERIFY(t.w().cboChannel->itemData(1, Qt::ToolTipRole).toString().isEmpty());
    QVERIFY(t.one_more_search());
    QCOMPARE(t.last_channel(), kAdvancedSysmon);
    QVERIFY(t.source.requests().back().channels.isEmpty());
    QCOMPARE(testing::read_chart(*t.w().fig1), (testing::ChartReading{{kAdvancedSysmon}, {2}}));
}
