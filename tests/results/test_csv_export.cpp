/*
 * Drives the CSV export of a real EventLogViewer window, from posted rows to the bytes on disk.
 * Each run of a test function gets a new temporary folder, window and scripted save dialog. Rows
 * go in through _post_table(), export_csv() asks the scripted dialog for a file name, and the test
 * then looks at the file or the status label. The clock is fixed too, so the proposed name can be
 * compared exactly. A test has to set up its script before it calls export_csv(), because the
 * dialog answers within that call.
 */
#include <QtTest>

#include <QLabel>
#include <QTableWidget>

#include <memory>

#include "app/event_log_viewer.h"
#include "support/results_fixtures.h"

using namespace ravelstone;
using ravelstone::test::make_row;

namespace {

// What the stand-in save dialog was asked, and what it answers.
struct SaveDialogScript {
    // Left empty, this plays a cancelled dialog; a test that wants a file sets a path.
    QString answer;
    int calls = 0;
    QWidget* parent = nullptr;
    QStringList asked;                 // caption, proposed name, filter
    std::function<void()> while_open;  // what happens while the dialog is up
};

}  // namespace

class CsvExportTest final : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each test function, and again for each data row, so no file, status
    // text or call count carries over.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        script_ = std::make_shared<SaveDialogScript>();
        ViewerEnvironment env = test::isolated_environment(dir_->path());
        env.now = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); };
        // The lambda shares ownership of the script, so the script stays valid as long as the
        // window can call it, while script_ lets a test change the answer after the window is
        // built.
        env.save_file_name = [script = script_](QWidget* parent, const QString& caption,
                                                const QString& proposed, const QString& filter) {
            ++script->calls;
            script->parent = parent;
            script->asked = {caption, proposed, filter};
            if (script->while_open) {
                // Runs before the answer is returned, so whatever it does to the window has
                // happened by the time the export goes on.
                script->while_open();
            }
            return script->answer;
        };
        window_ = std::make_unique<EventLogViewer>(env);
        // A marker: a test that still finds this text knows that the export left the status alone.
        window_->status_label->setText(QStringLiteral("before"));
    }
    void cleanup() {
        // The window is destroyed before its folder is removed, so it does not run with the folder
        // gone.
        window_.reset();
        dir_.reset();
    }

    void emptyTableAsksNothing() {
        window_->_post_table({});
        window_->export_csv();
        QCOMPARE(script_->calls, 0);
        QCOMPARE(window_->status_label->text(), QStringLiteral("No rows to export."));
    }

    void cancelWritesNothing() {
        window_->_post_table({make_row("2024-03-05 14:07:09", "System", "Error", 7)});
        window_->export_csv();
        QCOMPARE(script_->calls, 1);
        QCOMPARE(script_->parent, static_cast<QWidget*>(window_.get()));
        // The name follows from the fixed clock: 2024-03-05 14:07:09 gives
        // events_20240305_140709.csv.
        QCOMPARE(script_->asked, QStringList({"Export Events to CSV", "events_20240305_140709.csv",
                                              "CSV files (*.csv)"}));
        QCOMPARE(window_->status_label->text(), QStringLiteral("before"));
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList());
    }

    // The lines follow the table's display order after the operator sorted by Level, not the
    // rows on display; fields with commas or quotes are quoted, line breaks become blanks.
    void exactBytesInDisplayOrder() {
        // make_row() takes the user last, while the file puts User before Provider. The id
        // 4294967295 is 2^32 - 1, more than a signed 32-bit integer holds, so narrowing it on the
        // way to the file would show.
        window_->_post_table({
            make_row("2024-03-05 14:07:09", "Application", "Warning", 1000, "App, Inc.",
                     "Say \"hi\"", "DOMAIN\\alice"),
            make_row("2024-03-05 14:07:11", "Microsoft-Windows-Sysmon/Operational", "Error",
                     4294967295LL, "Sysmon", "two\r\nlines", ""),
            make_row("2024-03-05 14:07:10", "System", "Information", 7, "Kernel-Power",
                     "  Jürgen – “ok”  ", ""),
            make_row("2024-03-05 14:07:08", "Security", "Error", 4625, "Auditing", "", "bob"),
        });
        // Column 2 is Level, so the order becomes Error, Error, Information, Warning. The two
        // Error rows are expected as they were posted, 14:07:11 before 14:07:08.
        window_->table->sortByColumn(2, Qt::AscendingOrder);
        script_->answer = dir_->filePath("out.csv");
        {
            // Replaced whole, not appended to or partly overwritten.
            QFile old(script_->answer);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(10000, 'x'));
        }
        window_->export_csv();

        // CR and LF turn into one blank each, hence two blanks between "two" and "lines". The
        // blanks around the Jürgen message stay and call for no quotes. Non-ASCII characters are
        // spelled out as UTF-8 bytes, and no byte order mark stands before the header.
        const QByteArray expected =
            "Time,Channel,Level,Event ID,User,Provider,Message\r\n"
            "2024-03-05 14:07:11,Microsoft-Windows-Sysmon/Operational,Error,4294967295,,Sysmon,"
            "two  lines\r\n"
            "2024-03-05 14:07:08,Security,Error,4625,bob,Auditing,\r\n"
            "2024-03-05 14:07:10,System,Information,7,,Kernel-Power,"
            "  J\xC3\xBCrgen \xE2\x80\x93 \xE2\x80\x9Cok\xE2\x80\x9D  \r\n"
            "2024-03-05 14:07:09,Application,Warning,1000,DOMAIN\\alice,\"App, Inc.\","
            "\"Say \"\"hi\"\"\"\r\n";
        QCOMPARE(test::file_bytes(script_->answer), expected);
        QCOMPARE(window_->status_label->text(), QStringLiteral("Exported to out.csv"));
    }

    // A cell without an item is an empty field.
    void missingCellIsEmptyField() {
        window_->_post_table({make_row("2024-03-05 14:07:09", "System", "Error", 7, "P", "M")});
        window_->table->setSortingEnabled(false);
        // takeItem() hands the item to the caller, who has to delete it. Column 5 is Provider, so
        // the line ends in 7,,,M: empty User, empty Provider, then the message.
        delete window_->table->takeItem(0, 5);
        script_->answer = dir_->filePath("holes.csv");
        window_->export_csv();
        QCOMPARE(test::file_bytes(script_->answer),
                 QByteArray("Time,Channel,Level,Event ID,User,Provider,Message\r\n"
                            "2024-03-05 14:07:09,System,Error,7,,,M\r\n"));
    }

    // The table is read once the dialog has closed: rows delivered meanwhile are exported.
    void tableReadAfterDialog() {
        window_->_post_table({make_row("2024-03-05 14:07:09", "System", "Error", 7)});
        script_->answer = dir_->filePath("late.csv");
        EventLogViewer* window = window_.get();
        // The second post replaces the first row, so the file must hold the Security event alone.
        script_->while_open = [window] {
            window->_post_table({make_row("2024-01-01 00:00:00", "Security", "Error", 4625)});
        };
        window_->export_csv();
        QCOMPARE(test::file_bytes(script_->answer),
                 QByteArray("Time,Channel,Level,Event ID,User,Provider,Message\r\n"
                            "2024-01-01 00:00:00,Security,Error,4625,,Provider,Message\r\n"));
    }

    void unwritablePathReportsError_data() {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing folder") << "no/such/folder/x.csv";
        // Joined to the temporary folder this names the folder itself, which cannot be opened as a
        // file for writing.
        QTest::newRow("a folder itself") << ".";
    }
    void unwritablePathReportsError() {
        QFETCH(QString, relative);
        window_->_post_table({make_row("2024-03-05 14:07:09", "System", "Error", 7)});
        script_->answer = QDir(dir_->path()).filePath(relative);
        window_->export_csv();
        QCOMPARE(window_->status_label->text(), QStringLiteral("Export CSV Error"));
    }

    void writeFailureMidwayReportsError() {
        if (!QFile::exists(QStringLiteral("/dev/full"))) {
            QSKIP("needs /dev/full");
        }
        // /dev/full opens normally but refuses writes for lack of space, so the failure comes
        // after a successful open. 2000 messages of 200 characters make 400,000 bytes, too much to
        // pass as one small write.
        EventRows rows;
        for (int i = 0; i < 2000; ++i) {
            rows.append(
                make_row("2024-03-05 14:07:09", "System", "Error", i, "P", QString(200, u'm')));
        }
        window_->_post_table(rows);
        script_->answer = QStringLiteral("/dev/full");
        window_->export_csv();
        QCOMPARE(window_->status_label->text(), QStringLiteral("Export CSV Error"));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::shared_ptr<SaveDialogScript> script_;
    std::unique_ptr<EventLogViewer> window_;
};

// The window needs the QApplication that QTEST_MAIN creates.
QTEST_MAIN(CsvExportTest)
#include "test_csv_export.moc"
