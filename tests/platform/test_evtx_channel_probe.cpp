// A file's channel is learnt from the head of its first chunk: the records wholly inside it.
// A first record longer than that head still names the channel, read from the whole chunk; and
// a chunk's head never indexes a record it cuts, nor calls the cut a damage. The channels are
// those of the records the full reader takes first (by record id), whatever the head holds.
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <string>
#include <vector>

#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/evtx_log.h"
#include "support/evtx_bytes.h"

using ravelstone::platform::offline::EvtxLogFile;
using ravelstone::platform::offline::evtx::Chunk;
using ravelstone::platform::offline::evtx::EvtxFile;
using ravelstone::platform::offline::evtx::kChunkHeadBytes;
using ravelstone::test::Bytes;
using ravelstone::test::ChunkWriter;
using ravelstone::test::EvtxValue;

namespace {

// <Event xmlns='…'><System><Channel>%0</Channel></System><EventData><Data>%1</Data></EventData>
// </Event>
void event_definition(ChunkWriter& w) {
    w.open_event();
    w.open_element(u"System", false);
    w.close_start_tag();
    w.substituted_element(u"Channel", 0, 0x01);
    w.end_element();
    w.open_element(u"EventData", false);
    w.close_start_tag();
    w.substituted_element(u"Data", 1, 0x01);
    w.end_element();
    w.end_element();
}

// One chunk of records, the first with `first_data` characters of data, the second short.
Bytes log_of(const std::u16string& channel, std::size_t first_data) {
    ChunkWriter w;
    const std::u16string data(first_data, u'x');
    for (std::uint64_t id = 1; id <= 2; ++id) {
        w.begin_record(id);
        w.fragment_header();
        w.instance("event", event_definition,
                   {EvtxValue::string(channel), EvtxValue::string(id == 1 ? data : u"short")});
        w.end_of_fragment();
        w.end_record();
    }
    return ravelstone::test::evtx_file({w.finish()});
}

// One chunk of records in the order given, each (id, channel, characters of data).
struct Record {
    std::uint64_t id;
    std::u16string channel;
    std::size_t data;
};
Bytes log_of(const std::vector<Record>& records) {
    ChunkWriter w;
    for (const Record& r : records) {
        w.begin_record(r.id);
        w.fragment_header();
        w.instance("event", event_definition,
                   {EvtxValue::string(r.channel), EvtxValue::string(std::u16string(r.data, u'x'))});
        w.end_of_fragment();
        w.end_record();
    }
    return ravelstone::test::evtx_file({w.finish()});
}

// A record of about 7 KiB, most of the chunk's head.
constexpr std::size_t kMostOfTheHead = 3400;

}  // namespace

Q_DECLARE_METATYPE(std::vector<Record>)

class EvtxChannelProbeTest final : public QObject {
    Q_OBJECT
private slots:
    void channelFromTheFirstRecord_data() {
        QTest::addColumn<int>("first_data");
        QTest::addColumn<int>("head_records");
        // UTF-16 data: a record of about twice as many bytes as characters.
        QTest::newRow("first record inside the head") << 16 << 2;
        QTest::newRow("first record longer than the head")
            << static_cast<int>(kChunkHeadBytes) << 0;
    }
    void channelFromTheFirstRecord() {
        QFETCH(int, first_data);
        QFETCH(int, head_records);
        QTemporaryDir dir;
        // A name that tells nothing: the channel comes from the events.
        const std::string path = dir.filePath("collected.evtx").toStdString();
        const Bytes bytes = log_of(u"Probe/Operational", static_cast<std::size_t>(first_data));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));

        const auto opened = EvtxLogFile::open(path);
        QVERIFY2(opened.file, opened.error.c_str());
        const std::string channel = opened.file->channel().value_or("(none)");
        QVERIFY2(channel == "Probe/Operational", channel.c_str());

        auto evtx = EvtxFile::open(path);
        QVERIFY(evtx.file);
        Chunk chunk;
        std::string error;
        QVERIFY(evtx.file->load_chunk_head(0, chunk, error));
        QCOMPARE(chunk.records().size(), static_cast<std::size_t>(head_records));
        QVERIFY2(chunk.warning().empty(), chunk.warning().c_str());
        QVERIFY(!chunk.records_lost());
        QVERIFY(!chunk.cut_off());
        QVERIFY(evtx.file->load_chunk(0, chunk, error));
        QCOMPARE(chunk.records().size(), std::size_t{2});
    }

    // The channels come from the records the full reader takes first, by record id within the
    // first chunk, whatever the head of the chunk holds; a head stands for the chunk only when
    // no record follows it.
    void channelsInTheFullReadersOrder_data() {
        QTest::addColumn<std::vector<Record>>("records");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<bool>("partial_head");
        std::vector<Record> hidden{{1000, u"Other", kMostOfTheHead}};
        for (std::uint64_t id = 1; id <= 20; ++id) {
            hidden.push_back({id, u"Security", 400});
        }
        QTest::newRow("another channel's record fills the head, with a higher id")
            << hidden << QStringList{"Security"} << true;
        QTest::newRow("the same with a few records after it")
            << std::vector<Record>{{1000, u"Other", kMostOfTheHead},
                                   {1, u"Security", 400},
                                   {2, u"Security", 400}}
            << QStringList{"Security", "Other"} << true;
        QTest::newRow("two channels interleaved, all in the head")
            << std::vector<Record>{{10, u"A", 8}, {20, u"B", 8}, {21, u"b", 8}, {11, u"A", 8}}
            << QStringList{"A", "B"} << false;
        QTest::newRow("one channel")
            << std::vector<Record>{{1, u"A", 8}, {2, u"A", 8}} << QStringList{"A"} << false;
    }
    void channelsInTheFullReadersOrder() {
        QFETCH(std::vector<Record>, records);
        QFETCH(QStringList, channels);
        QFETCH(bool, partial_head);
        QTemporaryDir dir;
        const std::string path = dir.filePath("collected.evtx").toStdString();
        const Bytes bytes = log_of(records);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));

        const auto opened = EvtxLogFile::open(path);
        QVERIFY2(opened.file, opened.error.c_str());
        QStringList named;
        for (const std::string& channel : opened.file->channels()) {
            named << QString::fromStdString(channel);
        }
        QCOMPARE(named, channels);
        QCOMPARE(QString::fromStdString(opened.file->channel().value_or("(none)")),
                 channels.front());

        auto evtx = EvtxFile::open(path);
        QVERIFY(evtx.file);
        Chunk chunk;
        std::string error;
        QVERIFY(evtx.file->load_chunk_head(0, chunk, error));
        QCOMPARE(chunk.partial(), partial_head);
        QVERIFY(evtx.file->load_chunk(0, chunk, error));
        QVERIFY(!chunk.partial());
        QCOMPARE(chunk.records().size(), records.size());
    }
};

QTEST_GUILESS_MAIN(EvtxChannelProbeTest)
#include "test_evtx_channel_probe.moc"
