// A collection that holds one log more than once: the demo store written as .evtx, copied whole
// into two folders of one collection, plus a copy of its Security log cut short in a third. Every
// reader (channel, classic, a timeline of every channel, the window's search and the streamed
// one) gives exactly the single store's rows, counts and charts, each row naming its first file
// and its copies; kept, the copies are rows of their own.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <set>

#include "platform/event_content.h"
#include "platform/offline/offline_store.h"
#include "results/chart_bars.h"
#include "search/search_pipeline.h"
#include "search/search_request.h"
#include "search/search_stream.h"
#include "search/search_text.h"
#include "sources/channel_reader.h"
#include "sources/classic_reader.h"
#include "sources/data_filter.h"
#include "sources/event_content_xml.h"
#include "support/demo_tool.h"
#include "support/time_zone.h"

using namespace ravelstone;
using platform::OfflineLogStore;

namespace {

const QDateTime kFrom = naive_datetime(QDate(2024, 1, 1), QTime(0, 0));
const QDateTime kTo = naive_datetime(QDate(2024, 3, 6), QTime(0, 0));
constexpr int kAll = 1000000;

// What a row says, its file and copies aside: the seven fields and the rest of its content.
QString row_text(const EventRow& row) {
    QString text = row.Time.toString(Qt::ISODate) + '|' + row.Channel + '|' + row.Level + '|' +
                   QString::number(row.EventID) + '|' + row.Provider + '|' + row.Message + '|' +
                   row.User;
    if (row.Content) {
        platform::EventContent content = *row.Content;
        content.file.clear();
        content.copies.clear();
        text += '|' + QString::fromStdString(content.computer) + '|' +
                QString::number(content.record_id.value_or(0)) + '|' +
                QString::fromStdString(sources::event_xml(content));
        for (const platform::DataItem& item : sources::event_data(content)) {
            text += '|' + QString::fromStdString(item.name + "=" + item.value);
        }
    }
    return text;
}

QStringList texts(const EventRows& rows) {
    QStringList out;
    for (const EventRow& row : rows) {
        out << row_text(row);
    }
    return out;
}

std::string file_of(const EventRow& row) {
    return row.Content ? row.Content->file : std::string();
}

std::vector<std::string> copies_of(const EventRow& row) {
    return row.Content ? row.Content->copies : std::vector<std::string>();
}

bool copy_file(const QString& from, const QString& to, qint64 bytes = -1) {
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !QDir().mkpath(QFileInfo(to).path()) ||
        !out.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray data = bytes < 0 ? in.readAll() : in.read(bytes);
    return out.write(data) == data.size();
}

QStringList bar_texts(const ChartBars& bars) {
    QStringList out;
    for (const ChartBar& bar : bars) {
        out << bar.label + '=' + QString::number(bar.value);
    }
    return out;
}

SearchRequest request_of(const QString& channel, const QStringList& channels = {}) {
    SearchRequest request;
    request.frm = kFrom;
    request.to = kTo;
    request.channel = channel;
    request.channels = channels;
    request.max_rows = kAll;
    // Every level: Security's audit events carry level 0.
    return request;
}

}  // namespace

class CopiesOnStoreTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void channelReader_data();
    void channelReader();
    void classicReader_data();
    void classicReader();
    void timelineOfEveryChannel();
    void searchesAndChartsAsOnTheSingleStore_data();
    void searchesAndChartsAsOnTheSingleStore();
    void cappedSearchCountsEachEventOnce();
    void dataTermsOnCopies_data();
    void dataTermsOnCopies();

private:
    // Checks the rows of the collection against the single store's and the files they name;
    // `kept` are the collection's rows with every copy kept.
    void compare(const EventRows& single, const EventRows& once, const EventRows& kept);

    QTemporaryDir _dir;
    QString _single;                  // the demo store
    QString _collection;              // a/ and b/ copies of it, c/Security.evtx cut short
    QStringList _logs;                // its .evtx file names
    std::set<std::uint64_t> _in_cut;  // record ids the copy cut short still holds
};

void CopiesOnStoreTest::initTestCase() {
    QVERIFY(_dir.isValid());
    _single = _dir.filePath(QStringLiteral("single"));
    const test_support::ToolRun made =
        test_support::run_tool({"--out", _single, "--events", "1500", "--seed", "5", "--now",
                                "2024-03-05T13:07:09", "--format", "evtx"});
    QVERIFY2(made.exit_code == 0, qPrintable(made.err));
    _collection = _dir.filePath(QStringLiteral("collection"));
    _logs = QDir(_single).entryList({QStringLiteral("*.evtx")}, QDir::Files, QDir::Name);
    QVERIFY(_logs.contains(QStringLiteral("Security.evtx")));
    for (const QString& log : _logs) {
        for (const char* folder : {"a", "b"}) {
            QVERIFY(copy_file(_single + '/' + log,
                              _collection + '/' + QLatin1String(folder) + '/' + log));
        }
    }
    // The account map sits at the top of a store.
    QVERIFY(copy_file(_single + QStringLiteral("/accounts.txt"),
                      _collection + QStringLiteral("/accounts.txt")));
    // The file header and a chunk and a half: its oldest events, the last chunk torn.
    const QString cut = _collection + QStringLiteral("/c/Security.evtx");
    QVERIFY(QFileInfo(_single + QStringLiteral("/Security.evtx")).size() > 4096 + 3 * 65536);
    QVERIFY(copy_file(_single + QStringLiteral("/Security.evtx"), cut, 4096 + 65536 + 30000));

    OfflineLogStore alone(cut.toStdString());
    auto query = alone.query_channel("Security", "*");
    QVERIFY(query.query);
    for (auto batch = query.query->next(10); batch.outcome == platform::NextOutcome::Events;
         batch = query.query->next(10)) {
        for (const auto& event : batch.events) {
            const platform::EventContent content =
                sources::content_from_event_xml(event->render_xml().xml);
            _in_cut.insert(content.record_id.value_or(0));
        }
    }
    QVERIFY(_in_cut.size() > 20);
}

void CopiesOnStoreTest::compare(const EventRows& single, const EventRows& once,
                                const EventRows& kept) {
    QVERIFY(single.size() > 0);
    QCOMPARE(texts(once), texts(single));
    qsizetype cut_copies = 0;
    for (const EventRow& row : once) {
        const std::string name =
            QFileInfo(QString::fromStdString(file_of(row))).fileName().toStdString();
        QCOMPARE(file_of(row), "a/" + name);
        std::vector<std::string> expected{"b/" + name};
        if (name == "Security.evtx" && _in_cut.count(row.Content->record_id.value_or(0)) > 0) {
            expected.push_back("c/" + name);
            ++cut_copies;
        }
        QCOMPARE(copies_of(row), expected);
    }
    QCOMPARE(kept.size(), 2 * single.size() + cut_copies);
}

void CopiesOnStoreTest::channelReader_data() {
    QTest::addColumn<QString>("channel");
    for (const QString& log : {QStringLiteral("Security"), QStringLiteral("System"),
                               QStringLiteral("Microsoft-Windows-Sysmon/Operational")}) {
        QTest::newRow(qPrintable(log)) << log;
    }
}

void CopiesOnStoreTest::channelReader() {
    QFETCH(QString, channel);
    OfflineLogStore single(_single.toStdString());
    OfflineLogStore collection(_collection.toStdString());
    const sources::EventIdFilter any;
    const auto read = [&](OfflineLogStore& store, bool keep) {
        return sources::fetch_events_modern(store, kFrom, kTo, channel, std::nullopt, kAll, {}, any,
                                            {}, nullptr, {}, sources::ReadOptions{keep, nullptr});
    };
    compare(read(single, false), read(collection, false), read(collection, true));
}

void CopiesOnStoreTest::classicReader_data() {
    QTest::addColumn<QString>("channel");
    QTest::newRow("Security") << "Security";
    QTest::newRow("All") << "All";
    QTest::newRow("empty: one running total") << "";
}

void CopiesOnStoreTest::classicReader() {
    QFETCH(QString, channel);
    OfflineLogStore single(_single.toStdString());
    OfflineLogStore collection(_collection.toStdString());
    const std::atomic_bool not_cancelled{false};
    const auto read = [&](OfflineLogStore& store, bool keep) {
        EventRows rows = sources::fetch_events(store, kFrom, kTo, channel, std::nullopt, kAll, {},
                                               {}, not_cancelled, {}, {}, nullptr,
                                               sources::ReadOptions{keep, nullptr});
        order_newest_first(rows);
        return rows;
    };
    compare(read(single, false), read(collection, false), read(collection, true));
}

// Every channel as one timeline, streamed as the command line reads it.
void CopiesOnStoreTest::timelineOfEveryChannel() {
    OfflineLogStore single(_single.toStdString());
    OfflineLogStore collection(_collection.toStdString());
    const auto read = [&](OfflineLogStore& store, bool keep) {
        SearchRequest request = request_of(QString(), {QStringLiteral("*")});
        request.keep_copies = keep;
        EventRows rows;
        const std::atomic_bool not_cancelled{false};
        stream_search(request, &store, not_cancelled, [&rows](EventRow&& row) {
            rows.append(std::move(row));
            return true;
        });
        return rows;
    };
    const EventRows rows = read(single, false);
    QSet<QString> channels;
    for (const EventRow& row : rows) {
        channels.insert(row.Channel);
    }
    QCOMPARE(channels.size(), _logs.size());
    compare(rows, read(collection, false), read(collection, true));
}

void CopiesOnStoreTest::searchesAndChartsAsOnTheSingleStore_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QStringList>("channels");
    QTest::newRow("All") << "All" << QStringList{};
    QTest::newRow("Security") << "Security" << QStringList{};
    QTest::newRow("advanced channel") << "Advanced: Security" << QStringList{};
    QTest::newRow("timeline") << "Advanced: Security + 1 more"
                              << QStringList{"Security", "Microsoft-Windows-Sysmon/Operational"};
}

// The window's search: the same rows, the same counts in both charts.
void CopiesOnStoreTest::searchesAndChartsAsOnTheSingleStore() {
    QFETCH(QString, channel);
    QFETCH(QStringList, channels);
    const SearchRequest request = request_of(channel, channels);
    const std::atomic_bool not_cancelled{false};
    const SearchOutcome single = run_search_pipeline(
        request, platform_search_source(std::make_shared<OfflineLogStore>(_single.toStdString())),
        not_cancelled);
    const SearchOutcome collection = run_search_pipeline(
        request,
        platform_search_source(std::make_shared<OfflineLogStore>(_collection.toStdString())),
        not_cancelled);
    QCOMPARE(collection.kind, SearchOutcome::Kind::Rows);
    QVERIFY(single.rows.size() > 10);
    QCOMPARE(texts(collection.rows), texts(single.rows));
    QCOMPARE(bar_texts(channel_bars(collection.rows, channel, channels)),
             bar_texts(channel_bars(single.rows, channel, channels)));
    QCOMPARE(bar_texts(level_bars(collection.rows)), bar_texts(level_bars(single.rows)));
    QCOMPARE(collection.more_match, single.more_match);
}

// At a cap, the rows and whether more match are the single store's: a copy is no second row.
void CopiesOnStoreTest::cappedSearchCountsEachEventOnce() {
    for (const QString& channel :
         {QStringLiteral("Security"), QStringLiteral("Advanced: Security")}) {
        SearchRequest request = request_of(channel);
        request.max_rows = 30;
        const std::atomic_bool not_cancelled{false};
        const SearchOutcome single = run_search_pipeline(
            request,
            platform_search_source(std::make_shared<OfflineLogStore>(_single.toStdString())),
            not_cancelled);
        const SearchOutcome collection = run_search_pipeline(
            request,
            platform_search_source(std::make_shared<OfflineLogStore>(_collection.toStdString())),
            not_cancelled);
        QCOMPARE(single.rows.size(), qsizetype{30});
        QCOMPARE(texts(collection.rows), texts(single.rows));
        QVERIFY(single.more_match);
        QVERIFY(collection.more_match);
    }
}

void CopiesOnStoreTest::dataTermsOnCopies_data() {
    QTest::addColumn<QString>("channel");
    QTest::newRow("classic") << "Security";
    QTest::newRow("channel") << "Advanced: Security";
}

// A term on Copies reads the files a row names, which the store knows only as it gives the
// event: the decoding passes over nothing for it.
void CopiesOnStoreTest::dataTermsOnCopies() {
    QFETCH(QString, channel);
    OfflineLogStore collection(_collection.toStdString());
    const std::atomic_bool not_cancelled{false};
    const auto read = [&](const QString& terms) {
        const sources::DataFilterParse parsed = sources::parse_data_filter(terms);
        if (!parsed.filter) {
            qWarning() << parsed.error;
            return EventRows{};
        }
        EventRows rows =
            sources::fetch_events(collection, kFrom, kTo, channel, std::nullopt, kAll, {}, {},
                                  not_cancelled, *parsed.filter, {}, nullptr, {});
        order_newest_first(rows);
        return rows;
    };
    const EventRows every = read(QString());
    QStringList cut_rows;
    for (const EventRow& row : every) {
        if (_in_cut.count(row.Content->record_id.value_or(0)) > 0) {
            cut_rows << row_text(row);
        }
    }
    QVERIFY(cut_rows.size() > 20);
    QVERIFY(cut_rows.size() < every.size());
    // Every row names b/Security.evtx; those the cut copy holds name c/Security.evtx besides.
    QCOMPARE(texts(read(QStringLiteral("Copies~\"b/Security.evtx\""))), texts(every));
    const EventRows in_cut = read(QStringLiteral("Copies~\"c/\""));
    QCOMPARE(texts(in_cut), cut_rows);
    for (const EventRow& row : in_cut) {
        QVERIFY(!sources::event_xml(*row.Content).empty());
    }
}

int main(int argc, char** argv) {
    // Local and UTC wall clocks agree here, whatever zone the machine is set to.
    test_support::use_time_zone("UTC");
    QCoreApplication app(argc, argv);
    CopiesOnStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_copies_on_store.moc"
