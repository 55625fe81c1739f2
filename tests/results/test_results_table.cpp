/*
 * Drives the results table of a real EventLogViewer and checks what a fill shows, how sorting
 * breaks ties, how levels are coloured and which event a double-click opens. Before each test
 * function, and each of its data rows, init() builds a fresh window on a temporary directory, and
 * cleanup() takes both down again. Most tests fill the table through _post_table, sort it by a
 * call or a header click, and compare the texts of one column. Many use the same seven rows, whose
 * one-letter providers make the order of equal rows readable.
 */
#include <QtTest>

#include <QAbstractItemModel>
#include <QDialog>
#include <QHeaderView>
#include <QTableWidget>
#include <QTextEdit>

#include <memory>

#include "app/event_log_viewer.h"
#include "results/event_details_dialog.h"
#include "results/table_items.h"
#include "support/results_fixtures.h"

using namespace ravelstone;
using ravelstone::test::make_row;

namespace {

QStringList column_texts(const QTableWidget& table, int column) {
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QTableWidgetItem* cell = table.item(row, column);
        texts.append(cell != nullptr ? cell->text() : QStringLiteral("<none>"));
    }
    return texts;
}

// Only for rows whose cells all have an item, because item() returns null for a cell without one.
QStringList row_texts_at(const QTableWidget& table, int row) {
    QStringList texts;
    for (int column = 0; column < table.columnCount(); ++column) {
        texts.append(table.item(row, column)->text());
    }
    return texts;
}

// Rows of one second in a known order (providers A..E), among rows of other seconds.
EventRows same_second_rows() {
    // Received as Z, A, B, Y, C, D, E. Z is one second earlier than the five and Y one second
    // later, and both stand among them, so a fill has to move them. Channels, levels and event IDs
    // repeat, which gives every sort below some ties.
    return {
        make_row("2024-03-05 14:07:08", "System", "Information", 7, "Z"),
        make_row("2024-03-05 14:07:09", "Application", "Error", 1000, "A"),
        make_row("2024-03-05 14:07:09", "System", "Warning", 4625, "B"),
        make_row("2024-03-05 14:07:10", "Security", "Information", 4624, "Y"),
        make_row("2024-03-05 14:07:09", "Security", "Error", 7, "C"),
        make_row("2024-03-05 14:07:09", "Application", "Information", 1, "D"),
        make_row("2024-03-05 14:07:09", "System", "Error", 1000, "E"),
    };
}

}  // namespace

// Private slots run as tests in the order declared, except init and cleanup, which Qt Test calls
// around each of them.
class ResultsTableTest final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        // The environment is rooted in the temporary directory, so nothing one test stores there
        // reaches the next.
        window_ = std::make_unique<EventLogViewer>(test::isolated_environment(dir_->path()));
        table_ = window_->table;
        QVERIFY(table_ != nullptr);
    }
    void cleanup() {
        // The window goes first, while its directory still exists; QTemporaryDir deletes the
        // directory when it is destroyed. table_ belongs to the window and is not valid again
        // until the next init().
        window_.reset();
        dir_.reset();
    }

    // An ordinary test despite its name, since Qt Test gives setUp no special role. It checks the
    // table as the constructor leaves it, before any fill.
    void setUp() {
        QCOMPARE(table_->columnCount(), 7);
        QCOMPARE(table_->rowCount(), 0);
        QStringList headers;
        for (int column = 0; column < 7; ++column) {
            headers.append(table_->horizontalHeaderItem(column)->text());
        }
        QCOMPARE(headers, QStringList({"Time", "Channel", "Level", "Event ID", "User", "Provider",
                                       "Message"}));
        QVERIFY(table_->alternatingRowColors());
        QCOMPARE(table_->selectionBehavior(), QAbstractItemView::SelectRows);
        // Several rows at once (copied together); the event pane follows the current one.
        QCOMPARE(table_->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(table_->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Compared as one string, so any change to the table's style, even in its spacing, has to
        // be made here too.
        QCOMPARE(table_->styleSheet(),
                 QStringLiteral(
                     "QTableWidget { background: rgb(250,246,235); color: rgb(60,45,33); "
                     "gridline-color: rgb(211, 198, 175); selection-background-color: "
                     "rgb(204,186,160); selection-color: black; }\n"
                     "QHeaderView::section { background: rgb(235,229,214); color: rgb(60,45,33); "
                     "font-weight: 600; padding: 4px; }\n"
                     "QTableWidget::item:alternate { background: rgb(242,236,221); }\n"
                     "QTableWidget::item:selected { background: rgb(204,186,160); color: "
                     "black; }"));
        const QHeaderView* header = table_->horizontalHeader();
        QVERIFY(header->stretchLastSection());
        for (int column = 0; column < 6; ++column) {
            QCOMPARE(header->sectionResizeMode(column), QHeaderView::ResizeToContents);
        }
        QCOMPARE(header->sectionResizeMode(6), QHeaderView::Interactive);
        QCOMPARE(table_->columnWidth(6), 320);
        // The window is never shown in this test, so isVisible() would be false. isVisibleTo()
        // asks whether the header would appear along with the table.
        QVERIFY(table_->verticalHeader()->isVisibleTo(table_));
        QVERIFY(window_->events.isEmpty());
    }

    void fillShowsTextsNewestFirst() {
        // The newest row is received second, so display order and received order differ. Its event
        // ID is the largest unsigned 32-bit value, its message has a line break that must survive,
        // and its user is empty. The last row's level is the bare text "0".
        const EventRows rows{
            make_row("2024-03-05 14:07:09", "Application", "Error", 1000, "Prov A", "Msg A",
                     "DOMAIN\\alice"),
            make_row("2024-03-05 14:07:11", "Microsoft-Windows-Sysmon/Operational", "Information",
                     4294967295LL, "Sysmon", "Line 1\r\nLine 2", ""),
            make_row("2023-12-31 23:59:59", "System", "0", 7, "Prov C", "", ""),
        };
        // The spy has to be in place before the fill, or it would miss the signals.
        QSignalSpy changed(table_->model(), &QAbstractItemModel::dataChanged);
        window_->_post_table(rows);

        // Views hear of the new cells, and the columns fit their contents again.
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toModelIndex(), table_->model()->index(0, 0));
        // The last signal spans all three rows and seven columns, up to the bottom right cell (2,
        // 6).
        QCOMPARE(changed.last().at(1).toModelIndex(), table_->model()->index(2, 6));
        for (int column = 0; column < 6; ++column) {
            QCOMPARE(table_->horizontalHeader()->sectionResizeMode(column),
                     QHeaderView::ResizeToContents);
        }
        QCOMPARE(table_->rowCount(), 3);
        QCOMPARE(row_texts_at(*table_, 0),
                 QStringList({"2024-03-05 14:07:11", "Microsoft-Windows-Sysmon/Operational",
                              "Information", "4294967295", "", "Sysmon", "Line 1\r\nLine 2"}));
        QCOMPARE(row_texts_at(*table_, 1),
                 QStringList({"2024-03-05 14:07:09", "Application", "Error", "1000",
                              "DOMAIN\\alice", "Prov A", "Msg A"}));
        QCOMPARE(row_texts_at(*table_, 2),
                 QStringList({"2023-12-31 23:59:59", "System", "0", "7", "", "Prov C", ""}));

        // Time carries the date-time itself; every displayed value is a text.
        const QDateTime stored = table_->item(0, 0)->data(Qt::UserRole).toDateTime();
        QCOMPARE(stored.date(), QDate(2024, 3, 5));
        QCOMPARE(stored.time(), QTime(14, 7, 11));
        for (int column = 0; column < 7; ++column) {
            // This includes Event ID, whose cell holds "4294967295" as a string and therefore
            // sorts as text.
            QCOMPARE(table_->item(0, column)->data(Qt::DisplayRole).metaType().id(),
                     QMetaType::QString);
        }
        QCOMPARE(table_->horizontalHeader()->sortIndicatorSection(), 0);
        QCOMPARE(table_->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY(table_->isSortingEnabled());

        // The rows on display keep the order received, not the display order.
        QCOMPARE(window_->events.size(), 3);
        // The table's top row is the Sysmon event while events.at(0) is Prov A, so a display row
        // must not be used as an index into events.
        QCOMPARE(window_->events.at(0).Provider, QStringLiteral("Prov A"));
        QCOMPARE(window_->events.at(2).Provider, QStringLiteral("Prov C"));
    }

    void emptyListEmptiesTable() {
        window_->_post_table(same_second_rows());
        QCOMPARE(table_->rowCount(), 7);
        window_->_display_events({});
        QCOMPARE(table_->rowCount(), 0);
        // Emptying removes the rows only; the columns and their headers stay for the next fill.
        QCOMPARE(table_->columnCount(), 7);
        QCOMPARE(table_->horizontalHeaderItem(3)->text(), QStringLiteral("Event ID"));
        QVERIFY(window_->events.isEmpty());
    }

    void refillReplacesAllRows() {
        window_->_post_table(same_second_rows());
        window_->_post_table({make_row("2024-01-01 00:00:00", "System", "Error", 1)});
        QCOMPARE(table_->rowCount(), 1);
        // "Provider" is the text make_row puts in when no provider is given.
        QCOMPARE(row_texts_at(*table_, 0).at(5), QStringLiteral("Provider"));
        QCOMPARE(window_->events.size(), 1);
    }

    // Three outcomes are told apart: no foreground at all, so the table's own ink shows; a
    // foreground with a valid colour; and a foreground whose colour is invalid. coloured says
    // whether a foreground is set, colour which one.
    void levelColours_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("coloured");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("named colour text") << "Error" << true << QColor(0xB2, 0x22, 0x22);
        // Qt reads colour names as SVG does, where green is (0, 128, 0) and not full green.
        QTest::newRow("svg name") << "Warning" << true << QColor(0, 128, 0);
        // "nope" is no colour, yet the entry is not empty, so a foreground is still set, with an
        // invalid colour. The empty text of Critical sets none.
        QTest::newRow("rejected text gives the invalid colour") << "Verbose" << true << QColor();
        QTest::newRow("empty colour text keeps ink") << "Critical" << false << QColor();
        QTest::newRow("no entry keeps ink") << "Information" << false << QColor();
        // The map has "Error", and the lookup does not ignore case.
        QTest::newRow("exact case only") << "error" << false << QColor();
        QTest::newRow("unnamed level with an entry") << "0" << true << QColor(Qt::blue);
        QTest::newRow("unnamed level without an entry") << "4" << false << QColor();
    }
    void levelColours() {
        QFETCH(QString, level);
        QFETCH(bool, coloured);
        QFETCH(QColor, colour);
        // Set before the fill, because the cells take their colours while they are made.
        window_->level_colors = {{"Error", "#B22222"},
                                 {"Warning", "green"},
                                 {"Verbose", "nope"},
                                 {"Critical", ""},
                                 {"0", "#0000ff"}};
        window_->_post_table({make_row("2024-03-05 14:07:09", "System", level, 1)});
        const QTableWidgetItem* cell = table_->item(0, 2);
        const QVariant foreground = cell->data(Qt::ForegroundRole);
        QCOMPARE(foreground.isValid(), coloured);
        if (coloured) {
            QCOMPARE(foreground.value<QBrush>().color(), colour);
            QCOMPARE(foreground.value<QBrush>().color().isValid(), colour.isValid());
        }
        // Other columns are never coloured.
        QVERIFY(!table_->item(0, 1)->data(Qt::ForegroundRole).isValid());
    }

    // The expected texts belong to same_second_rows(). Only the sorted column is compared, so the
    // order among equal texts plays no part here.
    void textSort_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::addColumn<QStringList>("texts");
        // Texts compare from the left: "1000" comes before "7" because 1 is less than 7, whatever
        // the numbers are worth.
        QTest::newRow("Event ID ascending sorts as text")
            << 3 << Qt::AscendingOrder
            << QStringList({"1", "1000", "1000", "4624", "4625", "7", "7"});
        QTest::newRow("Event ID descending")
            << 3 << Qt::DescendingOrder
            << QStringList({"7", "7", "4625", "4624", "1000", "1000", "1"});
        QTest::newRow("Level alphabetically")
            << 2 << Qt::AscendingOrder
            << QStringList({"Error", "Error", "Error", "Information", "Information", "Information",
                            "Warning"});
    }
    void textSort() {
        QFETCH(int, column);
        QFETCH(Qt::SortOrder, order);
        QFETCH(QStringList, texts);
        window_->_post_table(same_second_rows());
        table_->sortByColumn(column, order);
        QCOMPARE(column_texts(*table_, column), texts);
    }

    void levelSortIsByCharacterCode() {
        EventRows rows;
        for (const QString level :
             {"Warning", "verbose", "Critical", "0", "Information", "Verbose", "Error"}) {
            rows.append(make_row("2024-03-05 14:07:09", "System", level, 1));
        }
        window_->_post_table(rows);
        table_->sortByColumn(2, Qt::AscendingOrder);
        // Digits come before capitals and capitals before small letters, so "verbose" ends up
        // last. A comparison by language rules would put it beside "Verbose".
        QCOMPARE(column_texts(*table_, 2), QStringList({"0", "Critical", "Error", "Information",
                                                        "Verbose", "Warning", "verbose"}));
    }

    // Equal times keep the order received on a fill, newest second first.
    void equalTimesKeepReceivedOrder() {
        window_->_post_table(same_second_rows());
        // Y is the latest second and Z the earliest; A to E between them stand as received.
        QCOMPARE(column_texts(*table_, 5), QStringList({"Y", "A", "B", "C", "D", "E", "Z"}));
    }

    // Each re-sort keeps rows with equal keys in the order shown just before, both directions.
    void resortsAreStable() {
        window_->_post_table(same_second_rows());
        table_->sortByColumn(1, Qt::AscendingOrder);  // Channel
        // From Y A B C D E Z: Application has A and D, Security Y and C, System B, E and Z, each
        // group in its earlier order.
        QCOMPARE(column_texts(*table_, 5), QStringList({"A", "D", "Y", "C", "B", "E", "Z"}));
        table_->sortByColumn(2, Qt::DescendingOrder);  // Level, from the channel order
        // Warning is B, Information D, Y, Z and Error A, C, E. Although the sort is descending,
        // ties are not reversed.
        QCOMPARE(column_texts(*table_, 5), QStringList({"B", "D", "Y", "Z", "A", "C", "E"}));
        table_->sortByColumn(0, Qt::AscendingOrder);  // Time, from the level order
        // Z is earliest and Y latest; the five between them keep B, D, A, C, E from the level
        // order.
        QCOMPARE(column_texts(*table_, 5), QStringList({"Z", "B", "D", "A", "C", "E", "Y"}));
    }

    // The next fill re-sorts by the operator's column first, then newest first: rows of one
    // second stand in the order of the operator's column.
    void fillAfterResortUsesOperatorsColumnForTies() {
        window_->_post_table(same_second_rows());
        table_->sortByColumn(5, Qt::DescendingOrder);  // Provider
        window_->_post_table(same_second_rows());
        QCOMPARE(table_->horizontalHeader()->sortIndicatorSection(), 0);
        QCOMPARE(table_->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // The five equal times stand E to A, from the operator's descending Provider sort,
        // although they were received A to E again. Y and Z show that time still decides first.
        QCOMPARE(column_texts(*table_, 5), QStringList({"Y", "E", "D", "C", "B", "A", "Z"}));
    }

    // A click on a header re-sorts; the next fill shows newest first again.
    void headerClickThenFillResetsIndicator() {
        window_->_post_table(same_second_rows());
        table_->resize(1000, 400);
        table_->show();
        QHeaderView* header = table_->horizontalHeader();
        // A point five pixels inside the left edge of the Event ID section, at half its height.
        // The position is asked of the header because the column widths depend on the contents.
        const QPoint on_event_id(header->sectionViewportPosition(3) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on_event_id);
        QCOMPARE(header->sortIndicatorSection(), 3);
        // The first click on a new column sorts ascending and the second one turns the order
        // round.
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(column_texts(*table_, 3).first(), QStringLiteral("1"));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on_event_id);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(column_texts(*table_, 3).first(), QStringLiteral("7"));

        window_->_post_table(same_second_rows());
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(column_texts(*table_, 0),
                 QStringList({"2024-03-05 14:07:10", "2024-03-05 14:07:09", "2024-03-05 14:07:09",
                              "2024-03-05 14:07:09", "2024-03-05 14:07:09", "2024-03-05 14:07:09",
                              "2024-03-05 14:07:08"}));
    }

    // The tie-break itself, whatever algorithm the toolkit sorts with.
    void itemTieBreakFollowsIndicator() {
        window_->_post_table(same_second_rows());
        // The second argument is the item's sequence number, which decides between equal texts.
        auto* first = new TableItem(QStringLiteral("same"), 1);
        auto* second = new TableItem(QStringLiteral("same"), 2);
        // With sorting on, setItem() could move the rows between the two calls, and each change of
        // the indicator would sort the table.
        table_->setSortingEnabled(false);
        // setItem() hands the item over to the table, which deletes it, so the test must not.
        table_->setItem(0, 1, first);
        table_->setItem(1, 1, second);
        table_->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
        QVERIFY(*first < *second);
        QVERIFY(!(*second < *first));
        // A descending sort asks "second < first" to put first ahead: it must hold.
        table_->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
        QVERIFY(*second < *first);
        QVERIFY(!(*first < *second));
        // Different texts ignore the sequence: by character code, case-sensitive.
        const TableItem upper(QStringLiteral("Z"), 9);
        TableItem lower(QStringLiteral("a"), 0);
        // Z has a lower character code than a, so it comes first; ignoring case would turn the two
        // round.
        QVERIFY(upper < lower);
        QVERIFY(!(lower < upper));
        // A text set later is what compares.
        lower.setText(QStringLiteral("A"));
        QVERIFY(lower < upper);
        // A plain item has no sequence number, so the comparison has to cope with one: A is before
        // M, and Z is not.
        const QTableWidgetItem plain(QStringLiteral("M"));
        QVERIFY(lower < plain);
        QVERIFY(!(upper < plain));
    }

    void doubleClickOpensDisplayedRow() {
        window_->_post_table(same_second_rows());
        // Row 0 as displayed is now A with event ID 1000, while the first row received is Z with
        // ID 7. The title shows which of them was opened.
        table_->sortByColumn(5, Qt::AscendingOrder);  // A is now on top
        QString title;
        QString details;
        // Queued before the signal is sent, because the dialog runs modally and the emit returns
        // only when it closes. The timer fires inside the dialog's event loop, copies the texts
        // out and closes it.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<EventDetailsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            title = dialog->windowTitle();
            details = dialog->text_edit->toPlainText();
            QCOMPARE(dialog->parentWidget(), static_cast<QWidget*>(table_));
            dialog->reject();
        });
        // The column is that of the message; the row alone decides which event opens.
        emit table_->cellDoubleClicked(0, 6);
        QCOMPARE(title, QStringLiteral("Event ID: 1000"));
        QVERIFY(
            details.startsWith(QStringLiteral("Time: 2024-03-05 14:07:09\nChannel: "
                                              "Application\nLevel: Error\n")));
        QVERIFY(details.contains(QStringLiteral("\nProvider: A\n")));
    }

private:
    // Declared before window_, so that destroying the members also ends the window before its
    // directory.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<EventLogViewer> window_;
    // Not owned: it points into window_ and is set anew by each init().
    QTableWidget* table_ = nullptr;
};

QTEST_MAIN(ResultsTableTest)
#include "test_results_table.moc"
