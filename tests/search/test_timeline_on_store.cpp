// One timeline across channels, end to end: a hand-made store of three logs, the window over the
// real offline store, the channels picked in the advanced dialog, the rows, the channel chart and
// the note on events the Levels filter left out, then the note's advice followed.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"
#include "platform/offline/offline_store.h"
#include "search/search_pipeline.h"
#include "search/search_request.h"
#include "search/status_note.h"
#include "support/advanced_dialog_driver.h"
#include "support/chart_reading.h"
#include "support/event_xml.h"
#include "support/time_zone.h"
#include "support/window_fixture.h"

using namespace ravelstone;
using ravelstone::test::EventXml;
using testing::AdvancedDialogDriver;

Q_DECLARE_METATYPE(ravelstone::testing::ChartReading)

namespace {

const std::string kSysmon = "Microsoft-Windows-Sysmon/Operational";
const std::string kPowerShell = "Microsoft-Windows-PowerShell/Operational";
const QString kSysmonQ = QString::fromStdString(kSysmon);
const QString kPowerShellQ = QString::fromStdString(kPowerShell);

// The window's clock stands still here (the zone is UTC): "Last 1h" is 12:07:09 to 13:07:09.
const QDateTime kNow(QDate(2024, 3, 5), QTime(13, 7, 9), Qt::LocalTime);

EventXml event(const std::string& channel, const char* time, std::uint32_t id, int level,
               std::uint64_t record) {
    return EventXml()
        .channel(channel)
        .provider(channel == "Security" ? "Microsoft-Windows-Security-Auditing" : channel)
        .id(id)
        .level(level)
        .time(std::string("2024-03-05T") + time + ".0000000Z")
        .record(record);
}

// Each log oldest first, as written. Security's audit events carry level 0, which has no name;
// so does one PowerShell event. 12:05 is before the range.
bool write_store(const QString& folder) {
    return test::write_log(
               folder, kSysmon,
               {event(kSysmon, "12:10:00", 1, 4, 1), event(kSysmon, "12:30:00", 3, 4, 2),
                event(kSysmon, "12:50:00", 1, 4, 3)}) &&
           test::write_log(folder, kPowerShell,
                           {event(kPowerShell, "12:05:00", 4105, 4, 7),
                            event(kPowerShell, "12:20:00", 4104, 3, 8),
                            event(kPowerShell, "12:40:00", 4103, 4, 9),
                            event(kPowerShell, "12:45:00", 4100, 0, 10)}) &&
           test::write_log(folder, "Security",
                           {event("Security", "12:15:00", 4624, 0, 100),
                            event("Security", "12:25:00", 1102, 4, 101),
                            event("Security", "12:35:00", 4625, 0, 102),
                            event("Security", "12:55:00", 4688, 0, 103)});
}

// The table's rows as "time|channel|level|id", top to bottom.
QStringList table_rows(const QTableWidget& table) {
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        rows << table.item(r, 0)->text().mid(11) + u'|' + table.item(r, 1)->text() + u'|' +
                    table.item(r, 2)->text() + u'|' + table.item(r, 3)->text();
    }
    return rows;
}

QString row(const char* time, const QString& channel, const char* level, int id) {
    return QString::fromLatin1(time) + u'|' + channel + u'|' + QString::fromLatin1(level) + u'|' +
           QString::number(id);
}

}  // namespace

class TimelineOnStoreTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void timelineAcrossChannels_data();
    void timelineAcrossChannels();

private:
    QTemporaryDir _dir;
};

void TimelineOnStoreTest::initTestCase() {
    QVERIFY(_dir.isValid());
    QVERIFY(write_store(_dir.path()));
}

void TimelineOnStoreTest::timelineAcrossChannels_data() {
    QTest::addColumn<bool>("every");
    QTest::addColumn<QStringList>("rows");     // all five levels checked
    QTest::addColumn<qint64>("left_out");      // by the Levels filter: level 0
    QTest::addColumn<QStringList>("unnamed");  // the rows that come back with no level checked
    QTest::addColumn<testing::ChartReading>("by_channel");

    QTest::newRow("two channels picked")
        << false
        << QStringList{row("12:50:00", kSysmonQ, "Information", 1),
                       row("12:40:00", kPowerShellQ, "Information", 4103),
                       row("12:30:00", kSysmonQ, "Information", 3),
                       row("12:20:00", kPowerShellQ, "Warning", 4104),
                       row("12:10:00", kSysmonQ, "Information", 1)}
        << qint64{1} << QStringList{row("12:45:00", kPowerShellQ, "0", 4100)}
        << testing::ChartReading{{kPowerShellQ, kSysmonQ}, {2, 3}};
    QTest::newRow("every channel")
        << true << QStringList{row("12:50:00", kSysmonQ, "Information", 1),
                               row("12:40:00", kPowerShellQ, "Information", 4103),
                               row("12:30:00", kSysmonQ, "Information", 3),
                               row("12:25:00", "Security", "Information", 1102),
                               row("12:20:00", kPowerShellQ, "Warning", 4104),
                               row("12:10:00", kSysmonQ, "Information", 1)}
        << qint64{4}
        << QStringList{row("12:55:00", "Security", "0", 4688),
                       row("12:45:00", kPowerShellQ, "0", 4100),
                       row("12:35:00", "Security", "0", 4625),
                       row("12:15:00", "Security", "0", 4624)}
        << testing::ChartReading{{kPowerShellQ, kSysmonQ, "Security"}, {2, 3, 1}};
}

void TimelineOnStoreTest::timelineAcrossChannels() {
    QFETCH(bool, every);
    QFETCH(QStringList, rows);
    QFETCH(qint64, left_out);
    QFETCH(QStringList, unnamed);
    QFETCH(testing::ChartReading, by_channel);

    testing::WindowFactory factory;
    testing::ManualClock clock{kNow};
    factory.now = clock.function();
    AdvancedDialogDriver dialogs;
    auto window =
        factory.make(std::make_shared<platform::OfflineLogStore>(_dir.path().toStdString()));
    // The start-up schedule ends with the warm-up's search.
    QSignalSpy warmed(window->_debounce_search, &Debouncer::trigger);
    QVERIFY(QTest::qWaitFor([&] { return !warmed.isEmpty(); }, 20000));
    QVERIFY(testing::wait_until_idle(*window));

    dialogs.answer(every ? AdvancedDialogDriver::press_every()
                         : AdvancedDialogDriver::pick_several({kPowerShellQ, kSysmonQ}));
    window->cboChannel->setCurrentIndex(window->cboChannel->findText(EventLogViewer::ADV_ITEM));
    QCOMPARE(window->cboChannel->currentIndex(), 1);
    QVERIFY(testing::wait_until_idle(*window));

    // Newest first across the channels, each row with its own channel.
    QCOMPARE(table_rows(*window->table), rows);
    QVERIFY(window->status_label->text().startsWith(
        QStringLiteral("%1 events \u2022 2024-03-05 12:07 \u2192 2024-03-05 13:07 \u2022 ")
            .arg(rows.size())));
    QCOMPARE(testing::read_chart(*window->fig1), by_channel);
    QCOMPARE(window->status_note->text(), status_note_markup(unnamed_levels_note(left_out)));
    QVERIFY(window->status_note->text().contains(
        QStringLiteral("<a href=\"%1\">Every level</a>").arg(every_level_link)));
    QVERIFY(!window->status_note->isHidden());
    QStringList all = rows + unnamed;
    std::sort(all.begin(), all.end(), std::greater<>());  // times first: newest first

    // The note's link turns Every level on: the events come back, and the note goes.
    emit window->status_note->linkActivated(QString(every_level_link));
    QVERIFY(window->chkEveryLevel->isChecked());
    QVERIFY(!window->cboLevels->isEnabled());
    QVERIFY(testing::wait_until_idle(*window));
    QCOMPARE(table_rows(*window->table), all);
    QVERIFY(window->status_note->isHidden());

    // Off again, the five checked levels apply as before.
    window->chkEveryLevel->setChecked(false);
    QVERIFY(testing::wait_until_idle(*window));
    QCOMPARE(table_rows(*window->table), rows);
    QVERIFY(!window->status_note->isHidden());

    // The list's own way still holds: with all five levels unchecked the events come back.
    for (int i = 0; i < window->level_items.size(); ++i) {
        window->_toggle_level_check(window->cboLevels->model()->index(i, 0));
    }
    QVERIFY(window->_get_enabled_levels().isEmpty());
    QVERIFY(testing::wait_until_idle(*window));
    QCOMPARE(table_rows(*window->table), all);
    QVERIFY(window->status_note->isHidden());
}

int main(int argc, char** argv) {
    // The store's events are written in UTC: with the zone at UTC their rows read as written.
    ravelstone::test_support::use_time_zone("UTC");
    QApplication app(argc, argv);
    TimelineOnStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_timeline_on_store.moc"
