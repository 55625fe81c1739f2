// ravelstone-search, run as a separate program without a display: the same rows as the window
// for the same filter values (its CSV against the window's Export CSV), its refusals and exit
// codes, the channel list, JSON lines, and the progress line.

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <nlohmann/json.hpp>

#ifndef Q_OS_WIN
#include <signal.h>
#endif

#include "app/event_log_viewer.h"
#include "platform/event_platform.h"
#include "platform/offline/offline_store.h"
#include "results/csv_writer.h"
#include "search/search_options.h"
#include "sources/catalogue.h"
#include "support/advanced_dialog_driver.h"
#include "support/event_xml.h"
#include "support/evtx_bytes.h"
#include "support/results_fixtures.h"
#include "support/time_zone.h"
#include "support/window_fixture.h"

using namespace ravelstone;
using test::EventXml;

namespace {

// Both programs run in this zone, away from UTC, so that both turn the stored UTC times into
// the same local ones. The store is generated at kNowText, which is kNow on the local clock.
constexpr const char* kZone = "Europe/Berlin";
const QString kNowText = QStringLiteral("2024-03-05T13:07:09Z");
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QStringList kLevels{"Critical", "Error", "Warning", "Information", "Verbose"};
const QStringList kStoreChannels{"Microsoft-Windows-PowerShell/Operational",
                                 "Microsoft-Windows-Sysmon/Operational",
                                 "Microsoft-Windows-TaskScheduler/Operational",
                                 "Microsoft-Windows-Windows Defender/Operational"};

QString built(const QString& relative) {
    QString path = qEnvironmentVariable("RAVELSTONE_BINARY_DIR") + u'/' + relative;
#ifdef Q_OS_WIN
    path += QStringLiteral(".exe");
#endif
    return path;
}

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// The program's environment: no display of any kind, no store from outside, the test's zone.
QProcessEnvironment cli_environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                             "RAVELSTONE_LOG_STORE", "RAVELSTONE_SEARCH_PROGRESS_MS"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("TZ"), QString::fromLatin1(kZone));
    return env;
}

// Runs ravelstone-search; with `out_file`, its standard output goes to that file.
Run run_cli(const QStringList& arguments, const QProcessEnvironment& env = cli_environment(),
            const QString& out_file = {}) {
    QProcess process;
    process.setProcessEnvironment(env);
    if (!out_file.isEmpty()) {
        process.setStandardOutputFile(out_file, QIODevice::Truncate);
    }
    process.start(built(QStringLiteral("ravelstone-search")), arguments);
    Run run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        run.err = process.errorString().toUtf8();
        return run;
    }
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString run_text(const Run& run) {
    return QStringLiteral("exit %1, stderr: %2").arg(run.code).arg(QString::fromUtf8(run.err));
}

}  // namespace

class SearchCliTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameCsvAsTheWindowsExport_data();
    void sameCsvAsTheWindowsExport();
    void classicRegimesAndExactBytes_data();
    void classicRegimesAndExactBytes();
    void refusalsAndExitCodes_data();
    void refusalsAndExitCodes();
    void storeFromTheEnvironment();
    void listChannels();
    void jsonLinesCarryTheSameRows_data();
    void jsonLinesCarryTheSameRows();
    void contentColumnsAndXml();
    void progressLineOnlyWhenWritingToAFile();
    void logPathsThatCannotBeSearched_data();
    void logPathsThatCannotBeSearched();
    void timelineOfChannels();
    void skippedRecordsOnStandardError();
    void clockOfTheLogs();
    void interruptLeavesWholeRows_data();
    void interruptLeavesWholeRows();
    void help();

private:
    QTemporaryDir _dir;
    QString _store;  // generated
    QString _small;  // hand-written
};

void SearchCliTest::initTestCase() {
    QVERIFY(_dir.isValid());
    QVERIFY(QFileInfo(built(QStringLiteral("ravelstone-search"))).isExecutable());
    _store = _dir.filePath(QStringLiteral("store"));
    QProcess generator;
    generator.start(built(QStringLiteral("tools/ravelstone-demo-logs")),
                    {"--out", _store, "--events", "3000", "--seed", "7", "--now", kNowText});
    QVERIFY2(generator.waitForFinished(120000), qPrintable(generator.errorString()));
    QCOMPARE(generator.exitCode(), 0);

    // Application's events are older than System's; one message needs quoting and holds a
    // line break (which the XML reader hands over as one LF); Security is empty.
    _small = _dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(_small));
    std::vector<EventXml> application;
    std::vector<EventXml> system;
    for (int i = 1; i <= 3; ++i) {
        application.push_back(
            EventXml()
                .channel("Application")
                .provider("App, Inc.")
                .id(1000 + i)
                .level(i == 3 ? 2 : 4)
                .record(i)
                .time("2024-03-05T10:00:0" + std::to_string(i) + ".5Z")
                .data(i == 3 ? "Disk \"C:\" full,\r\nretrying" : "started " + std::to_string(i)));
        system.push_back(EventXml()
                             .channel("System")
                             .id(7036)
                             .record(i)
                             .time("2024-03-05T11:00:0" + std::to_string(i) + "Z")
                             .data("service " + std::to_string(i)));
    }
    QVERIFY(test::write_log(_small, "Application", application));
    QVERIFY(test::write_log(_small, "System", system, "Events"));
    QVERIFY(test::write_log(_small, "Security", {}, "Events"));
}

void SearchCliTest::sameCsvAsTheWindowsExport_data() {
    QTest::addColumn<QString>("channel");  // the window's channel; a path goes through the dialog
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("event_id");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("levels");  // checked in the window
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("arguments");  // the same values as options

    const QString day = QStringLiteral("2024-03-04 14:07:09");
    const QString week = QStringLiteral("2024-02-27 14:07:09");
    const QString month = QStringLiteral("2024-02-04 14:07:09");
    const QString now = QStringLiteral("2024-03-05 14:07:09");
    const QString powershell = QStringLiteral("Microsoft-Windows-PowerShell/Operational");
    const QString sysmon = QStringLiteral("Microsoft-Windows-Sysmon/Operational");

    QTest::newRow("All, one day") << "All"
                                  << ""
                                  << ""
                                  << "" << kLevels << 100 << day << now
                                  << QStringList{"--from", day, "--to", now};
    QTest::newRow("System, one week")
        << "System"
        << ""
        << ""
        << "" << kLevels << 100 << week << now
        << QStringList{"--channel", "System", "--from", week, "--to", now};
    QTest::newRow("PowerShell channel with a query")
        << powershell << "  ScriptBlock "
        << ""
        << "" << kLevels << 40 << month << now
        << QStringList{"--channel", powershell, "--query", "  ScriptBlock ", "--max",
                       "40",        "--from",   month,     "--to",           now};
    QTest::newRow("All, Error and Warning")
        << "All"
        << ""
        << ""
        << "" << QStringList{"Error", "Warning"} << 50 << month << now
        << QStringList{"--levels", "Error,Warning", "--max", "50", "--from", month, "--to", now};
    QTest::newRow("Security, Event ID 4624")
        << "Security"
        << ""
        << "4624"
        << "" << kLevels << 20 << week << now
        << QStringList{"--channel", "Security", "--event-id", "4624", "--max",
                       "20",        "--from",   week,         "--to", now};
    QTest::newRow("Sysmon, Event ID 3, every level")
        << sysmon << ""
        << "3"
        << "" << QStringList{} << 100 << month << now
        << QStringList{"--channel",  "Advanced: " + sysmon,
                       "--event-id", "3",
                       "--levels",   "",
                       "--from",     month,
                       "--to",       now};
    QTest::newRow("Security, Event ID list")
        << "Security"
        << ""
        << "4624,4625,4670-4680,-4634"
        << "" << kLevels << 40 << month << now
        << QStringList{"--channel", "Security", "--event-id", "4624,4625,4670-4680,-4634",
                       "--max",     "40",       "--from",     month,
                       "--to",      now};
    QTest::newRow("Sysmon, Event ID list and data terms")
        << sysmon << ""
        << "1, 3"
        << "CommandLine~\".EXE\"" << kLevels << 30 << month << now
        << QStringList{"--channel", sysmon, "--event-id", "1, 3", "--data", "CommandLine~\".EXE\"",
                       "--max",     "30",   "--from",     month,  "--to",   now};
}

void SearchCliTest::sameCsvAsTheWindowsExport() {
    QFETCH(QString, channel);
    QFETCH(QString, query);
    QFETCH(QString, event_id);
    QFETCH(QString, data);
    QFETCH(QStringList, levels);
    QFETCH(int, max);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, arguments);

    const QString exported = _dir.filePath(QStringLiteral("window.csv"));
    testing::WindowFactory factory;
    testing::ManualClock clock(kNow);
    factory.now = clock.function();
    factory.save_file_name = [exported](QWidget*, const QString&, const QString&, const QString&) {
        return exported;
    };
    const auto window =
        factory.make(std::make_shared<platform::OfflineLogStore>(_store.toStdString()));
    EventLogViewer& w = *window;
    QVERIFY(testing::wait_until_idle(w));

    w.dtFrom->setDateTime(QDateTime::fromString(from, kTimeFormat));
    w.dtTo->setDateTime(QDateTime::fromString(to, kTimeFormat));
    testing::AdvancedDialogDriver dialogs;
    if (channel.contains(u'/')) {
        dialogs.answer(testing::AdvancedDialogDriver::pick(channel));
        w.cboChannel->setCurrentIndex(w.cboChannel->findText(EventLogViewer::ADV_ITEM));
    } else {
        w.cboChannel->setCurrentIndex(w.cboChannel->findText(channel));
    }
    w.txtSearch->setText(query);
    w.txtEventId->setText(event_id);
    w.txtData->setText(data);
    for (int i = 0; i < kLevels.size(); ++i) {
        if (!levels.contains(kLevels[i])) {
            w._toggle_level_check(w.cboLevels->model()->index(i, 0));
        }
    }
    while (w.max_records > max) {
        w.btnDecRecords->click();
    }
    QVERIFY(testing::wait_until_idle(w));
    w.export_csv();
    QCOMPARE(w.status_label->text(), QStringLiteral("Exported to window.csv"));
    const QByteArray expected = test::file_bytes(exported);
    QVERIFY2(expected.count('\n') >= 3, expected.constData());  // the header and rows

    const Run run = run_cli(QStringList{"--store", _store} + arguments);
    QVERIFY2(run.code == 0, qPrintable(run_text(run)));
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, expected);
}

void SearchCliTest::classicRegimesAndExactBytes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("csv");
    const QByteArray header("Time,Channel,Level,Event ID,User,Provider,Message\r\n");
    const QByteArray app3(
        "2024-03-05 11:00:03,Application,Error,1003,,\"App, Inc.\",\"Disk \"\"C:\"\" full, "
        "retrying\"\r\n");
    const QByteArray app2(
        "2024-03-05 11:00:02,Application,Information,1002,,\"App, Inc.\",started 2\r\n");
    const QByteArray sys3(
        "2024-03-05 12:00:03,System,Information,7036,,Service Control Manager,service 3\r\n");
    const QByteArray sys2(
        "2024-03-05 12:00:02,System,Information,7036,,Service Control Manager,service 2\r\n");
    // "All" takes a share of each log, then the newest; "" fills one total from Application
    // first; an unknown name reads Application under that name.
    QTest::newRow("All") << QStringList{"--channel", "All", "--max", "2"} << header + sys3 + sys2;
    QTest::newRow("empty channel")
        << QStringList{"--channel", "", "--max", "2"} << header + app3 + app2;
    QTest::newRow("unknown classic name")
        << QStringList{"--channel", "Setup", "--max", "1"}
        << header + QByteArray(app3).replace("Application", "Setup");
    QTest::newRow("query and level")
        << QStringList{"--query", "DISK", "--levels", "error"} << header + app3;
    QTest::newRow("nothing in range")
        << QStringList{"--from", "2024-03-05 13:00", "--to", "2024-03-05 14:00"} << header;
}

void SearchCliTest::classicRegimesAndExactBytes() {
    QFETCH(QStringList, arguments);
    if (!arguments.contains(QStringLiteral("--from"))) {
        arguments << "--from"
                  << "2024-03-05 00:00"
                  << "--to"
                  << "2024-03-06 00:00";
    }
    const Run run = run_cli(QStringList{"--store", _small} + arguments);
    QVERIFY2(run.code == 0, qPrintable(run_text(run)));
    QCOMPARE(run.err, QByteArray());
    QTEST(run.out, "csv");
}

void SearchCliTest::refusalsAndExitCodes_data() {
    QTest::addColumn<QStringList>("arguments");  // {store} is the generated store
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");  // the whole standard error, without its line break

    const QStringList store{"--store", "{store}"};
    QTest::newRow("unknown option") << store + QStringList{"--colour", "red"} << 2
                                    << "ravelstone-search: Unknown option 'colour'.";
    QTest::newRow("missing value") << store + QStringList{"--levels"} << 2
                                   << "ravelstone-search: Missing value after '--levels'.";
    QTest::newRow("bad range") << store + QStringList{"--range", "1w"} << 2
                               << "ravelstone-search: --range: '1w' is not one of 1h, 24h, 7d, "
                                  "30d";
    QTest::newRow("bad level") << store + QStringList{"--levels", "Fatal"} << 2
                               << "ravelstone-search: --levels: 'Fatal' is not a level "
                                  "(Critical, Error, Warning, Information, Verbose)";
    QTest::newRow("bad event id") << store + QStringList{"--event-id", "4625a"} << 2
                                  << "ravelstone-search: --event-id: invalid literal for an "
                                     "Event ID: '4625a'";
    QTest::newRow("bad event id list")
        << store + QStringList{"--event-id", "4624,abc"} << 2
        << "ravelstone-search: --event-id: 'abc' is not an Event ID (0 to 4294967295) or a range "
           "of them";
    QTest::newRow("event id beyond the field")
        << store + QStringList{"--event-id", "4294967296"} << 2
        << "ravelstone-search: --event-id: '4294967296' is not an Event ID (0 to 4294967295) or "
           "a range of them";
    // As the window's status line says it; nothing is read.
    QTest::newRow("bad data term")
        << store + QStringList{"--data", "LogonType=3 CommandLine~\"vss"} << 2
        << "ravelstone-search: Event data term 'CommandLine~\"vss': the quote is not closed";
    QTest::newRow("doubled operator in a data term")
        << store + QStringList{"--data", "Name~=x"} << 2
        << "ravelstone-search: Event data term 'Name~=x': '~=' is no operator (quote a value that "
           "begins with '=')";
    QTest::newRow("empty data word")
        << store + QStringList{"--data", "\"\""} << 2
        << "ravelstone-search: Event data term '\"\"': an empty word, which every event holds";
    QTest::newRow("bad max") << store + QStringList{"--max", "ten"} << 2
                             << "ravelstone-search: --max: 'ten' is not a whole number from 1 "
                                "up";
    QTest::newRow("inverted range")
        << store + QStringList{"--from", "2024-03-05 14:00", "--to", "2024-03-05 13:00:30"} << 2
        << "ravelstone-search: --from/--to: Invalid range. (2024-03-05 14:00:00 is not earlier "
           "than 2024-03-05 13:00:30)";
    QTest::newRow("equal ends")
        << store + QStringList{"--from", "2024-03-05 14:00", "--to", "2024-03-05 14:00:00"} << 2
        << "ravelstone-search: --from/--to: Invalid range. (2024-03-05 14:00:00 is not earlier "
           "than 2024-03-05 14:00:00)";
}

void SearchCliTest::refusalsAndExitCodes() {
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    arguments.replaceInStrings(QStringLiteral("{store}"), _store);
    const Run run = run_cli(arguments);
    QCOMPARE(run.code, code);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(QString::fromUtf8(run.err),
             message.replace(QStringLiteral("{store}"), _store) + u'\n');
}

void SearchCliTest::storeFromTheEnvironment() {
    const QStringList range{"--from", "2024-03-04 14:07:09", "--to", "2024-03-05 14:07:09"};
    const Run named = run_cli(QStringList{"--store", _store} + range);
    QCOMPARE(named.code, 0);
    QVERIFY(named.out.count('\n') > 10);

    QProcessEnvironment env = cli_environment();
    env.insert(QStringLiteral("RAVELSTONE_LOG_STORE"), _store);
    const Run from_env = run_cli(range, env);
    QCOMPARE(from_env.code, 0);
    QCOMPARE(from_env.out, named.out);

    // --store wins over the environment.
    env.insert(QStringLiteral("RAVELSTONE_LOG_STORE"), _small);
    const Run both = run_cli(QStringList{"--store", _store} + range, env);
    QCOMPARE(both.out, named.out);
    env.insert(QStringLiteral("RAVELSTONE_LOG_STORE"), _dir.filePath(QStringLiteral("none")));
    QCOMPARE(run_cli(range, env).code, 1);
}

// The list the advanced channel dialog offers for the same store.
void SearchCliTest::listChannels() {
    const Run run = run_cli({"--list-channels", "--store", _store});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(QString::fromUtf8(run.out), kStoreChannels.join(u'\n') + u'\n');
    platform::OfflineLogStore store(_store.toStdString());
    QCOMPARE(QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts),
             sources::get_advanced_providers(store));

    // A store of classic logs only: the two channels always offered.
    const Run classic = run_cli({"--list-channels", "--store", _small});
    QCOMPARE(classic.code, 0);
    QCOMPARE(classic.out, QByteArray("Microsoft-Windows-PowerShell/Operational\n"
                                     "Microsoft-Windows-Sysmon/Operational\n"));
}

void SearchCliTest::jsonLinesCarryTheSameRows_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("All") << QStringList{"--range", "30d", "--max", "200"};
    QTest::newRow("PowerShell") << QStringList{
        "--channel", "Microsoft-Windows-PowerShell/Operational",
        "--from",    "2024-02-04 14:07:09",
        "--to",      "2024-03-05 14:07:09",
        "--levels",  ""};
}

// Each JSON object, written back as a CSV line, is the CSV line of the same row.
void SearchCliTest::jsonLinesCarryTheSameRows() {
    QFETCH(QStringList, arguments);
    arguments << "--store" << _store;
    if (arguments.contains(QStringLiteral("--range"))) {
        // The two runs read the clock apart: pin the range both runs see.
        const qsizetype at = arguments.indexOf(QStringLiteral("--range"));
        arguments.remove(at, 2);
        arguments << "--from"
                  << "2024-02-04 14:07:09"
                  << "--to"
                  << "2024-03-05 14:07:09";
    }
    const Run csv = run_cli(arguments);
    const Run jsonl = run_cli(arguments + QStringList{"--format", "jsonl"});
    QCOMPARE(csv.code, 0);
    QCOMPARE(jsonl.code, 0);
    QCOMPARE(jsonl.err, QByteArray());

    QByteArray rebuilt = csv_line(csv_header());
    bool line_breaks_kept = false;
    const QList<QByteArray> lines = jsonl.out.split('\n');
    QCOMPARE(lines.last(), QByteArray());  // every object ends with a line break
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const nlohmann::json row = nlohmann::json::parse(lines[i].toStdString());
        // The seven fields, the eleven System fields, the data and the file of the event.
        QCOMPARE(row.size(), std::size_t(20));
        QVERIFY(row.at("Data").is_object());
        QVERIFY(!row.at("File").get<std::string>().empty());
        const auto text = [&row](const char* key) {
            return QString::fromStdString(row.at(key).get<std::string>());
        };
        // To the millisecond, with the clock's offset: "2024-03-05T14:07:09.250+01:00".
        const QDateTime time = QDateTime::fromString(text("Time"), Qt::ISODateWithMs);
        QVERIFY2(time.isValid() && text("Time").size() == 29, qPrintable(text("Time")));
        QVERIFY(row.at("EventID").is_number_integer());
        line_breaks_kept = line_breaks_kept || text("Message").contains(QStringLiteral("\r\n"));
        rebuilt += csv_line({time.toString(kTimeFormat), text("Channel"), text("Level"),
                             QString::number(row.at("EventID").get<qint64>()), text("User"),
                             text("Provider"), text("Message")});
    }
    QVERIFY(lines.size() > 10);
    QCOMPARE(rebuilt, csv.out);
    if (arguments.contains(QStringLiteral("--channel"))) {
        QVERIFY(line_breaks_kept);  // PowerShell's messages span lines; CSV made them blanks
    }
}

// --columns appends the System fields to the same CSV lines; --format xml writes the same events.
void SearchCliTest::contentColumnsAndXml() {
    const QStringList arguments{"--store",   _store,
                                "--channel", "Security",
                                "--from",    "2024-02-04 14:07:09",
                                "--to",      "2024-03-05 14:07:09"};
    const Run csv = run_cli(arguments);
    const Run wide = run_cli(arguments + QStringList{"--columns", "Computer,RecordID,EventData"});
    const Run xml = run_cli(arguments + QStringList{"--format", "xml"});
    QCOMPARE(wide.code, 0);
    QCOMPARE(xml.code, 0);
    const QList<QByteArray> plain = csv.out.split('\n');
    const QList<QByteArray> extended = wide.out.split('\n');
    QCOMPARE(extended.size(), plain.size());
    QVERIFY(plain.size() > 10);
    QVERIFY(extended[0].startsWith(plain[0].chopped(1) + ",Computer,RecordID,EventData"));
    // Each Security row names its computer; those with EventData carry its insertion strings.
    for (qsizetype i = 1; i + 1 < extended.size(); ++i) {
        QVERIFY2(extended[i].startsWith(plain[i].chopped(1) + ','), extended[i].constData());
        QVERIFY2(extended[i].contains(",WS01.corp.contoso.com,") &&
                     (extended[i].contains("1: ") || extended[i].contains(",1102,")),
                 extended[i].constData());
    }
    QXmlStreamReader reader(xml.out);
    qsizetype events = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"Event") {
            ++events;
        }
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(events, plain.size() - 2);  // the header and the empty piece after the last line
}

void SearchCliTest::progressLineOnlyWhenWritingToAFile() {
    const QStringList arguments{
        "--store", _store, "--from", "2024-03-04 14:07:09", "--to", "2024-03-05 14:07:09"};
    QProcessEnvironment env = cli_environment();
    env.insert(QStringLiteral("RAVELSTONE_SEARCH_PROGRESS_MS"), QStringLiteral("0"));

    const Run piped = run_cli(arguments, env);
    QCOMPARE(piped.code, 0);
    QCOMPARE(piped.err, QByteArray());

    const QString file = _dir.filePath(QStringLiteral("rows.csv"));
    const Run to_file = run_cli(arguments, env, file);
    QCOMPARE(to_file.code, 0);
    QCOMPARE(test::file_bytes(file), piped.out);
    // The window's status line for the same search.
    const QRegularExpression status(
        QStringLiteral(
            "^%1 events \u2022 2024-03-04 14:07 \u2192 2024-03-05 14:07 \u2022 \\d+ ms\\n$")
            .arg(piped.out.count('\n') - 1));
    QVERIFY2(status.match(QString::fromUtf8(to_file.err)).hasMatch(), to_file.err.constData());
}

void SearchCliTest::logPathsThatCannotBeSearched_data() {
    QTest::addColumn<QStringList>("stores");  // {dir} is the test's folder
    QTest::newRow("missing folder") << QStringList{"{dir}/none"};
    QTest::newRow("missing file after a good folder") << QStringList{"{dir}/small", "{dir}/a.evtx"};
    QTest::newRow("empty folder") << QStringList{"{dir}/empty"};
    QTest::newRow("folder without a log") << QStringList{"{dir}/notes"};
    QTest::newRow("file that is no log") << QStringList{"{dir}/notes/notes.txt"};
}

// Each is named on standard error with exit status 1 before anything is written, a search or
// the channel list alike.
void SearchCliTest::logPathsThatCannotBeSearched() {
    QFETCH(QStringList, stores);
    QVERIFY(QDir(_dir.path()).mkpath(QStringLiteral("empty")));
    QVERIFY(QDir(_dir.path()).mkpath(QStringLiteral("notes")));
    QFile notes(_dir.filePath(QStringLiteral("notes/notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not an event log\n") > 0);
    notes.close();
    stores.replaceInStrings(QStringLiteral("{dir}"), _dir.path());
    for (const QStringList& action :
         {QStringList{"--range", "30d"}, QStringList{"--list-channels"}}) {
        QStringList arguments = action;
        for (const QString& store : stores) {
            arguments << "--store" << store;
        }
        const Run run = run_cli(arguments);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QByteArray());
        const QString err = QString::fromUtf8(run.err);
        QVERIFY2(err.startsWith(QStringLiteral("ravelstone-search: ")) && err.count(u'\n') == 1,
                 qPrintable(err));
        QVERIFY2(err.contains(QFileInfo(stores.last()).fileName()), qPrintable(err));
    }
}

// Several --channel options read one timeline, newest first, with one cap; '*' reads them all.
void SearchCliTest::timelineOfChannels() {
    const QStringList range{"--store",          _small,     "--from", "2024-03-05 00:00", "--to",
                            "2024-03-05 23:00", "--format", "jsonl"};
    const auto channels_and_ids = [](const QByteArray& out) {
        QStringList rows;
        for (const QByteArray& line : out.split('\n')) {
            if (!line.isEmpty()) {
                const nlohmann::json row = nlohmann::json::parse(line.toStdString());
                rows << QString::fromStdString(row.at("Channel").get<std::string>()) + u'/' +
                            QString::number(row.at("EventID").get<qint64>());
            }
        }
        return rows;
    };
    const Run two = run_cli(
        range + QStringList{"--channel", "Application", "--channel", "System", "--max", "4"});
    QVERIFY2(two.code == 0, qPrintable(run_text(two)));
    QCOMPARE(channels_and_ids(two.out),
             (QStringList{"System/7036", "System/7036", "System/7036", "Application/1003"}));
    const Run every = run_cli(range + QStringList{"--channel", "*", "--levels", ""});
    QVERIFY2(every.code == 0, qPrintable(run_text(every)));
    QCOMPARE(channels_and_ids(every.out),
             (QStringList{"System/7036", "System/7036", "System/7036", "Application/1003",
                          "Application/1002", "Application/1001"}));
    // A channel the logs do not have is named; the others' rows stand.
    const Run missing = run_cli(range + QStringList{"--channel", "No/Such", "--channel", "System"});
    QCOMPARE(missing.code, 0);
    QCOMPARE(channels_and_ids(missing.out).size(), 3);
    QVERIFY2(missing.err.startsWith("ravelstone-search: channel skipped: No/Such: "),
             missing.err.constData());
    QCOMPARE(
        run_cli(range + QStringList{"--channel", "No/Such", "--channel", "System", "--quiet"}).err,
        QByteArray());
}

// Records a search skips as damaged are named on standard error, one line for the file, after
// the rows; --quiet silences it, and a sound file gives none.
void SearchCliTest::skippedRecordsOnStandardError() {
    const QString store = _dir.filePath(QStringLiteral("skipping"));
    QVERIFY(QDir().mkpath(store));
    for (const bool undecodable : {false, true}) {
        const test::Bytes bytes = test::evtx_file({test::chunk_of_small_events(1, undecodable)});
        QFile file(QDir(store).filePath(undecodable ? "Undecodable.evtx" : "Sound.evtx"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qint64>(bytes.size())),
                 static_cast<qint64>(bytes.size()));
    }
    const QStringList range{"--store",          store,  "--from",
                            "2024-03-05 00:00", "--to", "2024-03-05 23:00"};
    const Run damaged = run_cli(range + QStringList{"--channel", "Undecodable"});
    QVERIFY2(damaged.code == 0, qPrintable(run_text(damaged)));
    const QString err = QString::fromUtf8(damaged.err);
    QVERIFY2(
        err.startsWith(QStringLiteral("ravelstone-search: Undecodable.evtx: 1 record skipped in "
                                      "chunk 0 at file offset 0x1000 (record 2 at ")) &&
            err.count(u'\n') == 1,
        qPrintable(err));
    const Run quiet = run_cli(range + QStringList{"--channel", "Undecodable", "--quiet"});
    QCOMPARE(quiet.code, 0);
    QCOMPARE(quiet.err, QByteArray());
    const Run sound = run_cli(range + QStringList{"--channel", "Sound"});
    QVERIFY2(sound.code == 0 && sound.err.isEmpty(), qPrintable(run_text(sound)));
}

// --now moves what the presets count from; on collected logs, without it, their newest event
// does (System's last, 12:00:03 local).
void SearchCliTest::clockOfTheLogs() {
    const Run pinned =
        run_cli({"--store", _small, "--now", "2024-03-05 12:00:03", "--range", "1h"});
    QVERIFY2(pinned.code == 0, qPrintable(run_text(pinned)));
    QCOMPARE(pinned.out.count('\n'), 1 + 3 + 1);  // the header, System's three, Application's 1003
    const Run earlier = run_cli({"--store", _small, "--now", "2024-03-05 11:30", "--range", "1h"});
    QCOMPARE(earlier.out.count('\n'), 1 + 3);
    const Run logs_clock = run_cli({"--store", _small, "--range", "1h"});
    QCOMPARE(logs_clock.out, pinned.out);
}

void SearchCliTest::interruptLeavesWholeRows_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << "csv";
    QTest::newRow("xml") << "xml";
}

// The program writes its first rows while it still searches: the test reads them, then leaves
// the pipe unread, so that the program cannot get far, and interrupts it. What it wrote is whole
// rows and the format's end, with exit status 130.
void SearchCliTest::interruptLeavesWholeRows() {
#ifdef Q_OS_WIN
    QSKIP("sends SIGINT");
#else
    QFETCH(QString, format);
    const QString big = _dir.filePath(QStringLiteral("big"));
    constexpr int kEvents = 30000;
    if (!QFileInfo::exists(big)) {
        QProcess generator;
        generator.start(built(QStringLiteral("tools/ravelstone-demo-logs")),
                        {"--out", big, "--events", QString::number(kEvents), "--seed", "3", "--now",
                         kNowText, "--format", "evtx", "--only", "Security"});
        QVERIFY2(generator.waitForFinished(120000), qPrintable(generator.errorString()));
        QCOMPARE(generator.exitCode(), 0);
    }
    QProcess process;
    process.setProcessEnvironment(cli_environment());
    process.start(built(QStringLiteral("ravelstone-search")),
                  {"--store", big, "--channel", "Security", "--now", "2024-03-05 14:07:09",
                   "--range", "30d", "--max", "1000000", "--levels", "", "--format", format});
    QByteArray out;
    while (out.count('\n') < 3 && process.waitForReadyRead(60000)) {
        out += process.readAllStandardOutput();
    }
    QVERIFY2(out.count('\n') >= 3, process.readAllStandardError().constData());
    QCOMPARE(process.state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    QVERIFY(process.waitForFinished(60000));
    out += process.readAllStandardOutput();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    QVERIFY2(out.count('\n') < kEvents / 2, qPrintable(QString::number(out.count('\n'))));
    if (format == QLatin1String("csv")) {
        QVERIFY(out.endsWith("\r\n"));
        const QList<QByteArray> lines = out.split('\n');
        for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
            QVERIFY2(lines[i].startsWith("20") && lines[i].endsWith('\r') &&
                         lines[i].contains(",Security,"),
                     lines[i].constData());
        }
    } else {
        QVERIFY(out.endsWith("</Events>\n"));
        QXmlStreamReader reader(out);
        while (!reader.atEnd()) {
            reader.readNext();
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    }
#endif
}

void SearchCliTest::help() {
    const Run run = run_cli({"--help"});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(QString::fromUtf8(run.out), search_options_help());
}

int main(int argc, char** argv) {
    ravelstone::test_support::use_time_zone(kZone);
    QApplication app(argc, argv);
    SearchCliTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_search_cli.moc"
