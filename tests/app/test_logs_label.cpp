// What the status bar says about the logs open, and which clock the ranges go by: both as plain
// units over scripted overviews, in a fixed time zone.

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include "app/logs_choice.h"
#include "app/logs_clock.h"
#include "app/logs_label.h"
#include "support/time_zone.h"

using namespace ravelstone;
using platform::LogsOverview;

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, so the types used as
// columns that Qt does not know are declared here. The macro specialises a template in the global
// namespace and so has to stand outside any other.
Q_DECLARE_METATYPE(ravelstone::LogsChoice)
Q_DECLARE_METATYPE(std::optional<ravelstone::platform::LogsOverview>)
Q_DECLARE_METATYPE(std::optional<std::int64_t>)

namespace {

// 2021-03-05 13:07:09.500 UTC and 2021-03-01 10:00:00 UTC.
constexpr std::int64_t kNewest = 1614949629500;
// kNewest ends in half a second while this one is whole: the label shows minutes, the tooltip
// seconds, and logs_now has to keep the fraction.
constexpr std::int64_t kOldest = 1614592800000;

// Stores the path exactly as given. As an expected value it therefore shows whether
// choice_of_paths cleaned its input.
LogsChoice folder(const QString& path) {
    return {LogsChoice::Kind::Folder, {path}};
}

LogsChoice files(const QStringList& paths) {
    return {LogsChoice::Kind::Files, paths};
}

// The state stays at its default, which the label takes as logs that were read. Without events the
// two times are left untouched, which gives "no events" in place of a span.
LogsOverview ready(std::size_t files, bool with_events = true) {
    LogsOverview overview;
    overview.files = files;
    if (with_events) {
        overview.oldest_ms = kOldest;
        overview.newest_ms = kNewest;
    }
    return overview;
}

// Sets no file count and no times, as a failed label shows neither. An empty error leaves the
// tooltip check in labelText out.
LogsOverview failed(LogsOverview::State state, std::string error = {}) {
    LogsOverview overview;
    overview.state = state;
    overview.error = std::move(error);
    return overview;
}

}  // namespace

// Qt Test runs a slot ending in _data before the slot it is named after, which then runs once for
// each row; the other slots run once.
class LogsLabelTest final : public QObject {
    Q_OBJECT
private slots:
    void labelText_data();
    void labelText();
    void damagedFilesInTheTooltip();
    void clock_data();
    void clock();
    void choiceOfPaths();
    void droppedPaths();
};

void LogsLabelTest::labelText_data() {
    QTest::addColumn<LogsChoice>("logs");
    QTest::addColumn<bool>("reading");
    QTest::addColumn<std::optional<LogsOverview>>("overview");
    QTest::addColumn<QString>("text");

    // Shown to the minute in the zone main() sets: 13:07:09.500 reads as 13:07.
    const QString span = QStringLiteral("2021-03-01 10:00 \u2192 2021-03-05 13:07");
    const LogsChoice triage = folder(QStringLiteral("/cases/triage"));
    // The choice stays "this computer" in the row that uses this, so the folder's name can come
    // only from the overview's paths.
    LogsOverview store = ready(7);
    store.paths = {"/opt/ravelstone/demo-logs"};

    QTest::newRow("this computer") << LogsChoice{} << false << std::optional<LogsOverview>()
                                   << QStringLiteral("This computer");
    // The reading flag leaves this label as it is, while a chosen folder says "reading…".
    QTest::newRow("this computer, reading")
        << LogsChoice{} << true << std::optional<LogsOverview>() << QStringLiteral("This computer");
    // No "logs' clock" at the end, although the events have times: for this computer the ranges go
    // by the machine's clock.
    QTest::newRow("default store for this computer")
        << LogsChoice{} << false << std::optional<LogsOverview>(store)
        << QStringLiteral("Folder: demo-logs \u2022 7 files \u2022 ") + span;
    QTest::newRow("folder, reading") << triage << true << std::optional<LogsOverview>()
                                     << QStringLiteral("Folder: triage \u2022 reading…");
    // Not reading and no overview: the name is all there is to show.
    QTest::newRow("folder, platform cannot tell")
        << triage << false << std::optional<LogsOverview>() << QStringLiteral("Folder: triage");
    // Four digits, so that the thousands separator shows.
    QTest::newRow("folder on the logs' clock")
        << triage << false << std::optional<LogsOverview>(ready(1234))
        << QStringLiteral("Folder: triage \u2022 1,234 files \u2022 ") + span +
               QStringLiteral(" \u2022 logs' clock");
    // A count of one takes the singular.
    QTest::newRow("one file") << files({"/cases/h1/Security.evtx"}) << false
                              << std::optional<LogsOverview>(ready(1))
                              << QStringLiteral("File: Security.evtx \u2022 1 file \u2022 ") +
                                     span + QStringLiteral(" \u2022 logs' clock");
    // "+2" counts the files after the one named, so three paths give a.evtx +2. Without events
    // there is no newest time for a clock to go by, and the label does not mention one.
    QTest::newRow("three files, no events")
        << files({"/c/a.evtx", "/c/b.xml", "/c/c.evtx"}) << false
        << std::optional<LogsOverview>(ready(3, false))
        << QStringLiteral("Files: a.evtx +2 \u2022 3 files \u2022 no events");
    // A failure replaces count and span and gives the whole path, not just its last part. The
    // error text is looked for in the tooltip only.
    QTest::newRow("missing") << triage << false
                             << std::optional<LogsOverview>(
                                    failed(LogsOverview::State::Missing, "no such folder"))
                             << QStringLiteral("Not found: ") +
                                    QDir::toNativeSeparators("/cases/triage");
    QTest::newRow("unreadable") << triage << false
                                << std::optional<LogsOverview>(
                                       failed(LogsOverview::State::Unreadable, "access denied"))
                                << QStringLiteral("Cannot be read: ") +
                                       QDir::toNativeSeparators("/cases/triage");
    QTest::newRow("no event log")
        << triage << false << std::optional<LogsOverview>(failed(LogsOverview::State::NoLogs))
        << QStringLiteral("No event logs in ") + QDir::toNativeSeparators("/cases/triage");
}

void LogsLabelTest::labelText() {
    QFETCH(LogsChoice, logs);
    QFETCH(bool, reading);
    QFETCH(std::optional<LogsOverview>, overview);
    QFETCH(QString, text);
    const LogsLabelText label = logs_label_text(logs, reading, overview);
    QCOMPARE(label.text, text);
    // The tooltip names the logs in full.
    for (const QString& path : logs.paths) {
        QVERIFY(label.tooltip.contains(QDir::toNativeSeparators(path)));
    }
    // Failures without a text, such as the "no event log" row, have nothing to look for.
    if (overview && !overview->error.empty()) {
        QVERIFY(label.tooltip.contains(QString::fromStdString(overview->error)));
    }
}

void LogsLabelTest::damagedFilesInTheTooltip() {
    LogsOverview overview = ready(14);
    // The label gives only the number of damaged files; the tooltip has a line's worth for each,
    // its path in the platform's separators and then the reason.
    overview.damaged = {{"host1/System.evtx", "2 of 14 chunks"},
                        {"host2/notes.xml", "not an event log"}};
    const LogsLabelText label =
        logs_label_text(folder(QStringLiteral("/cases/triage")), false, overview);
    QVERIFY2(label.text.endsWith(QStringLiteral(" \u2022 2 files damaged")),
             qPrintable(label.text));
    QVERIFY(label.tooltip.contains(QDir::toNativeSeparators("host1/System.evtx") +
                                   QStringLiteral(": 2 of 14 chunks")));
    QVERIFY(label.tooltip.contains(QDir::toNativeSeparators("host2/notes.xml") +
                                   QStringLiteral(": not an event log")));
    QVERIFY(label.tooltip.contains(QStringLiteral("2021-03-05 13:07:09")));

    // Drops the second entry, so that the same overview gives the singular.
    overview.damaged.resize(1);
    QVERIFY(logs_label_text(folder(QStringLiteral("/cases/triage")), false, overview)
                .text.endsWith(QStringLiteral(" \u2022 1 file damaged")));
}

void LogsLabelTest::clock_data() {
    QTest::addColumn<LogsChoice>("logs");
    QTest::addColumn<std::optional<std::int64_t>>("newest");
    QTest::addColumn<QDateTime>("now");

    // Three years after the newest event, so a result shows plainly which of the two clocks it
    // came from.
    const QDateTime machine(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    const QDateTime newest(QDate(2021, 3, 5), QTime(13, 7, 9, 500), Qt::LocalTime);  // TZ is UTC
    const std::optional<std::int64_t> none;
    QTest::newRow("this computer") << LogsChoice{} << none << machine;
    // A known newest event does not move this computer off its own clock; only chosen logs do
    // that.
    QTest::newRow("this computer, store knows its newest event")
        << LogsChoice{} << std::optional<std::int64_t>(kNewest) << machine;
    QTest::newRow("folder") << folder("/c") << std::optional<std::int64_t>(kNewest) << newest;
    QTest::newRow("files") << files({"/c/a.evtx"}) << std::optional<std::int64_t>(kNewest)
                           << newest;
    // Without a newest event there is nothing to set a logs' clock by, so the machine's time is
    // used.
    QTest::newRow("folder not read yet, or without events") << folder("/c") << none << machine;
}

void LogsLabelTest::clock() {
    QFETCH(LogsChoice, logs);
    QFETCH(std::optional<std::int64_t>, newest);
    QFETCH(QDateTime, now);
    const QDateTime machine(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    const QDateTime got = logs_now(logs, newest, machine);
    QCOMPARE(got, now);
    // QDateTime compares instants, so a UTC value of the same instant would pass the line above;
    // the time spec needs a check of its own.
    QCOMPARE(got.timeSpec(), Qt::LocalTime);
    // Works because no row expects a logs' time equal to the machine's: a result other than the
    // machine's time means the logs' clock is in use.
    QCOMPARE(on_logs_clock(logs, newest), now != machine);
}

void LogsLabelTest::choiceOfPaths() {
    QTemporaryDir dir;
    // host1 and b.evtx are the only paths made on disk; a.xml and the "gone" names below do not
    // exist.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("host1")));
    QFile file(dir.filePath(QStringLiteral("b.evtx")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString host1 = dir.filePath(QStringLiteral("host1"));

    QCOMPARE(choice_of_paths({}), LogsChoice{});
    // An empty string counts as no path and so means this computer, like an empty list.
    QCOMPARE(choice_of_paths({QString()}), LogsChoice{});
    // The trailing "/./" has to go, or one folder spelled two ways would compare as two choices.
    QCOMPARE(choice_of_paths({host1 + QStringLiteral("/./")}), folder(host1));
    QCOMPARE(choice_of_paths({dir.filePath("b.evtx")}), files({dir.filePath("b.evtx")}));
    // Files sort, repeats go: the same logs named twice compare equal.
    QCOMPARE(
        choice_of_paths({dir.filePath("b.evtx"), dir.filePath("a.xml"), dir.filePath("b.evtx")}),
        files({dir.filePath("a.xml"), dir.filePath("b.evtx")}));
    // Missing paths still open, so that the label can say so: a folder unless named as a log.
    QCOMPARE(choice_of_paths({dir.filePath("gone")}), folder(dir.filePath("gone")));
    // With nothing on disk only the name can tell a file from a folder, and the upper-case ending
    // has to count as a log's.
    QCOMPARE(choice_of_paths({dir.filePath("gone.EVTX")}), files({dir.filePath("gone.EVTX")}));
    // Expected as an absolute path, worked out from the directory the test runs in.
    QCOMPARE(choice_of_paths({QStringLiteral("relative")}).paths.front(),
             QDir::cleanPath(QDir::current().absoluteFilePath(QStringLiteral("relative"))));
}

void LogsLabelTest::droppedPaths() {
    // The web address ends in .evtx too, so it is left out for not being a local file and not for
    // its name. The local paths keep their order.
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/cases/a.evtx")),
                           QUrl(QStringLiteral("https://example.invalid/b.evtx")),
                           QUrl::fromLocalFile(QStringLiteral("/cases/host1"))};
    QCOMPARE(dropped_paths(urls),
             (QStringList{QStringLiteral("/cases/a.evtx"), QStringLiteral("/cases/host1")}));
    QVERIFY(dropped_paths({QUrl(QStringLiteral("mailto:x@example.invalid"))}).isEmpty());
}

// Written out instead of a QTEST macro so that the zone can be set first. The result of qExec
// becomes the exit code, which is non-zero when a test fails.
int main(int argc, char** argv) {
    // Comes before any conversion to local time. In another zone the expected spans, and the
    // newest event written as a local time, would no longer match the constants, which are UTC
    // instants.
    ravelstone::test_support::use_time_zone("UTC");
    QCoreApplication app(argc, argv);
    LogsLabelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_logs_label.moc"
