// "Export view…" and the copy of selected rows: every column shown, in the order shown, the
// rows in their display order, as CSV or JSON lines by the file type; and the event pane beside
// a selection of several rows.
#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <memory>

#include "app/event_log_viewer.h"
#include "results/event_view.h"
#include "results/view_export.h"
#include "sources/event_fields.h"
#include "support/results_fixtures.h"

using namespace ravelstone;
using sources::EventField;

namespace {

EventRow row(const char* time, const char* level, qint64 id, const QString& message,
             std::optional<quint64> record, const char* computer) {
    EventRow r = test::make_row(QString::fromLatin1(time), QStringLiteral("Security"),
                                QString::fromLatin1(level), id, QStringLiteral("Auditing"), message,
                                QStringLiteral("CORP\\ann"));
    if (record) {
        platform::EventContent content;
        content.record_id = record;
        content.computer = computer;
        r.Content = std::make_shared<const platform::EventContent>(content);
    }
    return r;
}

// Newest first as filled: 4625 (record 100), 4624 (record 9), then a row without content.
EventRows sample_rows() {
    return {
        row("2024-03-05 14:07:09", "Information", 4624, "An account logged on, \"ok\"", 9, "DC01"),
        row("2024-03-05 14:07:10", "Error", 4625, "Failed\tlogon\r\nline 2", 100, "FS01"),
        row("2024-03-05 14:07:08", "0", 1102, "The log was cleared", std::nullopt, "")};
}

}  // namespace

class ViewExportTest final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        ViewerEnvironment env = test::isolated_environment(dir_->path());
        env.now = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); };
        env.save_file_name = [this](QWidget*, const QString& caption, const QString& proposed,
                                    const QString& filter) {
            asked_ = {caption, proposed, filter};
            ++dialogs_;
            return answer_;
        };
        window_ = std::make_unique<EventLogViewer>(env);
        window_->_post_table(sample_rows());
    }
    void cleanup() {
        window_.reset();
        dir_.reset();
        dialogs_ = 0;
        answer_.clear();
    }

    void buttonBesideExportCsv() {
        QCOMPARE(window_->btnExportView->text(), QStringLiteral("Export view…"));
        answer_ = dir_->filePath(QStringLiteral("view.csv"));
        window_->btnExportView->click();
        QCOMPARE(dialogs_, 1);
        QCOMPARE(asked_, (QStringList{"Export View", "events_view_20240305_140709.csv",
                                      "CSV files (*.csv);;JSON lines (*.jsonl)"}));
        QCOMPARE(window_->status_label->text(), QStringLiteral("Exported to view.csv"));
    }

    // The columns as the operator arranged them, the rows as sorted: with the Record ID and
    // Computer columns shown, Message hidden, Level dragged to the front, sorted by Record ID.
    void writesTheViewAsShown_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("CSV") << "view.csv"
                             << QByteArray(
                                    "Level,Time,Channel,Event ID,User,Provider,Computer,"
                                    "Record ID\r\n"
                                    "0,2024-03-05 14:07:08,Security,1102,CORP\\ann,"
                                    "Auditing,,\r\n"
                                    "Information,2024-03-05 14:07:09,Security,4624,CORP\\"
                                    "ann,Auditing,DC01,9\r\n"
                                    "Error,2024-03-05 14:07:10,Security,4625,CORP\\ann,"
                                    "Auditing,FS01,100\r\n");
        QTest::newRow("JSON lines, by the file type in any case")
            << "view.JSONL"
            << QByteArray(
                   "{\"Level\":\"0\",\"Time\":\"2024-03-05 14:07:08\",\"Channel\":\"Security\","
                   "\"EventID\":1102,\"User\":\"CORP\\\\ann\",\"Provider\":\"Auditing\","
                   "\"Computer\":\"\",\"RecordID\":null}\n"
                   "{\"Level\":\"Information\",\"Time\":\"2024-03-05 14:07:09\",\"Channel\":"
                   "\"Security\",\"EventID\":4624,\"User\":\"CORP\\\\ann\",\"Provider\":"
                   "\"Auditing\",\"Computer\":\"DC01\",\"RecordID\":9}\n"
                   "{\"Level\":\"Error\",\"Time\":\"2024-03-05 14:07:10\",\"Channel\":"
                   "\"Security\",\"EventID\":4625,\"User\":\"CORP\\\\ann\",\"Provider\":"
                   "\"Auditing\",\"Computer\":\"FS01\",\"RecordID\":100}\n");
    }
    void writesTheViewAsShown() {
        QFETCH(QString, file);
        QFETCH(QByteArray, expected);
        EventLogViewer& w = *window_;
        w._set_column_shown(EventField::RecordID, true);
        w._set_column_shown(EventField::Computer, true);
        QHeaderView* header = w.table->horizontalHeader();
        w.table->setColumnHidden(6, true);  // Message
        header->moveSection(header->visualIndex(2), 0);
        w.table->sortByColumn(8, Qt::AscendingOrder);  // Record ID, as numbers; none first
        answer_ = dir_->filePath(file);
        w.export_view();
        QCOMPARE(test::file_bytes(answer_), expected);
        QCOMPARE(w.status_label->text(), QStringLiteral("Exported to %1").arg(file));

        // Export CSV goes on writing the seven columns in their own order.
        answer_ = dir_->filePath(QStringLiteral("seven.csv"));
        w.export_csv();
        QVERIFY(test::file_bytes(answer_).startsWith(
            "Time,Channel,Level,Event ID,User,Provider,Message\r\n2024-03-05 14:07:08,"));
    }

    void nothingToWriteOrNowhere() {
        EventLogViewer& w = *window_;
        w.status_label->setText(QStringLiteral("before"));
        w.export_view();  // cancelled: no path
        QCOMPARE(dialogs_, 1);
        QCOMPARE(w.status_label->text(), QStringLiteral("before"));

        answer_ = dir_->filePath(QStringLiteral("missing/folder/view.csv"));
        w.export_view();
        QVERIFY2(w.status_label->text().startsWith(QStringLiteral("Export view error: ")),
                 qPrintable(w.status_label->text()));
        QVERIFY(w.status_label->text().size() > QStringLiteral("Export view error: ").size());

        w._post_table({});
        w.export_view();
        QCOMPARE(dialogs_, 2);
        QCOMPARE(w.status_label->text(), QStringLiteral("No rows to export."));
    }

    // Ctrl+C copies the rows selected, top to bottom, one tab-separated line each, whatever
    // order they were picked in; the event pane shows the current row.
    void copiesSelectedRows() {
        EventLogViewer& w = *window_;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The start-up's searches (of no logs) refill the table: let them end first.
        QTest::qWait(300);
        QTRY_VERIFY(w.status_prog->isHidden());
        w._post_table(sample_rows());
        w._set_column_shown(EventField::RecordID, true);
        const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
            const QRect cell = w.table->visualItemRect(w.table->item(row, 1));
            QTest::mouseClick(w.table->viewport(), Qt::LeftButton, modifiers, cell.center());
        };
        click(2, {});
        click(0, Qt::ControlModifier);
        QCOMPARE(w.table->selectionModel()->selectedRows().size(), 2);
        QCOMPARE(w.table->currentRow(), 0);
        QCOMPARE(pane_record(), QStringLiteral("100"));  // the current row: 4625

        QApplication::clipboard()->clear();
        w.table->setFocus();
        QTest::keyClick(w.table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("2024-03-05 14:07:10\tSecurity\tError\t4625\tCORP\\ann\tAuditing\t"
                                "Failed logon  line 2\t100\n"
                                "2024-03-05 14:07:08\tSecurity\t0\t1102\tCORP\\ann\tAuditing\t"
                                "The log was cleared\t\n"));

        // One row, as ever: the pane follows it, and Ctrl+C copies its line.
        click(1, {});
        QCOMPARE(w.table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(pane_record(), QStringLiteral("9"));
        QTest::keyClick(w.table, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QApplication::clipboard()->text().startsWith(
            QStringLiteral("2024-03-05 14:07:09\tSecurity\tInformation\t4624\t")));

        // Ctrl+click takes the current row out of the selection: the pane shows the row left.
        click(2, Qt::ControlModifier);
        click(2, Qt::ControlModifier);
        QCOMPARE(w.table->currentRow(), 2);
        QCOMPARE(w.table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(pane_record(), QStringLiteral("9"));

        // A new fill drops the selection and empties the pane; Ctrl+C then leaves the clipboard.
        w._post_table(sample_rows());
        QCOMPARE(w.event_pane->fields->topLevelItemCount(), 0);
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        QTest::keyClick(w.table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    }

private:
    // The Record ID line of the event pane, or "<none>".
    QString pane_record() const {
        const QTreeWidget* fields = window_->event_pane->fields;
        for (int g = 0; g < fields->topLevelItemCount(); ++g) {
            const QTreeWidgetItem* group = fields->topLevelItem(g);
            for (int i = 0; i < group->childCount(); ++i) {
                if (group->child(i)->text(0) == QStringLiteral("Record ID")) {
                    return group->child(i)->text(1);
                }
            }
        }
        return QStringLiteral("<none>");
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<EventLogViewer> window_;
    QString answer_;
    QStringList asked_;
    int dialogs_ = 0;
};

QTEST_MAIN(ViewExportTest)
#include "test_view_export.moc"
