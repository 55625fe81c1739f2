// The offline log store over a folder of collected logs: files in subfolders, the channel each
// file belongs to, several files of one channel read as one log, and the order of each file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <vector>

#include "platform/offline/offline_store.h"
#include "support/event_xml.h"
#include "support/evtx_bytes.h"
#include "support/store_reading.h"

using ravelstone::platform::NextOutcome;
using ravelstone::platform::OfflineLogStore;
using ravelstone::platform::QueryError;
using ravelstone::platform::ReadOutcome;
using ravelstone::test::ChunkWriter;
using ravelstone::test::EventXml;
using ravelstone::test::EvtxValue;

using ravelstone::test::channel_names;

namespace {

// Writes `events` one a line, in the order given, to `relative` below `folder`.
bool write_events(const QString& folder, const QString& relative,
                  const std::vector<EventXml>& events) {
    const QString path = folder + "/" + relative;
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    std::string bytes;
    for (const EventXml& event : events) {
        bytes += event.xml() + "\n";
    }
    return file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

std::string record_id_of(const std::string& xml) {
    const auto begin = xml.find("<EventRecordID>") + 15;
    return xml.substr(begin, xml.find("</EventRecordID>") - begin);
}

// The EventRecordIDs a query delivers, in its order; "failed" when it fails.
QStringList query_ids(OfflineLogStore& store, const std::string& channel,
                      const std::string& xpath = "*") {
    auto result = store.query_channel(channel, xpath);
    if (!result.query) {
        return {"failed"};
    }
    QStringList ids;
    for (;;) {
        auto batch = result.query->next(10);
        if (batch.outcome == NextOutcome::Failed) {
            return {"failed"};
        }
        if (batch.outcome == NextOutcome::End) {
            return ids;
        }
        for (const auto& event : batch.events) {
            ids << QString::fromStdString(record_id_of(event->render_xml().xml));
        }
    }
}

// The TimeGenerated seconds of the classic records, in reading order.
QList<qint64> classic_times(OfflineLogStore& store, const std::string& name) {
    auto open = store.open_classic_log("localhost", name);
    QList<qint64> times;
    while (open.log) {
        auto batch = open.log->read_next();
        if (batch.outcome != ReadOutcome::Records) {
            break;
        }
        for (const auto& record : batch.records) {
            times << record.time_generated;
        }
    }
    return times;
}

// One event of a log as written, in file order: its record id, the channel it names (none
// when empty) and that many characters of data.
struct Written {
    std::uint64_t record;
    std::string channel;
    std::size_t data;
};

// "ID CHANNEL [DATA]" each, e.g. "1000 Other 3400".
std::vector<Written> written_of(const QStringList& lines) {
    std::vector<Written> out;
    for (const QString& line : lines) {
        const QStringList parts = line.split(' ');
        out.push_back({parts.value(0).toULongLong(), parts.value(1).toStdString(),
                       static_cast<std::size_t>(parts.value(2, "1").toUInt())});
    }
    return out;
}

// <Event xmlns='…'><System><Channel>%0</Channel><EventRecordID>%1</EventRecordID></System>
// <EventData><Data>%2</Data></EventData></Event>
void evtx_event(ChunkWriter& w) {
    w.open_event();
    w.open_element(u"System", false);
    w.close_start_tag();
    w.substituted_element(u"Channel", 0, 0x01);
    w.substituted_element(u"EventRecordID", 1, 0x0A);
    w.end_element();
    w.open_element(u"EventData", false);
    w.close_start_tag();
    w.substituted_element(u"Data", 2, 0x01);
    w.end_element();
    w.end_element();
}

// The events as an .evtx log of one chunk, or as an XML export, at `relative` below `folder`.
bool write_log_file(const QString& folder, const QString& relative,
                    const std::vector<Written>& events) {
    if (relative.endsWith(".xml")) {
        std::vector<EventXml> xml;
        for (const Written& e : events) {
            xml.push_back(
                EventXml().record(e.record).channel(e.channel).data(std::string(e.data, 'x')));
        }
        return write_events(folder, relative, xml);
    }
    ChunkWriter w;
    for (const Written& e : events) {
        w.begin_record(e.record);
        w.fragment_header();
        w.instance("event", evtx_event,
                   {EvtxValue::string(std::u16string(e.channel.begin(), e.channel.end())),
                    EvtxValue::u64(e.record), EvtxValue::string(std::u16string(e.data, u'x'))});
        w.end_of_fragment();
        w.end_record();
    }
    const auto bytes = ravelstone::test::evtx_file({w.finish()});
    QFile file(folder + "/" + relative);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
               qint64(bytes.size());
}

EventXml at(std::uint64_t record, const std::string& time, const std::string& channel) {
    return EventXml().record(record).time(time).channel(channel);
}

}  // namespace

class OfflineStoreFolderTest final : public QObject {
    Q_OBJECT
private slots:
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    // Collected logs sit in a triage package's tree under any name; the events say which
    // channel a file holds, and a file whose events name none goes by its file name.
    void filesInSubfoldersBelongToTheChannelTheirEventsName() {
        QVERIFY(write_events(dir(), "host1/C/Windows/Logs/sec-archive.XML",
                             {at(1, "2024-03-05T10:00:00Z", "Security")}));
        QVERIFY(write_events(dir(), "host2/Microsoft-Windows-Sysmon%4Operational.xml",
                             {EventXml().record(5).system_xml(
                                 "<Provider Name='Sysmon'/><EventID>1</EventID><Level>4</Level>"
                                 "<TimeCreated SystemTime='2024-03-05T10:00:00Z'/>"
                                 "<EventRecordID>5</EventRecordID>")}));
        QVERIFY(write_events(dir(), "host2/notes.txt", {at(9, "2024-03-05T10:00:00Z", "System")}));
        QVERIFY(
            write_events(dir(), "host2/System.xml.bak", {at(9, "2024-03-05T10:00:00Z", "System")}));
        OfflineLogStore store(dir().toStdString());
        QCOMPARE(channel_names(store),
                 QStringList({"Microsoft-Windows-Sysmon/Operational", "Security"}));
        QCOMPARE(query_ids(store, "Security"), QStringList({"1"}));
        QCOMPARE(query_ids(store, "security"), QStringList({"1"}));
        QCOMPARE(query_ids(store, "Microsoft-Windows-Sysmon/Operational"), QStringList({"5"}));
        QCOMPARE(store.query_channel("System", "*").error, QueryError::ChannelNotFound);
        // An unknown classic name still opens Application, which this store lacks.
        QVERIFY(!store.open_classic_log("localhost", "System").log);
    }

    // A file belongs to the channel its oldest event names, as the full reader orders its
    // events (by record id), whatever stands first in the file; a file whose oldest events name
    // several channels belongs to each of them, and a search of one reads that channel's events
    // alone. An event naming none of them goes with the file's own channel.
    void aFileBelongsToTheChannelsItsOldestEventsName_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QStringList>("reads");   // "CHANNEL=ID,ID,…" newest first
        QStringList security{"1000 Other 3400"};  // of the head of the chunk, nearly all of it
        QStringList security_read{"1000"};
        for (int id = 1; id <= 20; ++id) {
            security << QString("%1 Security 400").arg(id);
            security_read.insert(1, QString::number(id));
        }
        for (const QString file : {"collected.evtx", "collected.xml"}) {
            const QByteArray name = file.toUtf8();
            QTest::newRow(name + ": another channel's event first, with a higher id")
                << file << security << QStringList{"Security"}
                << QStringList{"Security=" + security_read.join(','), "Other=failed"};
            QTest::newRow(name + ": two channels' events interleaved")
                << file << QStringList{"10 A", "20 B", "21 B", "11 A"} << QStringList{"A", "B"}
                << QStringList{"A=11,10", "B=21,20", "a=11,10"};
            QTest::newRow(name + ": an event naming no channel")
                << file << QStringList{"3 Other", "2 ", "1 Security"}
                << QStringList{"Other", "Security"} << QStringList{"Security=2,1", "Other=3"};
        }
    }
    void aFileBelongsToTheChannelsItsOldestEventsName() {
        QFETCH(QString, file);
        QFETCH(QStringList, written);
        QFETCH(QStringList, channels);
        QFETCH(QStringList, reads);
        QVERIFY(write_log_file(dir(), file, written_of(written)));
        OfflineLogStore store(dir().toStdString());
        QCOMPARE(channel_names(store), channels);
        for (const QString& read : reads) {
            const QString channel = read.section('=', 0, 0);
            QCOMPARE(query_ids(store, channel.toStdString()).join(','), read.section('=', 1));
        }
    }

    // Files of one channel from several hosts read as one log: the latest event first, ties to
    // the file whose path sorts first, each file in its own order.
    void filesOfOneChannelMergeByTime() {
        QVERIFY(write_events(
            dir(), "b-host/System.xml",
            {at(11, "2024-03-05T10:00:00Z", "System"), at(12, "2024-03-05T12:00:00Z", "System"),
             at(13, "2024-03-05T14:00:00.5Z", "System")}));
        QVERIFY(write_events(
            dir(), "a-host/System.xml",
            {at(21, "2024-03-05T09:00:00Z", "System"), at(22, "2024-03-05T12:00:00Z", "System"),
             at(23, "2024-03-05T14:00:00Z", "System")}));
        QVERIFY(write_events(dir(), "c-host/sys.xml", {at(31, "2024-03-05T11:00:00Z", "SYSTEM")}));
        OfflineLogStore store(dir().toStdString());
        QCOMPARE(channel_names(store), QStringList({"System"}));
        QCOMPARE(query_ids(store, "System"),
                 QStringList({"13", "23", "22", "12", "31", "11", "21"}));
        const QList<qint64> times = classic_times(store, "System");
        QCOMPARE(times.size(), 7);
        QVERIFY(std::is_sorted(times.rbegin(), times.rend()));
        // The query's time bounds apply across the files.
        QCOMPARE(query_ids(store, "System",
                           "*[System[TimeCreated[@SystemTime>='2024-03-05T11:00:00'] and "
                           "TimeCreated[@SystemTime<='2024-03-05T12:00:00']]]"),
                 QStringList({"22", "12", "31"}));
    }

    // Exports may list the events newest first (Get-WinEvent) or in any order: the record ids
    // decide when every event has one, else the file is read from its end.
    void eachFileIsReadInRecordOrder_data() {
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("oldest first") << QStringList{"1", "2", "3"} << QStringList{"3", "2", "1"};
        QTest::newRow("newest first") << QStringList{"3", "2", "1"} << QStringList{"3", "2", "1"};
        QTest::newRow("shuffled") << QStringList{"2", "3", "1"} << QStringList{"3", "2", "1"};
        QTest::newRow("repeated id keeps file order")
            << QStringList{"2", "1", "2"} << QStringList{"2", "2", "1"};
        QTest::newRow("one without id: file order")
            << QStringList{"3", "", "1"} << QStringList{"1", "", "3"};
        QTest::newRow("unreadable id: file order")
            << QStringList{"1", "x7", "3"} << QStringList{"3", "x7", "1"};
    }
    void eachFileIsReadInRecordOrder() {
        QFETCH(QStringList, written);
        QFETCH(QStringList, read);
        std::vector<EventXml> events;
        for (const QString& id : written) {
            const std::string text =
                id.isEmpty() ? std::string()
                             : "<EventRecordID>" + id.toStdString() + "</EventRecordID>";
            events.push_back(
                EventXml().system_xml("<Provider Name='P'/><EventID>1</EventID><Level>4</Level>"
                                      "<TimeCreated SystemTime='2024-03-05T10:00:00Z'/>" +
                                      text + "<Channel>Application</Channel>"));
        }
        QVERIFY(write_events(dir(), "Application.xml", events));
        OfflineLogStore store(dir().toStdString());
        QStringList ids = query_ids(store, "Application");
        for (QString& id : ids) {
            id = id.contains('<') ? QString() : id;  // an event without the element
        }
        QCOMPARE(ids, read);
    }

    // An unreadable file leaves the other files of its channel readable.
    void brokenFileLeavesItsChannelReadable() {
        QVERIFY(write_events(dir(), "a/System.xml", {at(1, "2024-03-05T10:00:00Z", "System")}));
        QVERIFY(write_events(dir(), "b/System.xml", {}));
        QFile broken(dir() + "/b/System.xml");
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<Event xmlns='x'><System><Channel>System</Channel></System></Ev");
        broken.close();
        OfflineLogStore store(dir().toStdString());
        QCOMPARE(query_ids(store, "System"), QStringList({"1"}));
        QCOMPARE(classic_times(store, "System").size(), 1);
    }

    // A file whose content is no event log is listed among the damaged files, never offered as a
    // channel; asked for by name, it says why it cannot be read. A real log without events (an
    // .evtx header without records, an empty export or an Events root) stays a channel of its
    // file name.
    void filesThatAreNoLogsAreNoChannels_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("listed");
        const auto empty_evtx = ravelstone::test::evtx_file({});
        const QByteArray header(reinterpret_cast<const char*>(empty_evtx.data()),
                                qsizetype(empty_evtx.size()));
        QTest::newRow("text named .evtx")
            << "Fake.evtx" << QByteArray("This is not a log.\n") << false;
        QTest::newRow("bytes named .evtx") << "Fake.evtx" << QByteArray(5000, 'x') << false;
        QTest::newRow("XML document named .evtx")
            << "Fake.evtx" << QByteArray("<notes><note>milk</note></notes>") << false;
        QTest::newRow("text named .xml") << "notes.xml" << QByteArray("hello world\n") << false;
        QTest::newRow("XML document of another root")
            << "notes.xml"
            << QByteArray("<?xml version='1.0'?>\n<notes><note>buy milk</note></notes>\n") << false;
        QTest::newRow("empty element of another root")
            << "notes.xml" << QByteArray("<notes/>") << false;
        QTest::newRow("evtx header without records") << "Empty.evtx" << header << true;
        QTest::newRow("evtx header cut short") << "Empty.evtx" << header.left(100) << true;
        QTest::newRow("empty export") << "Empty.xml" << QByteArray() << true;
        QTest::newRow("Events root without events")
            << "Empty.xml" << QByteArray("<?xml version='1.0'?>\n<Events></Events>\n") << true;
    }
    void filesThatAreNoLogsAreNoChannels() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, listed);
        QVERIFY(
            write_events(dir(), "good/Security.xml", {at(1, "2024-03-05T10:00:00Z", "Security")}));
        QFile written(dir() + "/host/" + file);
        QVERIFY(QDir().mkpath(dir() + "/host"));
        QVERIFY(written.open(QIODevice::WriteOnly));
        QCOMPARE(written.write(content), content.size());
        written.close();
        OfflineLogStore store(dir().toStdString());
        const QString name = QFileInfo(file).completeBaseName();
        QCOMPARE(channel_names(store),
                 listed ? QStringList({name, "Security"}) : QStringList({"Security"}));
        if (!listed) {
            QCOMPARE(store.query_channel(name.toStdString(), "*").error, QueryError::Other);
        }
        QCOMPARE(query_ids(store, "Security"), QStringList({"1"}));
    }

private:
    QString dir() const { return dir_->path(); }
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(OfflineStoreFolderTest)
#include "test_offline_store_folder.moc"
