// The whole window over the real offline log store, on a store written by the demo generator:
// real readers, real search runner, real table and charts. What the window shows is checked
// against the store's files, read here with a plain XML reader.

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"
#include "platform/offline/offline_store.h"
#include "results/event_view.h"
#include "sources/event_fields.h"
#include "support/advanced_dialog_driver.h"
#include "support/chart_reading.h"
#include "support/time_zone.h"
#include "support/window_fixture.h"

using namespace ravelstone;
using testing::AdvancedDialogDriver;
using testing::read_chart;

namespace {

// The store is generated at this moment and the window's clock stands still there, so that
// every preset finds the generator's recent events.
const QString kNowText = QStringLiteral("2024-03-05T13:07:09Z");
const QDateTime kNow(QDate(2024, 3, 5), QTime(13, 7, 9), Qt::LocalTime);  // TZ is UTC
constexpr int kEvents = 3000;

const QString kPowerShell = QStringLiteral("Microsoft-Windows-PowerShell/Operational");
const QStringList kClassic{"Application", "System", "Security"};
const QStringList kChannels{"Microsoft-Windows-PowerShell/Operational",
                            "Microsoft-Windows-Sysmon/Operational",
                            "Microsoft-Windows-TaskScheduler/Operational",
                            "Microsoft-Windows-Windows Defender/Operational"};
const QStringList kLevels{"Critical", "Error", "Warning", "Information", "Verbose"};
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString generator_path() {
    QString path = qEnvironmentVariable("RAVELSTONE_BINARY_DIR") +
                   QStringLiteral("/tools/ravelstone-demo-logs");
#ifdef Q_OS_WIN
    path += QStringLiteral(".exe");
#endif
    return path;
}

// One event of the store as its file holds it.
struct Stored {
    QString time;  // to the second, as the readers take it
    QString channel;
    qint64 id = 0;  // classic logs: with the qualifier bits, as the classic reader shows it
    int level = 0;
    QString record;  // EventRecordID
};

// What the window should show of an event: its row key.
QString key(const QString& time, const QString& channel, qint64 id) {
    return time + QLatin1Char('|') + channel + QLatin1Char('|') + QString::number(id);
}
QString key(const Stored& e) {
    return key(e.time, e.channel, e.id);
}

// Reads one store file; the events come oldest first.
QList<Stored> read_file(const QString& path, const QString& channel, bool classic) {
    QFile file(path);
    QList<Stored> events;
    if (!file.open(QIODevice::ReadOnly)) {
        return events;
    }
    QXmlStreamReader xml(&file);
    Stored current;
    bool in_system = false;  // RenderingInfo repeats some names (Level) as texts
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"Event") {
                events.append(current);
            }
            in_system = in_system && xml.name() != u"System";
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        const QStringView name = xml.name();
        if (name == u"Event") {
            current = Stored{};
            current.channel = channel;
        } else if (name == u"System") {
            in_system = true;
        } else if (!in_system) {
            continue;
        } else if (name == u"TimeCreated") {
            const QString system_time = xml.attributes().value("SystemTime").toString();
            current.time = system_time.left(19).replace(QLatin1Char('T'), QLatin1Char(' '));
        } else if (name == u"EventID") {
            const qint64 qualifiers = xml.attributes().value("Qualifiers").toLongLong();
            current.id = xml.readElementText().toLongLong() | (classic ? qualifiers << 16 : 0);
        } else if (name == u"Level") {
            current.level = xml.readElementText().toInt();
        } else if (name == u"EventRecordID") {
            current.record = xml.readElementText();
        }
    }
    return events;
}

// The rows as the table shows them, top to bottom.
struct Shown {
    QStringList keys;
    QStringList times;
    QStringList channels;
    QStringList levels;
    QStringList ids;
    QStringList texts;  // message, a blank, provider: what the text filter looks at
};

Shown shown(const QTableWidget& table) {
    Shown rows;
    const auto text = [&](int r, int c) {
        const QTableWidgetItem* item = table.item(r, c);
        return item ? item->text() : QString();
    };
    for (int r = 0; r < table.rowCount(); ++r) {
        rows.times << table.item(r, 0)->data(Qt::UserRole).toDateTime().toString(kTimeFormat);
        rows.channels << text(r, 1);
        rows.levels << text(r, 2);
        rows.ids << text(r, 3);
        rows.texts << text(r, 6) + QLatin1Char(' ') + text(r, 5);
        rows.keys << key(rows.times.last(), text(r, 1), text(r, 3).toLongLong());
    }
    return rows;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// The newest `count` events of a list that is oldest first.
QList<Stored> newest(const QList<Stored>& oldest_first, qsizetype count) {
    QList<Stored> picked;
    for (auto it = oldest_first.rbegin(); it != oldest_first.rend() && picked.size() < count;
         ++it) {
        picked.append(*it);
    }
    return picked;
}

QStringList keys_of(const QList<Stored>& events) {
    QStringList keys;
    for (const Stored& e : events) {
        keys << key(e);
    }
    return keys;
}

// Waits until no debouncer counts down and no search runs.
bool quiet(EventLogViewer& w) {
    const auto idle = [&] {
        return !testing::is_pending(w._debounce_search) &&
               !testing::is_pending(w._debounce_charts) && w.status_prog->isHidden() &&
               w.btnSearch->isEnabled() && !w.btnCancel->isEnabled();
    };
    QDeadlineTimer deadline(30000);
    while (!idle() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return idle();
}

}  // namespace

class WindowOnStoreTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void allLogsByRangeAndLimit_data();
    void allLogsByRangeAndLimit();
    void oneClassicLogAndItsFilters();
    void advancedChannelThroughTheDialog();
    void recordIdColumnAndPane();

private:
    // A window over a store of its own on the generated folder, its start-up searches done.
    struct Window {
        ravelstone::testing::WindowFactory factory;
        ravelstone::testing::ManualClock clock{kNow};
        std::unique_ptr<EventLogViewer> window;
        bool started = false;

        explicit Window(const QString& folder) {
            factory.now = clock.function();
            window =
                factory.make(std::make_shared<platform::OfflineLogStore>(folder.toStdString()));
            QTest::qWait(400);  // past the start-up schedule's second search
            started = quiet(*window);
        }
    };

    // The events of one file within the window's From..To, oldest first.
    QList<Stored> in_range(const QString& channel, const EventLogViewer& w) const;
    // The status line for `count` rows over the window's range.
    static QRegularExpression status_pattern(qsizetype count, const EventLogViewer& w);

    QTemporaryDir _dir;
    QString _store;
    std::map<QString, QList<Stored>> _files;
};

void WindowOnStoreTest::initTestCase() {
    QVERIFY(_dir.isValid());
    _store = _dir.filePath(QStringLiteral("store"));
    QProcess generator;
    generator.start(generator_path(), {"--out", _store, "--events", QString::number(kEvents),
                                       "--seed", "7", "--now", kNowText});
    QVERIFY2(generator.waitForFinished(120000), qPrintable(generator.errorString()));
    QCOMPARE(generator.exitCode(), 0);

    for (const QString& channel : kClassic + kChannels) {
        QString file = channel;
        file.replace(QLatin1Char('/'), QStringLiteral("%4"));
        _files[channel] =
            read_file(QDir(_store).filePath(file + ".xml"), channel, kClassic.contains(channel));
        QVERIFY2(!_files[channel].isEmpty(), qPrintable(channel));
    }
}

QList<Stored> WindowOnStoreTest::in_range(const QString& channel, const EventLogViewer& w) const {
    const QString from = w.dtFrom->dateTime().toString(kTimeFormat);
    const QString to = w.dtTo->dateTime().toString(kTimeFormat);
    QList<Stored> events;
    for (const Stored& e : _files.at(channel)) {
        if (e.time >= from && e.time <= to) {  // the clock has no fractions of a second
            events.append(e);
        }
    }
    return events;
}

QRegularExpression WindowOnStoreTest::status_pattern(qsizetype count, const EventLogViewer& w) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    return QRegularExpression(QStringLiteral("^%1 events \u2022 %2 \u2192 %3 \u2022 \\d+ ms$")
                                  .arg(QString::number(count),
                                       w.dtFrom->dateTime().toString(format),
                                       w.dtTo->dateTime().toString(format)));
}

void WindowOnStoreTest::allLogsByRangeAndLimit_data() {
    QTest::addColumn<int>("preset");  // index in the Range list; 0 is the start-up's
    QTest::addColumn<int>("max_records");
    QTest::newRow("start-up, Last 1h") << 0 << 100;
    QTest::newRow("Last 24h") << 1 << 100;
    QTest::newRow("Last 30d, Max Records 10") << 3 << 10;
}

void WindowOnStoreTest::allLogsByRangeAndLimit() {
    QFETCH(int, preset);
    QFETCH(int, max_records);
    Window t(_store);
    QVERIFY(t.started);
    EventLogViewer& w = *t.window;
    if (preset != 0) {
        w.cboRange->setCurrentIndex(preset);
    }
    while (w.max_records > max_records) {
        w.btnDecRecords->click();
    }
    QVERIFY(quiet(w));

    // Each log gives its newest in-range events up to its share of Max Records; the newest of
    // them all are shown.
    const int per_cap = std::min((max_records + 2) / 3 + 10, max_records);
    QList<Stored> taken;
    for (const QString& log : kClassic) {
        taken += newest(in_range(log, w), per_cap);
    }
    std::stable_sort(taken.begin(), taken.end(), [](const Stored& a, const Stored& b) {
        return a.time != b.time ? a.time > b.time : a.id > b.id;
    });
    taken = taken.mid(0, max_records);
    QVERIFY(!taken.isEmpty());

    const Shown rows = shown(*w.table);
    QCOMPARE(sorted(rows.keys), sorted(keys_of(taken)));
    QVERIFY(std::is_sorted(rows.times.begin(), rows.times.end(), std::greater<>()));
    QVERIFY(rows.times.last() >= w.dtFrom->dateTime().toString(kTimeFormat));
    QVERIFY(rows.times.first() <= w.dtTo->dateTime().toString(kTimeFormat));
    QVERIFY2(w.status_label->text().contains(status_pattern(rows.keys.size(), w)),
             qPrintable(w.status_label->text()));
    QCOMPARE(w.events.size(), rows.keys.size());

    // The charts count the table's rows.
    QList<double> by_channel;
    for (const QString& log : kClassic) {
        by_channel << double(rows.channels.count(log));
    }
    QCOMPARE(read_chart(*w.fig1), (testing::ChartReading{kClassic, by_channel}));
    QList<double> by_level;
    for (const QString& level : kLevels) {
        by_level << double(rows.levels.count(level));
    }
    QCOMPARE(read_chart(*w.fig2), (testing::ChartReading{kLevels, by_level}));
}

void WindowOnStoreTest::oneClassicLogAndItsFilters() {
    Window t(_store);
    QVERIFY(t.started);
    EventLogViewer& w = *t.window;
    w.cboRange->setCurrentIndex(1);  // Last 24h
    w.cboChannel->setCurrentIndex(w.cboChannel->findText(QStringLiteral("System")));
    QVERIFY(quiet(w));

    // All of System's events of the day fit under the limit, so each filter below can be
    // checked against this unfiltered result.
    const QList<Stored> system = in_range(QStringLiteral("System"), w);
    QVERIFY(system.size() > 10 && system.size() < w.max_records);
    const Shown all = shown(*w.table);
    QCOMPARE(sorted(all.keys), sorted(keys_of(system)));
    QCOMPARE(all.channels.count(QStringLiteral("System")), all.channels.size());
    QVERIFY(std::is_sorted(all.times.begin(), all.times.end(), std::greater<>()));
    QCOMPARE(read_chart(*w.fig1), (testing::ChartReading{{"System"}, {double(system.size())}}));
    QVERIFY(w.status_label->text().contains(status_pattern(system.size(), w)));

    // Event ID: the most frequent identifier of the day.
    std::map<QString, int> frequency;
    for (const QString& id : all.ids) {
        ++frequency[id];
    }
    const auto most =
        std::max_element(frequency.begin(), frequency.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    QVERIFY(most->second < all.ids.size());
    QTest::keyClicks(w.txtEventId, most->first);
    QVERIFY(quiet(w));
    const Shown by_id = shown(*w.table);
    QCOMPARE(by_id.keys.size(), qsizetype(most->second));
    QCOMPARE(by_id.ids.count(most->first), by_id.ids.size());
    w.txtEventId->clear();
    QVERIFY(quiet(w));
    QCOMPARE(sorted(shown(*w.table).keys), sorted(all.keys));

    // Levels: Information unchecked, then Information and Error.
    QVERIFY(all.levels.contains(QStringLiteral("Information")));
    QStringList unchecked;
    for (const int level : {3, 1}) {
        w._toggle_level_check(w.cboLevels->model()->index(level, 0));
        unchecked << kLevels[level];
        QVERIFY(quiet(w));
        QStringList expected;
        for (qsizetype i = 0; i < all.keys.size(); ++i) {
            if (!unchecked.contains(all.levels[i])) {
                expected << all.keys[i];
            }
        }
        QVERIFY(!expected.isEmpty() && expected.size() < all.keys.size());
        QCOMPARE(sorted(shown(*w.table).keys), sorted(expected));
    }
    for (const int level : {3, 1}) {
        w._toggle_level_check(w.cboLevels->model()->index(level, 0));
    }
    QVERIFY(quiet(w));
    QCOMPARE(shown(*w.table).keys.size(), all.keys.size());

    // Text: a part of one row's provider name, in other case; matched against message and
    // provider only.
    const QString provider = w.table->item(0, 5)->text();
    QVERIFY(provider.size() >= 6);
    const QString query = provider.mid(1, 5).toUpper();
    QTest::keyClicks(w.txtSearch, query);
    QVERIFY(quiet(w));
    QStringList expected;
    for (qsizetype i = 0; i < all.keys.size(); ++i) {
        if (all.texts[i].toLower().contains(query.toLower())) {
            expected << all.keys[i];
        }
    }
    QVERIFY(!expected.isEmpty());
    QCOMPARE(sorted(shown(*w.table).keys), sorted(expected));
}

void WindowOnStoreTest::advancedChannelThroughTheDialog() {
    Window t(_store);
    QVERIFY(t.started);
    EventLogViewer& w = *t.window;
    w.cboRange->setCurrentIndex(1);  // Last 24h
    QVERIFY(quiet(w));
    AdvancedDialogDriver dialogs;
    dialogs.answer(AdvancedDialogDriver::pick(kPowerShell, QStringLiteral("powersh")));
    w.cboChannel->setCurrentIndex(w.cboChannel->findText(EventLogViewer::ADV_ITEM));
    QCOMPARE(dialogs.openings().size(), 1);
    QCOMPARE(dialogs.openings().first().offered, kChannels);  // the store's channels
    QCOMPARE(w.cboChannel->currentText(), QStringLiteral("Advanced: ") + kPowerShell);
    QVERIFY(quiet(w));

    // Channel rows keep their UTC times; with TZ at UTC they compare with the range directly.
    // Events of level 0 have no level name and stay out while levels are checked.
    QList<Stored> expected;
    for (const Stored& e : in_range(kPowerShell, w)) {
        if (e.level >= 1 && e.level <= 5) {
            expected.append(e);
        }
    }
    QVERIFY(expected.size() > 10);
    expected = newest(expected, w.max_records);
    const Shown rows = shown(*w.table);
    QCOMPARE(sorted(rows.keys), sorted(keys_of(expected)));
    QCOMPARE(rows.channels.count(kPowerShell), rows.channels.size());
    QVERIFY(std::is_sorted(rows.times.begin(), rows.times.end(), std::greater<>()));
    QVERIFY(w.status_label->text().contains(status_pattern(rows.keys.size(), w)));
    QCOMPARE(read_chart(*w.fig1),
             (testing::ChartReading{{QStringLiteral("Advanced: ") + kPowerShell},
                                    {double(rows.keys.size())}}));

    // Max Records 10: the ten newest.
    while (w.max_records > 10) {
        w.btnDecRecords->click();
    }
    QVERIFY(quiet(w));
    const Shown ten = shown(*w.table);
    QCOMPARE(sorted(ten.keys), sorted(keys_of(expected.mid(0, 10))));
    QCOMPARE(read_chart(*w.fig1),
             (testing::ChartReading{{QStringLiteral("Advanced: ") + kPowerShell}, {10}}));
}

// The Record ID column shows each row's record, sorts it as a number, and the pane shows the
// event of the row selected by keyboard, wherever sorting has put it.
void WindowOnStoreTest::recordIdColumnAndPane() {
    Window t(_store);
    QVERIFY(t.started);
    EventLogViewer& w = *t.window;
    w.cboRange->setCurrentIndex(1);  // Last 24h
    w.cboChannel->setCurrentIndex(w.cboChannel->findText(QStringLiteral("Security")));
    QVERIFY(quiet(w));
    QVERIFY(w.table->rowCount() > 10);
    QStringList records;
    for (const Stored& e : in_range(QStringLiteral("Security"), w)) {
        records << e.record;
    }
    w._set_column_shown(sources::EventField::RecordID, true);
    w.table->sortByColumn(7, Qt::AscendingOrder);
    QList<qulonglong> shown_records;
    for (int r = 0; r < w.table->rowCount(); ++r) {
        const QString text = w.table->item(r, 7)->text();
        QVERIFY2(records.contains(text), qPrintable(text));
        shown_records << text.toULongLong();
    }
    QVERIFY(std::is_sorted(shown_records.begin(), shown_records.end()));

    const auto pane_value = [&](const QString& name) {
        const QTreeWidgetItem* system = w.event_pane->fields->topLevelItem(0);
        for (int i = 0; system && i < system->childCount(); ++i) {
            if (system->child(i)->text(0) == name) {
                return system->child(i)->text(1);
            }
        }
        return QString();
    };
    w.table->selectRow(0);
    for (int r = 1; r < 4; ++r) {
        QTest::keyClick(w.table, Qt::Key_Down);
        QCOMPARE(w.table->currentRow(), r);
        QCOMPARE(pane_value(QStringLiteral("Record ID")), w.table->item(r, 7)->text());
        QCOMPARE(pane_value(QStringLiteral("Event ID")), w.table->item(r, 3)->text());
        QCOMPARE(pane_value(QStringLiteral("Time")), w.table->item(r, 0)->text());
    }
    // A classic row of collected logs carries its event's whole content, as the channel's
    // rows do: the data by name (once numbered as insertion strings) and the XML.
    QCOMPARE(w.event_pane->fields->topLevelItemCount(), 2);
    const QTreeWidgetItem* data = w.event_pane->fields->topLevelItem(1);
    QVERIFY(data->childCount() > 0);
    for (int i = 0; i < data->childCount(); ++i) {
        bool number = false;
        data->child(i)->text(0).toInt(&number);
        QVERIFY2(!number, qPrintable(data->child(i)->text(0)));
    }
    QVERIFY(w.event_pane->xml->toPlainText().contains(
        QStringLiteral("<EventRecordID>%1<").arg(w.table->item(3, 7)->text())));
}

int main(int argc, char** argv) {
    // Classic rows carry local wall-clock times and the store's events are written in UTC:
    // with the zone at UTC both compare with the range as written.
    ravelstone::test_support::use_time_zone("UTC");
    QApplication app(argc, argv);
    WindowOnStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_on_store.moc"
