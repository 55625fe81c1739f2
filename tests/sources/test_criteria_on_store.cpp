// Event ID lists and event-data terms through both readers on a small offline store: the same
// eight events written as the classic log "System" and as the channel "Test/Operational", which
// both readers read whole, so that every case holds on each. Rows
// are named by how many minutes before 13:00 they were written; the row cap counts only rows that
// pass every filter.
#include <QtTest>

#include <QTemporaryDir>

#include <atomic>

#include "platform/offline/offline_store.h"
#include "search/search_text.h"
#include "sources/channel_reader.h"
#include "sources/classic_reader.h"
#include "support/event_xml.h"
#include "support/time_zone.h"

using ravelstone::EventRows;
using ravelstone::naive_datetime;
using ravelstone::platform::OfflineLogStore;
using ravelstone::test::EventXml;
namespace sources = ravelstone::sources;

using Records = QList<int>;
Q_DECLARE_METATYPE(Records)

namespace {

const QDateTime kFrom = naive_datetime(QDate(2024, 3, 5), QTime(12, 0));
const QDateTime kTo = naive_datetime(QDate(2024, 3, 5), QTime(13, 0));
const QString kClassic = QStringLiteral("System");
const QString kChannel = QStringLiteral("Advanced: Test/Operational");

// Event k was written k minutes before 13:00, so reading newest first gives 1, 2, 3, …; record
// numbers grow with time, as a log writes them.
EventXml event(int k, std::uint32_t id) {
    const QString time =
        QStringLiteral("2024-03-05T12:%1:00.0000000Z").arg(60 - k, 2, 10, QLatin1Char('0'));
    return EventXml().record(std::uint64_t(9 - k)).id(id).time(time.toStdString());
}

std::vector<EventXml> fixture() {
    return {
        event(8, 4680).data("Admin", "TargetUserName").data("3", "LogonType"),
        event(7, 4624).data("admin", "TargetUserName").data("3", "LogonType"),
        event(6, 4624).extra("<UserData><LogonInfo xmlns='urn:test'><LogonType>3</LogonType>"
                             "<Outer><Inner>deep</Inner></Outer></LogonInfo></UserData>"),
        event(5, 4688).data("vssadmin.exe delete shadows /all", "CommandLine"),
        event(4, 4634).data("admin", "TargetUserName").data("3", "LogonType"),
        event(3, 4675).data("svc", "TargetUserName").data("10", "LogonType"),
        event(2, 4625).data("ADMIN", "TargetUserName").data("3", "LogonType"),
        event(1, 4624).data("admin", "TargetUserName").data("3", "LogonType"),
    };
}

}  // namespace

class CriteriaOnStoreTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readers_data();
    void readers();
    void defaultsUnchanged_data();
    void defaultsUnchanged();
    void queryClauseKeepsWhatTheTermsKeep_data();
    void queryClauseKeepsWhatTheTermsKeep();

private:
    EventRows fetch(const QString& channel, const QString& ids, const QString& data, int max_rows,
                    bool* ok);

    QTemporaryDir dir_;
    std::unique_ptr<OfflineLogStore> store_;
};

void CriteriaOnStoreTest::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(ravelstone::test::write_log(dir_.path(), "System", fixture()));
    QVERIFY(ravelstone::test::write_log(dir_.path(), "Test/Operational", fixture()));
    store_ = std::make_unique<OfflineLogStore>(dir_.path().toStdString());
}

EventRows CriteriaOnStoreTest::fetch(const QString& channel, const QString& ids,
                                     const QString& data, int max_rows, bool* ok) {
    const ravelstone::EventIdFilterParse id_filter = ravelstone::parse_event_id_filter(ids);
    const sources::DataFilterParse data_filter = sources::parse_data_filter(data);
    *ok = id_filter.error.isEmpty() && data_filter.filter.has_value();
    if (!*ok) {
        return {};
    }
    const std::atomic_bool not_cancelled{false};
    return sources::fetch_events(*store_, kFrom, kTo, channel, std::nullopt, max_rows, {},
                                 id_filter.filter, not_cancelled, *data_filter.filter);
}

Records records(const EventRows& rows) {
    Records out;
    for (const auto& row : rows) {
        out.append(int(row.Time.secsTo(kTo) / 60));
    }
    return out;
}

void CriteriaOnStoreTest::readers_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("max_rows");
    QTest::addColumn<Records>("expected");
    const Records all{1, 2, 3, 4, 5, 6, 7, 8};
    for (const QString& channel : {kClassic, kChannel}) {
        const bool classic = channel == kClassic;
        const auto row = [&](const char* name) {
            return &(QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(
                         classic ? QStringLiteral("classic") : QStringLiteral("channel"),
                         QLatin1String(name))))
                     << channel);
        };
        *row("nothing") << ""
                        << "" << 100 << all;
        *row("id list with a range and an exclusion") << "4624,4625,4670-4680,-4675"
                                                      << "" << 100 << Records{1, 2, 6, 7, 8};
        *row("exclusions only") << "-4634,-4680-4690"
                                << "" << 100 << Records{1, 2, 3, 6, 7};
        *row("lone minus number leaves that one out") << "-4634"
                                                      << "" << 100 << Records{1, 2, 3, 5, 6, 7, 8};
        *row("id list counts towards the cap") << "4624,4680"
                                               << "" << 2 << Records{1, 6};
        *row("bare word, any case") << ""
                                    << "VSSADMIN" << 100 << Records{5};
        *row("System field") << ""
                             << "computer=ws01 RecordID=5" << 100 << Records{4};
        *row("another host") << ""
                             << "Computer=FS03" << 100 << Records{};
        // The platform decodes the events without knowing their file: its sieve once dropped
        // every event of a channel search for a term on the file.
        *row("the file it came from") << ""
                                      << "File~.XML" << 100 << all;
        // Both readers read the events of collected logs whole: the classic reader's rows name
        // their data as the channel reader's do (they once carried positions alone).
        *row("named, whole value any case")
            << ""
            << "TargetUserName=admin" << 100 << Records{1, 2, 4, 7, 8};
        *row("named items are not positions") << ""
                                              << "1=admin" << 100 << Records{};
        *row("digits go to the query; UserData leaf kept")
            << ""
            << "LogonType=3" << 100 << Records{1, 2, 4, 6, 7, 8};
        *row("data filter counts towards the cap")
            << ""
            << "TargetUserName=admin LogonType=3" << 3 << Records{1, 2, 4};
        *row("UserData path") << ""
                              << "Outer/Inner=DEEP" << 100 << Records{6};
        *row("contains") << ""
                         << "CommandLine~\"delete shadows\"" << 100 << Records{5};
        *row("ids and data") << "4624,4625"
                             << "LogonType=3" << 100 << Records{1, 2, 6, 7};
        *row("quotes in a pushed value cannot widen the query")
            << ""
            << "LogonType=\"3'!='\"" << 100 << Records{};
    }
}

void CriteriaOnStoreTest::readers() {
    QFETCH(QString, channel);
    QFETCH(QString, ids);
    QFETCH(QString, data);
    QFETCH(int, max_rows);
    QFETCH(Records, expected);
    bool ok = false;
    const EventRows rows = fetch(channel, ids, data, max_rows, &ok);
    QVERIFY(ok);
    QCOMPARE(records(rows), expected);
}

// No data terms and one Event ID: the rows and the channel query are what they always were.
void CriteriaOnStoreTest::defaultsUnchanged_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<Records>("expected");
    QTest::newRow("classic") << kClassic << qint64(4624) << Records{1, 6, 7};
    QTest::newRow("channel") << kChannel << qint64(4624) << Records{1, 6, 7};
    QTest::newRow("channel, 0 keeps every id")
        << kChannel << qint64(0) << Records{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("classic, 0 keeps only 0") << kClassic << qint64(0) << Records{};
}

void CriteriaOnStoreTest::defaultsUnchanged() {
    QFETCH(QString, channel);
    QFETCH(qint64, id);
    QFETCH(Records, expected);
    const std::atomic_bool not_cancelled{false};
    // The call as it was written before lists and data terms existed.
    const EventRows rows = sources::fetch_events(*store_, kFrom, kTo, channel, std::nullopt, 100,
                                                 {}, std::optional<qint64>(id), not_cancelled);
    QCOMPARE(records(rows), expected);
    bool ok = false;
    QCOMPARE(records(fetch(channel, QString::number(id), {}, 100, &ok)), expected);
    QVERIFY(ok);
    QCOMPARE(
        sources::channel_query_text(kFrom, kTo, std::optional<qint64>(4625)),
        QStringLiteral("*[System[EventID=4625 and TimeCreated[@SystemTime>='2024-03-05T12:00:00'] "
                       "and TimeCreated[@SystemTime<='2024-03-05T13:00:00']]]"));
}

// Events that show the same value by the terms' rule must all be found by a term the channel
// query takes a clause for: the query compares an item's whole text as written, the terms its
// own text in any case. Event 1 shows Cmd = 3, event 2 too (its item's child element is not
// its own text); event 3 shows K = ß, event 4 K = ẞ, which folds to ß.
void CriteriaOnStoreTest::queryClauseKeepsWhatTheTermsKeep_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<Records>("expected");
    QTest::newRow("whole value, digits") << "Cmd=3" << Records{1, 2};
    QTest::newRow("contains, digits") << "Cmd~3" << Records{1, 2};
    QTest::newRow("whole value, ß") << QStringLiteral("K=\u00df") << Records{3, 4};
    QTest::newRow("contains, ß") << QStringLiteral("K~\u00df") << Records{3, 4};
    QTest::newRow("whole value, ẞ") << QStringLiteral("K=\u1e9e") << Records{3, 4};
}

void CriteriaOnStoreTest::queryClauseKeepsWhatTheTermsKeep() {
    QFETCH(QString, data);
    QFETCH(Records, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(ravelstone::test::write_log(
        dir.path(), "Test/Terms",
        {::event(4, 1).data("\xe1\xba\x9e", "K"), ::event(3, 1).data("\xc3\x9f", "K"),
         ::event(2, 1).extra("<EventData><Data Name='Cmd'>3<Part>x</Part></Data></EventData>"),
         ::event(1, 1).data("3", "Cmd")}));
    OfflineLogStore store(dir.path().toStdString());
    const sources::DataFilterParse terms = sources::parse_data_filter(data);
    QVERIFY2(terms.filter, qPrintable(terms.error));
    const std::atomic_bool not_cancelled{false};
    const EventRows rows = sources::fetch_events(
        store, kFrom, kTo, QStringLiteral("Advanced: Test/Terms"), std::nullopt, 100, {},
        ravelstone::parse_event_id_filter(QString()).filter, not_cancelled, *terms.filter);
    QCOMPARE(records(rows), expected);
}

int main(int argc, char** argv) {
    // Local and UTC wall clocks agree here, whatever zone the machine is set to.
    ravelstone::test_support::use_time_zone("UTC");
    QCoreApplication app(argc, argv);
    CriteriaOnStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_criteria_on_store.moc"
