// The clock times are shown on, whole: for the local clock, UTC and a named zone with daylight
// saving (Europe/Berlin), the window over a real store (its From/To editors and their preset
// range, the table, the pane, the status line, Export CSV) and ravelstone-search with --tz (the
// same CSV, and JSON lines to the millisecond with the clock's offset). The machine runs in New
// York, so that neither UTC nor Berlin is its own clock, and the store's events lie in the hour
// Berlin shows twice.
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <nlohmann/json.hpp>

#include "app/event_log_viewer.h"
#include "platform/offline/offline_store.h"
#include "results/event_view.h"
#include "search/search_options.h"
#include "support/event_xml.h"
#include "support/results_fixtures.h"
#include "support/time_zone.h"
#include "support/window_fixture.h"

using namespace ravelstone;
using test::EventXml;

namespace {

constexpr const char* kMachineZone = "America/New_York";
// The window's clock, and "now" of the command line: 22:10 in New York, 03:10 in Berlin.
const QDateTime kNow(QDate(2024, 10, 27), QTime(2, 10), Qt::UTC);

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

Run run_cli(const QStringList& arguments, const QString& machine_zone = kMachineZone) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                             "RAVELSTONE_LOG_STORE", "RAVELSTONE_SEARCH_PROGRESS_MS"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("TZ"), machine_zone);
    QProcess process;
    process.setProcessEnvironment(env);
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

bool write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList column(const QTableWidget& table, int col) {
    QStringList texts;
    for (int r = 0; r < table.rowCount(); ++r) {
        texts << table.item(r, col)->text();
    }
    return texts;
}

QString pane_value(const EventLogViewer& w, const QString& name) {
    const QTreeWidgetItem* system = w.event_pane->fields->topLevelItem(0);
    for (int i = 0; system && i < system->childCount(); ++i) {
        if (system->child(i)->text(0) == name) {
            return system->child(i)->text(1);
        }
    }
    return QString();
}

}  // namespace

class TimeZonesTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void eachClockThroughWindowAndCommandLine_data();
    void eachClockThroughWindowAndCommandLine();
    void machineZoneStillSetsTheLocalClock();
    void unknownZoneIsABadOption_data();
    void unknownZoneIsABadOption();

private:
    QTemporaryDir _dir;
    QString _store;
};

void TimeZonesTest::initTestCase() {
    QVERIFY(_dir.isValid());
    _store = _dir.filePath(QStringLiteral("store"));
    QVERIFY(QDir().mkpath(_store));
    // Oldest first. In Berlin the last three are 02:30 (summer), 02:30 (winter) and 02:59:59.
    std::vector<EventXml> events;
    std::uint64_t record = 1;
    for (const auto& [time, message] : {std::pair{"2024-10-26T12:00:00.0000000Z", "older"},
                                        std::pair{"2024-10-27T00:30:00.1250000Z", "first pass"},
                                        std::pair{"2024-10-27T01:30:00.5000000Z", "second pass"},
                                        std::pair{"2024-10-27T01:59:59.9990000Z", "last"}}) {
        events.push_back(EventXml()
                             .channel("Application")
                             .provider("P")
                             .id(1000)
                             .level(4)
                             .record(record++)
                             .time(time)
                             .data(message)
                             .message(message));
    }
    QVERIFY(test::write_log(_store, "Application", events));
}

void TimeZonesTest::eachClockThroughWindowAndCommandLine_data() {
    QTest::addColumn<QString>("zone");  // settings.json's "time_zone"; empty: none
    QTest::addColumn<QString>("from");  // the editors after start-up: "Last 1h"
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("status_zone");  // after To in the status line
    QTest::addColumn<QStringList>("times");    // the table's, newest first
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("json_times");  // the channel reader's, to the millisecond
    // The local clock reads as it always did: no member in the file, nothing after To.
    QTest::newRow("local") << QString() << "2024-10-26 21:10"
                           << "2024-10-26 22:10" << QString()
                           << QStringList{"2024-10-26 21:59:59", "2024-10-26 21:30:00"}
                           << QStringList{"last", "second pass"}
                           << QStringList{"2024-10-26T21:59:59.999-04:00",
                                          "2024-10-26T21:30:00.500-04:00"};
    QTest::newRow("UTC") << "UTC"
                         << "2024-10-27 01:10"
                         << "2024-10-27 02:10"
                         << " UTC" << QStringList{"2024-10-27 01:59:59", "2024-10-27 01:30:00"}
                         << QStringList{"last", "second pass"}
                         << QStringList{"2024-10-27T01:59:59.999+00:00",
                                        "2024-10-27T01:30:00.500+00:00"};
    // 03:10 in winter time: an hour back on that clock is 02:10, whose first pass (summer time)
    // starts the range, so both passes of 02:30 lie in it, each with its own offset.
    QTest::newRow("Europe/Berlin")
        << "Europe/Berlin"
        << "2024-10-27 02:10"
        << "2024-10-27 03:10"
        << " Europe/Berlin"
        << QStringList{"2024-10-27 02:59:59", "2024-10-27 02:30:00", "2024-10-27 02:30:00"}
        << QStringList{"last", "second pass", "first pass"}
        << QStringList{"2024-10-27T02:59:59.999+01:00", "2024-10-27T02:30:00.500+01:00",
                       "2024-10-27T02:30:00.125+02:00"};
}

void TimeZonesTest::eachClockThroughWindowAndCommandLine() {
    QFETCH(QString, zone);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, status_zone);
    QFETCH(QStringList, times);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, json_times);

    const QString exported = _dir.filePath(QStringLiteral("window.csv"));
    testing::WindowFactory factory;
    if (!zone.isEmpty()) {
        QVERIFY(write_file(factory.settings_file(),
                           QStringLiteral("{\"time_zone\": \"%1\"}").arg(zone).toUtf8()));
    }
    testing::ManualClock clock(kNow);
    factory.now = clock.function();
    factory.save_file_name = [exported](QWidget*, const QString&, const QString&, const QString&) {
        return exported;
    };
    const auto window =
        factory.make(std::make_shared<platform::OfflineLogStore>(_store.toStdString()));
    EventLogViewer& w = *window;
    QVERIFY(testing::wait_until_idle(w));
    // The store holds one log (under "All" every classic name would read it, as Windows does).
    w.cboChannel->setCurrentIndex(w.cboChannel->findText(QStringLiteral("Application")));
    QVERIFY(testing::wait_until_idle(w));

    // From and To show that clock's readings.
    QCOMPARE(w.dtFrom->text(), from);
    QCOMPARE(w.dtTo->text(), to);
    QCOMPARE(w.dtTo->timeSpec(), zone.isEmpty() ? Qt::LocalTime : Qt::UTC);
    // The status line names the clock when it is not the local one.
    const QString status = w.status_label->text();
    QVERIFY2(status.startsWith(QStringLiteral("%1 events \u2022 %2 \u2192 %3%4 \u2022 ")
                                   .arg(times.size())
                                   .arg(from, to, status_zone)) &&
                 status.endsWith(QStringLiteral(" ms")),
             qPrintable(status));
    // The table and the pane show the rows on it.
    QCOMPARE(column(*w.table, 0), times);
    QCOMPARE(column(*w.table, 6), messages);
    for (int r = 0; r < times.size(); ++r) {
        w.table->selectRow(r);
        QCOMPARE(pane_value(w, QStringLiteral("Time")), times[r]);
    }

    // The command line on the same clock writes what Export CSV writes.
    w.export_csv();
    QCOMPARE(w.status_label->text(), QStringLiteral("Exported to window.csv"));
    const QByteArray csv = test::file_bytes(exported);
    const QStringList on_clock{"--store", _store,
                               "--tz",    zone.isEmpty() ? "local" : zone,
                               "--now",   to + QStringLiteral(":00")};
    const Run run = run_cli(on_clock + QStringList{"--channel", "Application"});
    QVERIFY2(run.code == 0, run.err.constData());
    QCOMPARE(run.out, csv);
    QCOMPARE(QString::fromUtf8(csv).count(QStringLiteral("\r\n")), times.size() + 1);

    // JSON lines of the channel reader keep the milliseconds and the offset of each event.
    const Run jsonl =
        run_cli(on_clock + QStringList{"--channel", "Advanced: Application", "--format", "jsonl"});
    QVERIFY2(jsonl.code == 0, jsonl.err.constData());
    QStringList written;
    for (const QByteArray& line : jsonl.out.split('\n')) {
        if (!line.isEmpty()) {
            written << QString::fromStdString(
                nlohmann::json::parse(line.toStdString()).at("Time").get<std::string>());
        }
    }
    QCOMPARE(written, json_times);
}

void TimeZonesTest::machineZoneStillSetsTheLocalClock() {
    // TZ=UTC stands for --tz UTC, as it always did; only the status line differs, which names a
    // clock chosen by --tz.
    const QStringList search{"--store",  _store,  "--now",     "2024-10-27 02:10:00",
                             "--format", "jsonl", "--channel", "Application"};
    const Run by_tz = run_cli(search + QStringList{"--tz", "UTC"});
    const Run by_environment = run_cli(search, QStringLiteral("UTC"));
    QVERIFY2(by_tz.code == 0 && by_environment.code == 0, by_tz.err.constData());
    QVERIFY(by_tz.out.contains("\"Time\":\"2024-10-27T01:59:59.000+00:00\""));
    QCOMPARE(by_environment.out, by_tz.out);
}

void TimeZonesTest::unknownZoneIsABadOption_data() {
    QTest::addColumn<QString>("zone");
    QTest::newRow("unknown") << "Mars/Olympus_Mons";
    QTest::newRow("empty") << "";
    QTest::newRow("a path") << "../../../../etc/passwd";
}

void TimeZonesTest::unknownZoneIsABadOption() {
    QFETCH(QString, zone);
    const Run run = run_cli({"--store", _store, "--tz", zone});
    QCOMPARE(run.code, 2);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("ravelstone-search: --tz: '%1' is not a time zone (UTC, local, or a "
                            "zone name such as Europe/Berlin)\n")
                 .arg(zone));
    QVERIFY(search_options_help().contains(QStringLiteral("\n  --tz ZONE ")));
}

int main(int argc, char** argv) {
    ravelstone::test_support::use_time_zone(kMachineZone);
    QApplication app(argc, argv);
    TimeZonesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_time_zones.moc"
