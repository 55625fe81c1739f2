// One event held in several files of a collection (the same log collected twice, a backup beside
// the live file) read once through the offline store, by both views: which file gives it, which
// it names as copies, and what stays apart. Small hand-written XML logs show each case.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <string>
#include <vector>

#include "platform/offline/event_identity.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/offline_store.h"
#include "support/event_xml.h"

using ravelstone::platform::NextOutcome;
using ravelstone::platform::OfflineLogStore;
using ravelstone::platform::ReadOutcome;
using ravelstone::test::EventXml;
namespace offline = ravelstone::platform::offline;

namespace {

// One event of a file: its record id, the second of its time, and the computer it names.
struct Ev {
    std::uint64_t record;
    int second;
    std::string computer = "WS01";
};

EventXml event_of(const Ev& e) {
    EventXml xml;
    xml.channel("System").record(e.record).id(7036).time(
        "2024-03-05T10:00:" + std::string(e.second < 10 ? "0" : "") + std::to_string(e.second) +
        ".5000000Z");
    if (e.computer != "WS01") {
        // The builder names WS01; another computer takes the System it would write.
        std::string system = xml.xml();
        const std::size_t begin = system.find("<System>") + 8;
        const std::size_t end = system.find("</System>");
        system = system.substr(begin, end - begin);
        const std::size_t at = system.find("WS01");
        xml.system_xml(system.replace(at, 4, e.computer));
    }
    return xml;
}

// What a view gave: "record@file" plus the copies it named, "+file" each.
using Given = std::vector<std::string>;

std::string given(std::uint64_t record, const std::string& file,
                  const std::vector<std::string>& copies) {
    std::string text = std::to_string(record) + "@" + file;
    for (const std::string& copy : copies) {
        text += " +" + copy;
    }
    return text;
}

std::uint64_t record_of(const std::string& xml) {
    offline::EventTree tree;
    const auto identity = offline::identity_of(xml, tree);
    return identity ? identity->record_id : 0;
}

Given through_channel(OfflineLogStore& store, bool keep_copies) {
    Given out;
    auto opened = store.query_channel("System", "*");
    if (!opened.query) {
        return out;
    }
    if (keep_copies) {
        opened.query->keep_copies(true);
    }
    for (auto batch = opened.query->next(3); batch.outcome == NextOutcome::Events;
         batch = opened.query->next(3)) {
        for (const auto& event : batch.events) {
            out.push_back(
                given(record_of(event->render_xml().xml), event->file(), event->copies()));
        }
    }
    return out;
}

Given through_classic(OfflineLogStore& store, bool keep_copies) {
    Given out;
    auto opened = store.open_classic_log("localhost", "System");
    if (!opened.log) {
        return out;
    }
    if (keep_copies) {
        opened.log->keep_copies(true);
    }
    for (auto batch = opened.log->read_next(); batch.outcome == ReadOutcome::Records;
         batch = opened.log->read_next()) {
        for (const auto& record : batch.records) {
            std::vector<std::string> copies;
            for (const auto& copy : record.copies) {
                copies.push_back(*copy);
            }
            out.push_back(given(record.record_number, record.file ? *record.file : "", copies));
        }
    }
    return out;
}

using Files = std::map<std::string, std::vector<Ev>>;  // folder below the store -> events

}  // namespace

Q_DECLARE_METATYPE(Files)
Q_DECLARE_METATYPE(Given)

class OfflineStoreCopiesTest final : public QObject {
    Q_OBJECT
private slots:
    void oneEventOnce_data();
    void oneEventOnce();
    void identityOfAnEvent();
    void recentIdentitiesStayBounded();
};

void OfflineStoreCopiesTest::oneEventOnce_data() {
    QTest::addColumn<Files>("files");
    QTest::addColumn<Given>("once");  // newest first
    QTest::addColumn<int>("every");   // events when every copy is kept

    const std::vector<Ev> four{{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    QTest::newRow("one log in two folders")
        << Files{{"a", four}, {"b", four}}
        << Given{"4@a/System.xml +b/System.xml", "3@a/System.xml +b/System.xml",
                 "2@a/System.xml +b/System.xml", "1@a/System.xml +b/System.xml"}
        << 8;
    QTest::newRow("three copies, named in path order")
        << Files{{"c", four}, {"a", four}, {"b", four}}
        << Given{"4@a/System.xml +b/System.xml +c/System.xml",
                 "3@a/System.xml +b/System.xml +c/System.xml",
                 "2@a/System.xml +b/System.xml +c/System.xml",
                 "1@a/System.xml +b/System.xml +c/System.xml"}
        << 12;
    // A host collected twice: the later collection lost the oldest events and holds newer ones.
    QTest::newRow("collections overlapping") << Files{{"early", {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
                                                      {"late", {{3, 3}, {4, 4}, {5, 5}, {6, 6}}}}
                                             << Given{"6@late/System.xml",
                                                      "5@late/System.xml",
                                                      "4@early/System.xml +late/System.xml",
                                                      "3@early/System.xml +late/System.xml",
                                                      "2@early/System.xml",
                                                      "1@early/System.xml"}
                                             << 8;
    // Record 3 was written before record 2's time: the copy of 2 in b stands first in time, a's
    // own comes later, out of step, and is told by its identity.
    QTest::newRow("a copy met out of step")
        << Files{{"a", {{1, 1}, {2, 30}, {3, 20}, {4, 40}}}, {"b", {{2, 30}}}}
        << Given{"4@a/System.xml", "2@b/System.xml", "3@a/System.xml", "1@a/System.xml"} << 5;
    QTest::newRow("another computer is another event")
        << Files{{"a", {{1, 1}, {2, 2}}}, {"b", {{1, 1, "WS02"}, {2, 2}}}}
        << Given{"2@a/System.xml +b/System.xml", "1@a/System.xml", "1@b/System.xml"} << 4;
    // A log cleared and begun again numbers its records from 1 once more.
    QTest::newRow("another time is another event")
        << Files{{"a", {{1, 1}, {2, 2}}}, {"b", {{1, 11}, {2, 12}}}}
        << Given{"2@b/System.xml", "1@b/System.xml", "2@a/System.xml", "1@a/System.xml"} << 4;
}

// Both views give each event once, from the first file by path that holds it, naming the others;
// kept, every copy is an event of its own.
void OfflineStoreCopiesTest::oneEventOnce() {
    QFETCH(Files, files);
    QFETCH(Given, once);
    QFETCH(int, every);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const auto& [folder, events] : files) {
        const QString path = dir.filePath(QString::fromStdString(folder));
        QVERIFY(QDir().mkpath(path));
        std::vector<EventXml> xml;
        for (const Ev& e : events) {
            xml.push_back(event_of(e));
        }
        QVERIFY(ravelstone::test::write_log(path, "System", xml));
    }
    OfflineLogStore store(dir.path().toStdString());
    QCOMPARE(through_channel(store, false), once);
    QCOMPARE(through_classic(store, false), once);
    QCOMPARE(static_cast<int>(through_channel(store, true).size()), every);
    QCOMPARE(static_cast<int>(through_classic(store, true).size()), every);
}

// An identity needs a record id and a readable time; names are taken as written.
void OfflineStoreCopiesTest::identityOfAnEvent() {
    offline::EventTree tree;
    const auto identity = offline::identity_of(event_of({42, 7}).xml(), tree);
    QVERIFY(identity);
    QCOMPARE(identity->record_id, std::uint64_t{42});
    QCOMPARE(identity->computer, std::string("WS01"));
    QCOMPARE(identity->channel, std::string("System"));
    QCOMPARE(identity->time, *offline::parse_system_time("2024-03-05T10:00:07.5Z"));
    const std::string xml = event_of({42, 7}).xml();
    const auto without = [&xml](const std::string& from, const std::string& to) {
        std::string cut = xml;
        const std::size_t begin = cut.find(from);
        return cut.erase(begin, cut.find(to, begin) + to.size() - begin);
    };
    QVERIFY(!offline::identity_of(without("<EventRecordID>", "</EventRecordID>"), tree));
    QVERIFY(!offline::identity_of(without("<TimeCreated", "/>"), tree));
    std::string bad_id = xml;
    bad_id.replace(bad_id.find(">42<"), 4, ">4x<");
    QVERIFY(!offline::identity_of(bad_id, tree));
    QVERIFY(!offline::identity_of("<Event", tree));
}

// The identities given lately stay within their count and their bytes, the oldest forgotten
// first.
void OfflineStoreCopiesTest::recentIdentitiesStayBounded() {
    offline::RecentIdentities recent;
    const auto identity = [](std::uint64_t k, std::size_t name_bytes = 4) {
        return offline::EventIdentity{std::string(name_bytes, 'c'), "System", k, 7};
    };
    const std::size_t count = offline::RecentIdentities::kCount;
    for (std::uint64_t k = 0; k < count + 10; ++k) {
        recent.add(identity(k));
    }
    QCOMPARE(recent.size(), count);
    QVERIFY(!recent.contains(identity(9)));
    QVERIFY(recent.contains(identity(10)));
    QVERIFY(recent.contains(identity(count + 9)));
    recent.add(identity(count + 9));  // known already: nothing forgotten
    QVERIFY(recent.contains(identity(10)));

    // Names of a mebibyte each: four fit, the fifth pushes the first out; one past the whole
    // allowance is not kept.
    const std::size_t mib = std::size_t{1} << 20;
    for (std::uint64_t k = 0; k < 5; ++k) {
        recent.add(identity(k, mib - 16));
    }
    QVERIFY(!recent.contains(identity(0, mib - 16)));
    QVERIFY(recent.contains(identity(4, mib - 16)));
    QVERIFY(recent.size() < count);
    recent.add(identity(99, offline::RecentIdentities::kBytes));
    QVERIFY(!recent.contains(identity(99, offline::RecentIdentities::kBytes)));
}

QTEST_GUILESS_MAIN(OfflineStoreCopiesTest)
#include "test_offline_store_copies.moc"
