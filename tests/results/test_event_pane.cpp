// The event pane beside the results table, the details' event views, the optional columns and
// their persistence, on a window whose searches return generated events.

#include <QtTest>

#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>

#include <map>

#include "app/event_log_viewer.h"
#include "results/event_details_dialog.h"
#include "results/event_field_list.h"
#include "results/event_view.h"
#include "sources/event_content_xml.h"
#include "sources/event_fields.h"
#include "support/event_xml.h"
#include "support/results_fixtures.h"
#include "support/window_fixture.h"

using namespace ravelstone;
using sources::EventField;
using testing::ScriptedSource;
using testing::WindowFactory;

namespace {

// Event IDs name the rows: 1..4 carry XML with these record IDs (numbers whose texts sort in
// another order), 5 is a classic record (content, no XML), 6 has no content at all.
const std::map<qint64, quint64> kRecordIds{{1, 9}, {2, 100}, {3, 1000}, {4, 10}};

// The seconds rise with the ID while the provider number falls (7 - id), so newest first gives 6
// to 1 and Provider ascending gives 6 to 1 as well. The time pattern has room for one digit only,
// so IDs must stay within 0 to 9. The comma in the message makes the CSV export quote it.
EventRow event_row(qint64 id) {
    EventRow row =
        test::make_row(QStringLiteral("2024-03-05 13:07:0%1").arg(id), QStringLiteral("Security"),
                       QStringLiteral("Information"), id, QStringLiteral("Provider %1").arg(7 - id),
                       QStringLiteral("message, %1").arg(id), QStringLiteral("u"));
    if (const auto it = kRecordIds.find(id); it != kRecordIds.end()) {
        const std::string xml = test::EventXml()
                                    .id(static_cast<std::uint32_t>(id))
                                    .record(it->second)
                                    .channel("Security")
                                    .data("value " + std::to_string(id), "Name")
                                    .data("second", "Other")
                                    .xml();
        row.Content =
            std::make_shared<const platform::EventContent>(sources::content_from_event_xml(xml));
    } else if (id == 5) {
        // Built by hand with xml left empty: such an event has fields to list but no XML to show
        // or copy.
        platform::EventContent classic;
        classic.computer = "HOST5";
        classic.record_id = 5;
        classic.data = {{"1", "insertion"}};
        row.Content = std::make_shared<const platform::EventContent>(classic);
    }
    return row;
}

// Appended oldest first, the reverse of what the table shows after a fill, so a fill that did not
// sort would be noticed.
EventRows event_rows() {
    EventRows rows;
    for (qint64 id = 1; id <= 6; ++id) {
        rows.append(event_row(id));
    }
    return rows;
}

// A window whose searches all return event_rows(), its start-up searches done.
struct Window {
    // Declared before w and therefore destroyed after it, because the window draws its searches
    // from this source.
    ScriptedSource source;
    std::unique_ptr<EventLogViewer> w;
    // The tests only count these pointers. What they need from a dialog is copied into the two
    // lists below while it is open.
    QList<QDialog*> dialogs_run;  // by the stand-in runner, while they were open
    QStringList details_seen;     // each run dialog's details text
    QStringList tabs_seen;        // each run dialog's tab texts, joined by "|"

    // The rows and both factory hooks must be set before make(), since the window starts searching
    // on its own. The runner captures this, so each new Window on the same factory puts its own
    // hooks in place of the previous ones.
    explicit Window(WindowFactory& factory) {
        source.set_default_rows(event_rows());
        factory.source = source.function();
        factory.run_dialog = [this](QDialog& dialog) {
            dialogs_run.append(&dialog);
            // The cast is unchecked: a test using this fixture must make the window run no other
            // kind of dialog through this hook.
            auto& details = static_cast<EventDetailsDialog&>(dialog);
            details_seen.append(details.text_edit->toPlainText());
            QStringList tabs;
            // event_view may be null for a dialog without event views. Then no tabs are read and
            // an empty string is appended, which keeps the three lists equally long.
            for (int i = 0; details.event_view && i < details.event_view->count(); ++i) {
                tabs << details.event_view->tabText(i);
            }
            tabs_seen.append(tabs.join(u'|'));
            // Returns at once without an event loop, so a key press that opens the details is over
            // when keyClick returns.
            return int(QDialog::Rejected);
        };
        w = factory.make();
    }
    // Tests wait on this before they read rows, because the start-up searches fill the table after
    // the constructor has returned.
    bool settled() { return testing::settle(*w, source, 2); }

    // The display row of the event with this ID.
    int row_of(qint64 id) const {
        // Looks the ID up in column 3, since sorting moves rows and a row number says nothing
        // about the event. The result is -1 when no row has the ID.
        for (int r = 0; r < w->table->rowCount(); ++r) {
            if (w->table->item(r, 3)->text() == QString::number(id)) {
                return r;
            }
        }
        return -1;
    }
    qint64 id_at(int row) const { return w->table->item(row, 3)->text().toLongLong(); }
};

// The pane's line `name` (below any group): its value, or "<none>".
QString pane_value(const EventView& view, const QString& name) {
    for (int g = 0; g < view.fields->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = view.fields->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            if (group->child(i)->text(0) == name) {
                return group->child(i)->text(1);
            }
        }
    }
    return QStringLiteral("<none>");
}

QStringList column_texts(const QTableWidget& table, int column) {
    QStringList texts;
    for (int r = 0; r < table.rowCount(); ++r) {
        const QTableWidgetItem* item = table.item(r, column);
        texts << (item ? item->text() : QStringLiteral("<none>"));
    }
    return texts;
}

// The path must be the one the test's save_file_name hook returns, as export_csv asks that hook
// where to write. A file that cannot be opened reads as empty.
QByteArray export_bytes(EventLogViewer& w, const QString& path) {
    w.export_csv();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class EventPaneTest final : public QObject {
    Q_OBJECT
private slots:
    void byDefaultSevenColumnsAndAnEmptyPane() {
        WindowFactory factory;
        Window t(factory);
        QVERIFY(t.settled());
        EventLogViewer& w = *t.w;
        QCOMPARE(w.table->columnCount(), 7);
        QCOMPARE(w.table->rowCount(), 6);
        QCOMPARE(w.results_split->widget(0), static_cast<QWidget*>(w.table));
        QCOMPARE(w.results_split->widget(1), static_cast<QWidget*>(w.event_pane));
        // Only the pane may be dragged shut; the table must stay visible.
        QVERIFY(!w.results_split->isCollapsible(0));
        QVERIFY(w.results_split->isCollapsible(1));
        QCOMPARE(w.event_pane->tabText(0), QStringLiteral("Fields"));
        QCOMPARE(w.event_pane->tabText(1), QStringLiteral("XML"));
        QCOMPARE(w.event_pane->fields->topLevelItemCount(), 0);

        // Built without a parent, so the unique_ptr is the menu's only owner.
        std::unique_ptr<QMenu> menu(w._build_column_menu(nullptr));
        QStringList offered;
        for (const QAction* action : menu->actions()) {
            QVERIFY(action->isCheckable() && !action->isChecked());
            offered << action->text();
        }
        QCOMPARE(offered, QStringList({"Computer", "Record ID", "Keywords", "Task", "Opcode",
                                       "Process ID", "Thread ID", "User SID", "Event data"}));
        QCOMPARE(w.table->horizontalHeader()->contextMenuPolicy(), Qt::CustomContextMenu);
    }

    void paneFollowsKeyboardSelection() {
        WindowFactory factory;
        Window t(factory);
        QVERIFY(t.settled());
        EventLogViewer& w = *t.w;
        // The IDs sort as text, which equals numeric order as long as they have one digit.
        w.table->sortByColumn(3, Qt::AscendingOrder);  // by Event ID: 1..6 top to bottom
        w.table->selectRow(0);
        QCOMPARE(pane_value(*w.event_pane, "Event ID"), QStringLiteral("1"));
        QCOMPARE(pane_value(*w.event_pane, "Record ID"), QStringLiteral("9"));
        QCOMPARE(pane_value(*w.event_pane, "Name"), QStringLiteral("value 1"));
        // The pane shows the indented form, while the row keeps the XML as it came.
        QCOMPARE(w.event_pane->xml->toPlainText(), indented_xml(event_row(1).Content->xml));

        // What the pane must show after each press of Down. An event with content has two groups,
        // system and event data; ID 6 has none and keeps only the first group with its basic
        // lines.
        const struct {
            qint64 id;
            QString record;
            bool xml;
            int groups;
        } steps[] = {{2, "100", true, 2},
                     {3, "1000", true, 2},
                     {4, "10", true, 2},
                     {5, "5", false, 2},
                     {6, "<none>", false, 1}};
        for (const auto& step : steps) {
            QTest::keyClick(w.table, Qt::Key_Down);
            QCOMPARE(t.id_at(w.table->currentRow()), step.id);
            QCOMPARE(pane_value(*w.event_pane, "Event ID"), QString::number(step.id));
            QCOMPARE(pane_value(*w.event_pane, "Record ID"), step.record);
            QCOMPARE(w.event_pane->fields->topLevelItemCount(), step.groups);
            QCOMPARE(w.event_pane->xml->toPlainText().isEmpty(), !step.xml);
            // The placeholder stands in exactly when there is no XML, so the tab is never blank
            // without a word.
            QCOMPARE(w.event_pane->xml->placeholderText().isEmpty(), step.xml);
        }
        // A new fill drops the selection and empties the pane.
        w._post_table(event_rows());
        QCOMPARE(w.event_pane->fields->topLevelItemCount(), 0);
        QVERIFY(w.event_pane->xml->toPlainText().isEmpty());
    }

    // Enter and Return open the details of the row shown there, as a double-click does, with its
    // text and buttons as always and the event's views beside the text.
    void enterOpensDetails() {
        WindowFactory factory;
        Window t(factory);
        QVERIFY(t.settled());
        EventLogViewer& w = *t.w;
        w.table->sortByColumn(5, Qt::AscendingOrder);  // by Provider: 6..1 top to bottom
        w.table->selectRow(1);
        // Provider ascending puts ID 5 (Provider 2) in row 1 and ID 1 (Provider 6) in row 5. A
        // lookup by received order would open other events.
        QCOMPARE(t.id_at(1), 5);
        QTest::keyClick(w.table, Qt::Key_Return);
        w.table->selectRow(5);
        // The keypad's Enter is a different key code from Return, so it is tested separately.
        QTest::keyClick(w.table, Qt::Key_Enter, Qt::KeypadModifier);
        // Emits the table's signal directly in place of a mouse double-click, on the row just
        // opened with Enter, so both details texts must agree.
        emit w.table->cellDoubleClicked(5, 2);
        QCOMPARE(t.dialogs_run.size(), 3);
        QCOMPARE(t.details_seen.at(0), details_text(read_event_texts(*w.table, 1)));
        QVERIFY(t.details_seen.at(0).startsWith(QStringLiteral("Time: 2024-03-05 13:07:05\n")));
        QVERIFY(t.details_seen.at(1).contains(QStringLiteral("\nEvent ID: 1\n")));
        QCOMPARE(t.details_seen.at(2), t.details_seen.at(1));
        QCOMPARE(t.tabs_seen, QStringList(3, QStringLiteral("Details|Fields|XML")));
    }

    void detailsUnchangedBesideTheViews() {
        const EventRow row = event_row(2);
        // Written out by hand to match event_row(2): second 02 and provider 7 - 2 = 5. The order
        // is time, channel, level, event ID, user, provider, message.
        const EventTexts texts{"2024-03-05 13:07:02", "Security",  "Information", "2", "u",
                               "Provider 5",          "message, 2"};
        EventDetailsDialog dialog(texts, {}, {});
        dialog.add_event_views(row);
        QCOMPARE(dialog.text_edit->toPlainText(), details_text(texts));
        // Adding the views must leave the plain text as the tab in front.
        QCOMPARE(dialog.event_view->currentWidget(), static_cast<QWidget*>(dialog.text_edit));
        QCOMPARE(pane_value(*dialog.event_view, "Record ID"), QStringLiteral("100"));
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            labels << label->text();
        }
        QCOMPARE(labels, QStringList({"Event Details:", "AI Insight:"}));
        QStringList buttons;
        for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
            buttons << button->text();
        }
        // The order matters: Copy XML comes last because add_event_views adds it to a finished
        // dialog, and the click below takes the first button found to be Copy.
        QCOMPARE(buttons,
                 QStringList({"Copy", "Export to TXT", "AI Insight", "Close", "Copy XML"}));
        QCOMPARE(dialog.event_view->cornerWidget(), static_cast<QWidget*>(dialog.copy_xml));

        dialog.findChildren<QPushButton*>().first()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), details_text(texts));
        dialog.copy_xml->click();
        // The button copies the XML as the event holds it, without the indentation shown in the
        // tab.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(row.Content->xml));

        EventDetailsDialog classic(texts, {}, {});
        // The texts still belong to event 2; only the views are of interest here, and event 5 has
        // content without XML.
        classic.add_event_views(event_row(5));
        QVERIFY(!classic.copy_xml->isEnabled());
        QVERIFY(!classic.event_view->xml->placeholderText().isEmpty());
    }

    // The view is tested on its own, without a window or searches.
    void copyFromPane() {
        EventView view;
        view.show_event(event_row(3));
        QTreeWidget* fields = view.fields;
        const QTreeWidgetItem* system = fields->topLevelItem(0);
        for (int i = 0; i < system->childCount(); ++i) {
            if (system->child(i)->text(0) == QStringLiteral("Record ID")) {
                // Copying works on the current item, so the line has to be made current first.
                fields->setCurrentItem(system->child(i), 0);
            }
        }
        // Emptied so that a text left by an earlier copy cannot pass for this one.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(fields, Qt::Key_C, Qt::ControlModifier);
        // A single line copies its value alone, while a group copies "name: value" for each of its
        // lines.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1000"));

        // The context menu's Copy on a group takes its lines.
        fields->setCurrentItem(fields->topLevelItem(1));
        QCOMPARE(fields->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(fields->actions().size(), 1);
        QCOMPARE(fields->actions().first()->text(), QStringLiteral("Copy"));
        fields->actions().first()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Name: value 3\nOther: second"));

        // In the XML: the cursor's line, or the selection.
        QPlainTextEdit* xml = view.xml;
        // Blocks count from 0, so this is the third line. It lies two levels deep, hence the four
        // spaces checked below.
        QTextCursor cursor(xml->document()->findBlockByNumber(2));
        xml->setTextCursor(cursor);
        const QString line = cursor.block().text();
        QVERIFY(line.startsWith(QStringLiteral("    <")));
        QTest::keyClick(xml, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), line);
        // Moves the end of the selection one line down while its start stays, so the selection
        // spans a line break.
        cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor);
        xml->setTextCursor(cursor);
        xml->actions().first()->trigger();
        // The lines must be joined by a real line feed; QTextCursor::selectedText() alone would
        // give U+2029 there. The last part reaches as far as the cursor stands in its line.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 line + u'\n' + cursor.block().text().left(cursor.positionInBlock()));
    }

    void optionalColumnSortsAsNumbers() {
        WindowFactory factory;
        Window t(factory);
        QVERIFY(t.settled());
        EventLogViewer& w = *t.w;
        w._set_column_shown(EventField::RecordID, true);
        QCOMPARE(w.table->columnCount(), 8);
        QCOMPARE(w.table->horizontalHeaderItem(7)->text(), QStringLiteral("Record ID"));
        // Still sorted newest first: no re-sort when a column comes.
        QCOMPARE(column_texts(*w.table, 3), QStringList({"6", "5", "4", "3", "2", "1"}));
        // Record IDs in the order of events 6 to 1. Event 6 has no content and gets an empty cell.
        QCOMPARE(column_texts(*w.table, 7), QStringList({"", "5", "10", "1000", "100", "9"}));

        w.table->sortByColumn(7, Qt::AscendingOrder);
        // As texts the order would be "", 10, 100, 1000, 5, 9. The cell without a number counts as
        // lowest, so it is first here and last when descending.
        QCOMPARE(column_texts(*w.table, 7), QStringList({"", "5", "9", "10", "100", "1000"}));
        w.table->sortByColumn(7, Qt::DescendingOrder);
        QCOMPARE(column_texts(*w.table, 7), QStringList({"1000", "100", "10", "9", "5", ""}));
        // A column placed before the sort column moves it along, without a re-sort.
        w._set_column_shown(EventField::Computer, true);
        // Computer takes index 7 and pushes Record ID to 8, and the indicator must go with it.
        // Left at 7, it would name a column the rows are not sorted by.
        QCOMPARE(w.table->horizontalHeader()->sortIndicatorSection(), 8);
        QCOMPARE(column_texts(*w.table, 8), QStringList({"1000", "100", "10", "9", "5", ""}));
        w._set_column_shown(EventField::Computer, false);
        QCOMPARE(w.table->horizontalHeader()->sortIndicatorSection(), 7);
        QCOMPARE(column_texts(*w.table, 7), QStringList({"1000", "100", "10", "9", "5", ""}));
        // Event ID still sorts as text.
        w._post_table(event_rows()
                      << test::make_row("2024-03-05 13:07:00", "System", "Error", 1000, "P", "m"));
        w.table->sortByColumn(3, Qt::AscendingOrder);
        // "1000" stands between "1" and "2", unlike in the Record ID column, because Event ID
        // cells compare their texts.
        QCOMPARE(column_texts(*w.table, 3), QStringList({"1", "1000", "2", "3", "4", "5", "6"}));

        // Hiding the sort column goes back to newest first.
        w.table->sortByColumn(7, Qt::AscendingOrder);
        w._set_column_shown(EventField::RecordID, false);
        QCOMPARE(w.table->columnCount(), 7);
        QCOMPARE(w.table->horizontalHeader()->sortIndicatorSection(), 0);
        // Event 6 has the latest time, 13:07:06.
        QCOMPARE(column_texts(*w.table, 3).first(), QStringLiteral("6"));
    }

    // Extra columns shown leave the CSV export and the details exactly as they were.
    void csvAndDetailsIgnoreExtraColumns() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("events.csv"));
        WindowFactory factory;
        // Answers the save dialog with the fixed path, so both exports write to the same file
        // without waiting for a user.
        factory.save_file_name = [&](QWidget*, const QString&, const QString&, const QString&) {
            return path;
        };
        Window t(factory);
        QVERIFY(t.settled());
        EventLogViewer& w = *t.w;
        // The baseline, taken while only the seven fixed columns are shown.
        const QByteArray seven = export_bytes(w, path);
        QVERIFY(seven.startsWith("Time,Channel,Level,Event ID,User,Provider,Message\r\n"));
        QVERIFY(
            seven.contains("\r\n2024-03-05 13:07:06,Security,Information,6,u,Provider 1,"
                           "\"message, 6\"\r\n"));
        w.table->selectRow(0);
        QTest::keyClick(w.table, Qt::Key_Return);

        const std::unique_ptr<QMenu> menu(w._build_column_menu(nullptr));
        for (QAction* action : menu->actions()) {
            // Checking the action is what shows its column. Nine optional columns on top of the
            // seven fixed ones give 16.
            action->setChecked(true);
        }
        QCOMPARE(w.table->columnCount(), 16);
        QCOMPARE(export_bytes(w, path), seven);
        // The row is not selected again: it must have stayed current while the columns were added.
        QTest::keyClick(w.table, Qt::Key_Return);
        QCOMPARE(t.details_seen.size(), 2);
        QCOMPARE(t.details_seen.at(1), t.details_seen.at(0));
    }

    void columnsAndPaneSizePersistAcrossRestart() {
        WindowFactory factory;
        int pane_width = 0;
        {
            // The inner scope ends the first window before the second one is made, as a restart
            // would.
            Window first(factory);
            first.w->show();
            QVERIFY(QTest::qWaitForWindowExposed(first.w.get()));
            QVERIFY(first.settled());
            first.w->_set_column_shown(EventField::EventData, true);
            // Switched on after Event data, yet it must come back in front of it, at index 7.
            first.w->_set_column_shown(EventField::Computer, true);
            QSplitter* split = first.w->results_split;
            const int total = split->sizes().value(0) + split->sizes().value(1);
            split->setSizes({total - 222, 222});
            // Read back because the splitter may adjust the sizes it is given.
            pane_width = split->sizes().value(1);
            // setSizes() does not emit this signal, which a drag of the handle does, so the test
            // sends it itself.
            emit split->splitterMoved(total - pane_width, 1);
        }
        // The column key must not be readable as plain text in the settings file, although the
        // next window restores the column from what was stored.
        QVERIFY(!test::file_bytes(factory.settings_file()).contains("EventData"));

        Window second(factory);
        EventLogViewer& w = *second.w;
        // Checked before the window is shown or any search is done: the columns come from the
        // settings alone.
        QCOMPARE(w.table->columnCount(), 9);
        QCOMPARE(w.table->horizontalHeaderItem(7)->text(), QStringLiteral("Computer"));
        QCOMPARE(w.table->horizontalHeaderItem(8)->text(), QStringLiteral("Event data"));
        // The splitter gets its real width only once the window is laid out, so the pane's size is
        // compared after showing it.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(second.settled());
        QCOMPARE(w.results_split->sizes().value(1), pane_width);
        const int classic = second.row_of(5);
        QCOMPARE(w.table->item(classic, 7)->text(), QStringLiteral("HOST5"));
        QCOMPARE(w.table->item(classic, 8)->text(), QStringLiteral("1: insertion"));

        // Collapsed stays collapsed.
        w.results_split->setSizes({w.results_split->width(), 0});
        emit w.results_split->splitterMoved(w.results_split->width(), 1);
        // Ends the second window before the third reads the settings.
        second.w.reset();
        Window third(factory);
        third.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(third.w.get()));
        QVERIFY(third.settled());
        QCOMPARE(third.w->results_split->sizes().value(1), 0);
    }
};

QTEST_MAIN(EventPaneTest)
#include "test_event_pane.moc"
