// The offline log store over .evtx files through the platform interface: real sample logs
// (read in place from the shared samples folder), and the demo store written as .evtx beside
// the same store written as XML.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/offline/event_time.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/offline_store.h"
#include "support/demo_tool.h"
#include "support/evtx_samples.h"
#include "support/store_reading.h"
#include "support/test_prerequisite.h"

using ravelstone::platform::ClassicRecord;
using ravelstone::platform::NextOutcome;
using ravelstone::platform::OfflineLogStore;
using ravelstone::platform::ReadOutcome;
namespace offline = ravelstone::platform::offline;

using ravelstone::test::channel_names;

namespace {

std::vector<ClassicRecord> classic_records(OfflineLogStore& store, const std::string& name) {
    std::vector<ClassicRecord> out;
    auto open = store.open_classic_log("localhost", name);
    while (open.log) {
        auto batch = open.log->read_next();
        if (batch.outcome != ReadOutcome::Records) {
            break;
        }
        out.insert(out.end(), batch.records.begin(), batch.records.end());
    }
    return out;
}

// One delivered event: its EventRecordID, SystemTime instant and whole XML.
struct Delivered {
    std::string record_id;
    offline::Ticks time = 0;
    std::string xml;
};

std::vector<Delivered> query(OfflineLogStore& store, const std::string& channel,
                             const std::string& xpath = "*", bool keep_copies = false) {
    std::vector<Delivered> out;
    auto result = store.query_channel(channel, xpath);
    if (result.query) {
        result.query->keep_copies(keep_copies);
    }
    offline::EventTree tree;
    std::string error;
    while (result.query) {
        auto batch = result.query->next(10);
        if (batch.outcome != NextOutcome::Events) {
            break;
        }
        for (const auto& event : batch.events) {
            Delivered d;
            d.xml = event->render_xml().xml;
            if (offline::parse_event_xml(d.xml, tree, error)) {
                const auto system = tree.child(tree.root(), "System");
                d.record_id = std::string(tree.value(tree.child(system, "EventRecordID")));
                const auto created = tree.child(system, "TimeCreated");
                d.time =
                    offline::parse_system_time(tree.attribute(created, "SystemTime").value_or(""))
                        .value_or(0);
            }
            out.push_back(std::move(d));
        }
    }
    return out;
}

std::int64_t seconds(int y, int mo, int d, int h, int mi, int s) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, mo, d, h, mi, s);
    return offline::ticks_to_seconds(*offline::parse_system_time(text));
}

}  // namespace

class OfflineStoreEvtxTest final : public QObject {
    Q_OBJECT
private slots:
    void init();

    void channelsOfTheSamples();
    void mergedSampleReadsUnderEachOfItsChannels();
    void classicFieldsFromEvtxEvents();
    void filesOfOneChannelMergeNewestFirst();
    void queriesOnEvtxEvents();
    void sameStoreInBothFormatsReadsTheSame();

private:
    // A store folder holding links to the named samples (read in place, never copied).
    bool link_samples(const QStringList& names);

    QString samples_;
    std::unique_ptr<QTemporaryDir> dir_;
};

#define NEED_SAMPLES()                                                    \
    RAVELSTONE_NEED(!samples_.isEmpty(),                                  \
                    "the shared .evtx samples are not beside the source " \
                    "tree")

void OfflineStoreEvtxTest::init() {
    samples_ = QString::fromStdString(ravelstone::test::evtx_sample_folder());
    dir_ = std::make_unique<QTemporaryDir>();
}

bool OfflineStoreEvtxTest::link_samples(const QStringList& names) {
    for (const QString& name : names) {
        if (!QFile::link(samples_ + "/" + name, dir_->filePath(name))) {
            return false;
        }
    }
    return true;
}

// Every sample, damaged ones included, belongs to the channel its events name; the store lists
// each channel once, however many files hold it.
void OfflineStoreEvtxTest::channelsOfTheSamples() {
    NEED_SAMPLES();
    OfflineLogStore store(samples_.toStdString());
    QCOMPARE(
        channel_names(store),
        QStringList(
            {"Application", "MSExchange Management", "Microsoft-Windows-AppXDeployment/Operational",
             "Microsoft-Windows-Bits-Client/Operational", "Microsoft-Windows-CAPI2/Operational",
             "Microsoft-Windows-GroupPolicy/Operational",
             "Microsoft-Windows-LanguagePackSetup/Operational",
             "Microsoft-Windows-PowerShell/Operational", "Microsoft-Windows-Sysmon/Operational",
             "Microsoft-Windows-Windows Defender/Operational", "OpenSSH/Operational", "Security",
             "System", "Windows PowerShell"}));
    // Five files hold Security events; the channel reads them all as one log.
    QVERIFY(query(store, "Security", "*", true).size() > 5000);
    // Three of them hold one log (security.evtx and two damaged variants of it): its events
    // are read once, each identity once.
    const std::vector<Delivered> once = query(store, "Security");
    QVERIFY(once.size() < 3000);
    std::set<std::pair<std::string, offline::Ticks>> identities;
    for (const Delivered& event : once) {
        identities.insert({event.record_id, event.time});
    }
    QCOMPARE(identities.size(), once.size());
}

// A sample merged from two channels' logs (their records interleaved in one chunk) is listed
// under both, and each channel reads its own events of it.
void OfflineStoreEvtxTest::mergedSampleReadsUnderEachOfItsChannels() {
    NEED_SAMPLES();
    QVERIFY(link_samples({"ID800-4103-4104-Service_abuse_with_malicious_path.evtx"}));
    OfflineLogStore store(dir_->path().toStdString());
    QCOMPARE(channel_names(store),
             QStringList({"Microsoft-Windows-PowerShell/Operational", "Windows PowerShell"}));
    const auto ids = [&store](const std::string& channel) {
        QStringList out;
        for (const Delivered& d : query(store, channel)) {
            out << QString::fromStdString(d.record_id);
        }
        return out;
    };
    QCOMPARE(ids("Windows PowerShell"), QStringList({"1172264", "1172263", "1172262", "1172261"}));
    QCOMPARE(ids("Microsoft-Windows-PowerShell/Operational"),
             QStringList({"1341596", "1341595", "1341594", "1341593", "1341592", "1341591"}));
}

// Classic records come from the events' System and EventData: qualifiers in the high word of
// the event id, the type from the audit keywords or the level, insertion strings in order, the
// user from Security/@UserID.
void OfflineStoreEvtxTest::classicFieldsFromEvtxEvents() {
    NEED_SAMPLES();
    QVERIFY(link_samples(
        {"system.evtx", "ID4625-OpenSSH_brutforce_with_valid_users.evtx", "sysmon.evtx"}));
    OfflineLogStore store(dir_->path().toStdString());

    const auto system = classic_records(store, "System");
    QVERIFY(!system.empty());
    const ClassicRecord& oldest = system.back();  // EventRecordID 1
    QCOMPARE(oldest.event_id, (32768u << 16) | 6009u);
    QCOMPARE(oldest.source, std::string("EventLog"));
    QCOMPARE(oldest.event_type, std::uint16_t(4));
    QCOMPARE(oldest.time_generated, seconds(2017, 7, 12, 17, 16, 28));
    QVERIFY(oldest.strings.size() >= 2);
    QCOMPARE(oldest.strings[0], std::string("10.00."));
    QCOMPARE(oldest.strings[1], std::string("15063"));
    QVERIFY(!oldest.user_sid);

    const auto security = classic_records(store, "Security");
    const ClassicRecord& first = security.back();  // 4688, an audit success
    QCOMPARE(first.event_id, 4688u);
    QCOMPARE(first.event_type, std::uint16_t(8));
    QCOMPARE(first.strings.front(), std::string("S-1-5-18"));
    QCOMPARE(first.strings.back(), std::string("S-1-16-16384"));
    const auto failures = std::count_if(security.begin(), security.end(),
                                        [](const ClassicRecord& r) { return r.event_id == 4625; });
    QVERIFY(failures > 0);
    QCOMPARE(std::count_if(
                 security.begin(), security.end(),
                 [](const ClassicRecord& r) { return r.event_id == 4625 && r.event_type == 16; }),
             failures);

    const auto sysmon = classic_records(store, "Microsoft-Windows-Sysmon/Operational");
    QVERIFY(!sysmon.empty());
    QVERIFY(std::all_of(sysmon.begin(), sysmon.end(),
                        [](const ClassicRecord& r) { return r.user_sid.has_value(); }));
    QCOMPARE(std::count_if(sysmon.begin(), sysmon.end(),
                           [](const ClassicRecord& r) { return r.user_sid == "S-1-5-18"; }),
             std::ptrdiff_t(sysmon.size() - 1));
}

// Logs of one channel from two hosts: the later host's events first, then the earlier's, each
// file complete and in its own record order.
void OfflineStoreEvtxTest::filesOfOneChannelMergeNewestFirst() {
    NEED_SAMPLES();
    QVERIFY(link_samples({"security.evtx", "ID4625-OpenSSH_brutforce_with_valid_users.evtx"}));
    OfflineLogStore both(dir_->path().toStdString());
    const auto merged = query(both, "Security");

    QTemporaryDir one;
    QVERIFY(QFile::link(samples_ + "/security.evtx", one.filePath("security.evtx")));
    QTemporaryDir other;
    QVERIFY(QFile::link(samples_ + "/ID4625-OpenSSH_brutforce_with_valid_users.evtx",
                        other.filePath("x.evtx")));
    OfflineLogStore older(one.path().toStdString());
    OfflineLogStore newer(other.path().toStdString());
    auto expected = query(newer, "Security");
    const auto tail = query(older, "Security");
    expected.insert(expected.end(), tail.begin(), tail.end());

    QCOMPARE(merged.size(), expected.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
        QCOMPARE(merged[i].xml, expected[i].xml);
    }
    // Each file reads newest record first.
    QCOMPARE(tail.back().record_id, std::string("1"));
    QVERIFY(std::stoull(tail.front().record_id) > std::stoull(tail[1].record_id));
}

// XPath filters work on rendered .evtx events, the time bounds included.
void OfflineStoreEvtxTest::queriesOnEvtxEvents() {
    NEED_SAMPLES();
    QVERIFY(link_samples({"ID4625-OpenSSH_brutforce_with_valid_users.evtx"}));
    OfflineLogStore store(dir_->path().toStdString());
    const auto all = query(store, "Security");
    const auto failures = query(store, "Security", "*[System[EventID=4625]]");
    QVERIFY(!failures.empty());
    QCOMPARE(failures.size(), std::size_t(std::count_if(all.begin(), all.end(), [](auto& d) {
                 return d.xml.find("<EventID>4625</EventID>") != std::string::npos;
             })));

    const offline::Ticks from = *offline::parse_system_time("2021-05-21T20:43:20Z");
    const offline::Ticks to = *offline::parse_system_time("2021-05-21T20:43:40Z");
    const auto window = query(store, "Security",
                              "*[System[TimeCreated[@SystemTime>='2021-05-21T20:43:20'] and "
                              "TimeCreated[@SystemTime<='2021-05-21T20:43:40']]]");
    std::vector<std::string> expected;
    for (const auto& d : all) {
        if (d.time >= from && d.time <= to) {
            expected.push_back(d.record_id);
        }
    }
    std::vector<std::string> got;
    for (const auto& d : window) {
        got.push_back(d.record_id);
    }
    QVERIFY(!got.empty());
    QCOMPARE(got, expected);
}

// The demo generator writes one store as XML and as .evtx: both give the same classic records,
// every character of their strings kept (line ends written CR LF among them), and the same
// events in the same order.
void OfflineStoreEvtxTest::sameStoreInBothFormatsReadsTheSame() {
    using ravelstone::test_support::run_tool;
    const QString xml = dir_->filePath("xml");
    const QString evtx = dir_->filePath("evtx");
    const QStringList common{"--events", "2000", "--seed", "11", "--now", "2024-03-05T13:07:09Z"};
    QCOMPARE(run_tool(QStringList{"--out", xml} + common).exit_code, 0);
    QCOMPARE(run_tool(QStringList{"--out", evtx, "--format", "evtx"} + common).exit_code, 0);
    OfflineLogStore from_xml(xml.toStdString());
    OfflineLogStore from_evtx(evtx.toStdString());
    const QStringList channels = channel_names(from_xml);
    QCOMPARE(channel_names(from_evtx), channels);
    QCOMPARE(channels.size(), 7);
    for (const QString& channel : channels) {
        const auto a = classic_records(from_xml, channel.toStdString());
        const auto b = classic_records(from_evtx, channel.toStdString());
        QCOMPARE(b.size(), a.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            QCOMPARE(b[i].time_generated, a[i].time_generated);
            QCOMPARE(b[i].event_type, a[i].event_type);
            QCOMPARE(b[i].event_id, a[i].event_id);
            QCOMPARE(b[i].source, a[i].source);
            QCOMPARE(b[i].user_sid, a[i].user_sid);
            QCOMPARE(b[i].strings, a[i].strings);
        }
        const auto events_a = query(from_xml, channel.toStdString(), "*[System[Level<=3]]");
        const auto events_b = query(from_evtx, channel.toStdString(), "*[System[Level<=3]]");
        QCOMPARE(events_b.size(), events_a.size());
        for (std::size_t i = 0; i < events_a.size(); ++i) {
            QCOMPARE(events_b[i].record_id, events_a[i].record_id);
            QCOMPARE(events_b[i].time, events_a[i].time);
        }
    }
}

QTEST_GUILESS_MAIN(OfflineStoreEvtxTest)
#include "test_offline_store_evtx.moc"
