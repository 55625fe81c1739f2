// "Show times in": how settings.json holds the clock (read by the store's rules, written only
// when it is not the local one, so that a local setup's file reads as it always did), and the
// dialog's choice, which moves From and To to the same instants on the new clock and searches
// again. Runs against the real credential store, as the settings dialog's own test does
// (`dbus-run-session -- bash tools/in_test_session.sh build -R settings`), on a machine clock in
// New York.
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

#include "app/event_log_viewer.h"
#include "settings/credential_store.h"
#include "settings/settings_record.h"
#include "settings/settings_store.h"
#include "support/time_zone.h"
#include "support/window_fixture.h"

using namespace ravelstone;
using sources::DisplayZone;

namespace {

// 10:15 UTC: 06:15 in New York, 12:15 in Berlin, both in summer time.
const QDateTime kNow(QDate(2024, 7, 1), QTime(10, 15, 30, 250), Qt::UTC);
// 01:45 UTC: 21:45 in New York, the second pass of 02:45 in Berlin.
const QDateTime kInTheRepeatedHour(QDate(2024, 10, 27), QTime(1, 45, 30, 250), Qt::UTC);

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs `action` on the settings dialog once it is up and modal, from inside its event loop.
void when_dialog_open(std::function<void(QDialog*)> action, int tries = 500) {
    QTimer::singleShot(10, [action = std::move(action), tries]() mutable {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dlg != nullptr && dlg->isVisible()) {
            action(dlg);
        } else if (tries > 0) {
            when_dialog_open(std::move(action), tries - 1);
        }
    });
}

}  // namespace

class TimeZoneSettingTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readingRules_data();
    void readingRules();
    void fileBytes_data();
    void fileBytes();
    void savedChoiceMovesTheRange();
    void rangeAcrossTheRepeatedHourStaysWhole();
    void startsOnTheSavedClock();

private:
    std::unique_ptr<EventLogViewer> make_window(const QDateTime& now = kNow);
    // Opens the dialog, picks `zone` by its item text, presses Save.
    void save_zone(EventLogViewer& window, const QString& item);

    std::unique_ptr<QTemporaryDir> appdata_;
    QString settings_file_;
    QString service_;
    QString key_;
    int case_ = 0;
};

void TimeZoneSettingTest::initTestCase() {
    const CredentialStore probe(
        QStringLiteral("Ravelstone tests probe"),
        QStringLiteral("Ravelstone tests probe/%1").arg(QCoreApplication::applicationPid()));
    QVERIFY2(probe.write(QStringLiteral("probe")) && probe.read() == QStringLiteral("probe") &&
                 probe.remove(),
             "no writable credential store: run inside `dbus-run-session -- bash "
             "tools/in_test_session.sh build`");
}

void TimeZoneSettingTest::init() {
    appdata_ = std::make_unique<QTemporaryDir>();
    QVERIFY(appdata_->isValid());
    qputenv("APPDATA", appdata_->filePath(QStringLiteral("Roaming")).toUtf8());
    settings_file_ = get_settings_path();
    service_ = QStringLiteral("Ravelstone zone tests %1").arg(QCoreApplication::applicationPid());
    key_ = QStringLiteral("Ravelstone zone tests %1/%2")
               .arg(QCoreApplication::applicationPid())
               .arg(++case_);
}

void TimeZoneSettingTest::cleanup() {
    QVERIFY(CredentialStore(service_, key_).remove());
    appdata_.reset();
}

std::unique_ptr<EventLogViewer> TimeZoneSettingTest::make_window(const QDateTime& now) {
    ViewerEnvironment env;
    env.settings_file = settings_file_;
    env.credential_service = service_;
    env.credential_key = key_;
    env.now = [now] { return now; };
    auto window = std::make_unique<EventLogViewer>(env);
    if (!testing::wait_until_idle(*window)) {
        qWarning("start-up searches still running");
    }
    return window;
}

void TimeZoneSettingTest::save_zone(EventLogViewer& window, const QString& item) {
    bool acted = false;
    when_dialog_open([&](QDialog* dlg) {
        acted = true;
        QVERIFY(window.cboTimeZone != nullptr);
        const int index = window.cboTimeZone->findText(item);
        QVERIFY2(index >= 0, qPrintable(item));
        window.cboTimeZone->setCurrentIndex(index);
        dlg->findChild<QPushButton*>()->click();
        QCOMPARE(window.status_label->text(), QStringLiteral("Settings saved."));
        if (dlg->isVisible()) {
            dlg->reject();
        }
    });
    window.show_settings_dialog();
    QVERIFY(acted);
    QVERIFY(window.cboTimeZone == nullptr);
}

void TimeZoneSettingTest::readingRules_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("zone");
    QTest::newRow("no member") << QByteArray("{\"level_colors\": {}}") << "local";
    QTest::newRow("local") << QByteArray("{\"time_zone\": \"local\"}") << "local";
    QTest::newRow("UTC") << QByteArray("{\"time_zone\": \"UTC\"}") << "UTC";
    QTest::newRow("zone name") << QByteArray("{\"time_zone\": \"Europe/Berlin\"}")
                               << "Europe/Berlin";
    QTest::newRow("escaped") << QByteArray("{\"time_zone\": \"Asia\\/Tokyo\"}") << "Asia/Tokyo";
    // What the store cannot read falls back to the local clock.
    QTest::newRow("unknown zone") << QByteArray("{\"time_zone\": \"Mars/Olympus_Mons\"}")
                                  << "local";
    QTest::newRow("a path") << QByteArray("{\"time_zone\": \"../../../../etc/passwd\"}") << "local";
    QTest::newRow("empty") << QByteArray("{\"time_zone\": \"\"}") << "local";
    QTest::newRow("number") << QByteArray("{\"time_zone\": 1}") << "local";
    QTest::newRow("null") << QByteArray("{\"time_zone\": null}") << "local";
    QTest::newRow("list") << QByteArray("{\"time_zone\": [\"UTC\"]}") << "local";
    QTest::newRow("not JSON") << QByteArray("{\"time_zone\": \"UTC\"") << "local";
}

void TimeZoneSettingTest::readingRules() {
    QFETCH(QByteArray, file);
    QFETCH(QString, zone);
    QCOMPARE(time_zone_from(settings_from_bytes(file)).text(), zone);
    // The window starts on that clock.
    QVERIFY(write_file(settings_file_, file));
    const auto window = make_window();
    QCOMPARE(window->settings.time_zone.text(), zone);
}

void TimeZoneSettingTest::fileBytes_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("legacy_key");
    QTest::addColumn<QByteArray>("tail");  // after the level colours' closing brace
    QTest::newRow("local") << "local"
                           << "" << QByteArray("\r\n}");
    QTest::newRow("UTC") << "UTC"
                         << "" << QByteArray(",\r\n  \"time_zone\": \"UTC\"\r\n}");
    QTest::newRow("zone and legacy key")
        << "Europe/Berlin"
        << "sk-old"
        << QByteArray(",\r\n  \"time_zone\": \"Europe/Berlin\",\r\n  \"api_key\": \"sk-old\"\r\n}");
}

void TimeZoneSettingTest::fileBytes() {
    QFETCH(QString, zone);
    QFETCH(QString, legacy_key);
    QFETCH(QByteArray, tail);
    const QMap<QString, QString> colors{{QStringLiteral("Error"), QStringLiteral("#B22222")}};
    SettingsRecord local{QString(), colors};
    SettingsRecord chosen = local;
    chosen.time_zone = DisplayZone::from_text(zone).value();
    // The local clock's file is the one written before there was a choice.
    const QByteArray before = settings_file_bytes(local, legacy_key);
    QByteArray expected = before.left(before.lastIndexOf("  }") + 3) + tail;
    QCOMPARE(settings_file_bytes(chosen, legacy_key), expected);
    // And it reads back as the same clock.
    QCOMPARE(time_zone_from(settings_from_bytes(expected)).text(), zone);
}

void TimeZoneSettingTest::savedChoiceMovesTheRange() {
    const auto window = make_window();
    EventLogViewer& w = *window;
    QCOMPARE(w.dtTo->timeSpec(), Qt::LocalTime);
    QCOMPARE(w.dtTo->text(), QStringLiteral("2024-07-01 06:15"));
    const QByteArray local_file = settings_file_bytes(SettingsRecord{});
    // The range as the operator left it: its instants stay while the clock changes.
    w.cboRange->setCurrentIndex(w.cboRange->findText(QStringLiteral("Custom")));
    const QDateTime from = w.dtFrom->dateTime().toUTC();
    const QDateTime to = w.dtTo->dateTime().toUTC();
    QVERIFY(testing::wait_until_idle(w));

    save_zone(w, QStringLiteral("Europe/Berlin"));
    QCOMPARE(w.settings.time_zone.text(), QStringLiteral("Europe/Berlin"));
    QVERIFY(read_file(settings_file_).contains("\"time_zone\": \"Europe/Berlin\""));
    QCOMPARE(w.dtTo->timeSpec(), Qt::UTC);
    QCOMPARE(w.dtTo->text(), QStringLiteral("2024-07-01 12:15"));
    QCOMPARE(w.dtFrom->text(), QStringLiteral("2024-07-01 11:15"));
    QCOMPARE(*w._take_request().to, naive_datetime(QDate(2024, 7, 1), QTime(12, 15, 30, 250)));
    // The rows shown were of the old clock: a search on the new one follows.
    QVERIFY(testing::wait_until_idle(w));
    QVERIFY2(w.status_label->text().startsWith(
                 QStringLiteral("0 events \u2022 2024-07-01 11:15 \u2192 2024-07-01 12:15 "
                                "Europe/Berlin \u2022 ")),
             qPrintable(w.status_label->text()));

    // Back to the local clock: the same instants, and the file as a local setup always had it.
    save_zone(w, QStringLiteral("Local"));
    QCOMPARE(w.dtTo->timeSpec(), Qt::LocalTime);
    QCOMPARE(w.dtFrom->dateTime().toUTC(), from);
    QCOMPARE(w.dtTo->dateTime().toUTC(), to);
    QCOMPARE(read_file(settings_file_), local_file);
    QVERIFY(testing::wait_until_idle(w));
    QVERIFY2(w.status_label->text().startsWith(QStringLiteral(
                 "0 events \u2022 2024-07-01 05:15 \u2192 2024-07-01 06:15 \u2022 ")),
             qPrintable(w.status_label->text()));

    // Saving without a change of clock starts nothing of its own.
    save_zone(w, QStringLiteral("Local"));
    QVERIFY(testing::wait_until_idle(w));
    QCOMPARE(w.status_label->text(), QStringLiteral("Settings saved."));
}

void TimeZoneSettingTest::rangeAcrossTheRepeatedHourStaysWhole() {
    // The last hour in New York, 00:45:30 to 01:45:30 UTC, is 02:45 summer time to 02:45 winter
    // time in Berlin: one reading for both ends. The range on the new clock runs from the
    // earliest reading its instants show (02:00 winter time, right after the change) to the
    // latest (02:59:59 summer time, right before it) rather than turning empty.
    const auto window = make_window(kInTheRepeatedHour);
    EventLogViewer& w = *window;
    QCOMPARE(w.dtFrom->text(), QStringLiteral("2024-10-26 20:45"));
    QCOMPARE(w.dtTo->text(), QStringLiteral("2024-10-26 21:45"));
    save_zone(w, QStringLiteral("Europe/Berlin"));
    const SearchRequest request = w._take_request();
    QCOMPARE(*request.frm, naive_datetime(QDate(2024, 10, 27), QTime(2, 0)));
    QCOMPARE(*request.to, naive_datetime(QDate(2024, 10, 27), QTime(2, 59, 59, 999)));
    QVERIFY(testing::wait_until_idle(w));
    QVERIFY2(w.status_label->text().startsWith(QStringLiteral("0 events \u2022 ")),
             qPrintable(w.status_label->text()));
}

void TimeZoneSettingTest::startsOnTheSavedClock() {
    QVERIFY(write_file(settings_file_, "{\"time_zone\": \"UTC\"}"));
    const auto window = make_window();
    EventLogViewer& w = *window;
    QCOMPARE(w.dtFrom->text(), QStringLiteral("2024-07-01 09:15"));
    QCOMPARE(w.dtTo->text(), QStringLiteral("2024-07-01 10:15"));
    QCOMPARE(w._take_request().zone.text(), QStringLiteral("UTC"));
    QCOMPARE(*w._take_request().to, naive_datetime(QDate(2024, 7, 1), QTime(10, 15, 30, 250)));
    bool shown = false;
    when_dialog_open([&](QDialog* dlg) {
        shown = true;
        // The zone's row beside the dialog's own rows: a label and the list, before Save.
        auto* layout = qobject_cast<QVBoxLayout*>(dlg->layout());
        auto* row = qobject_cast<QHBoxLayout*>(layout->itemAt(layout->count() - 2)->layout());
        QVERIFY(row != nullptr);
        auto* label = qobject_cast<QLabel*>(row->itemAt(0)->widget());
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), QStringLiteral("Show times in"));
        QCOMPARE(row->itemAt(1)->widget(), w.cboTimeZone);
        QCOMPARE(w.cboTimeZone->currentText(), QStringLiteral("UTC"));
        QCOMPARE(w.cboTimeZone->itemText(0), QStringLiteral("Local"));
        QVERIFY(w.cboTimeZone->findText(QStringLiteral("Europe/Berlin")) > 1);
        dlg->reject();
    });
    w.show_settings_dialog();
    QVERIFY(shown);
    // Dismissed: nothing changes.
    QCOMPARE(read_file(settings_file_), QByteArray("{\"time_zone\": \"UTC\"}"));
    QCOMPARE(w.settings.time_zone.text(), QStringLiteral("UTC"));
}

int main(int argc, char** argv) {
    ravelstone::test_support::use_time_zone("America/New_York");
    QApplication app(argc, argv);
    TimeZoneSettingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_time_zone_setting.moc"
