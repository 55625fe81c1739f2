// What the offline store decides on an .evtx event without reading it whole (the head alone, the
// time read from its values) must be what its rendered XML says. Each crafted event is written
// six times, one record per chunk, so that a newest-first walk reads the first chunks directly
// and renders the others ahead; and as the XML export of the same events. Every way must find
// every copy, deciding on value trees or on the rendered XML.
#include <QtTest>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/evtx_prefetch.h"
#include "platform/offline/offline_store.h"
#include "support/evtx_bytes.h"

using ravelstone::platform::NextOutcome;
using ravelstone::platform::OfflineLogStore;
using ravelstone::test::Bytes;
using ravelstone::test::ChunkWriter;
using ravelstone::test::EvtxValue;
namespace offline = ravelstone::platform::offline;

namespace {

using Body = std::function<void(ChunkWriter&)>;

constexpr int kCopies = 6;
// 2020-01-01T00:00:00Z as a FILETIME: far from the range the time cases query.
constexpr std::uint64_t kOtherTime = 132'223'104'000'000'000ull;
const char* const kRange =
    "*[System[TimeCreated[@SystemTime>='2024-03-05T12:00:00'] and "
    "TimeCreated[@SystemTime<='2024-03-05T13:00:00']]]";

void open(ChunkWriter& w, std::u16string_view name) {
    w.open_element(name, false);
    w.close_start_tag();
}

// <TimeCreated SystemTime='2024-03-05T12:30:00.0000000Z'/>, written as literals.
void literal_time(ChunkWriter& w, std::u16string_view name = u"TimeCreated",
                  bool in_template = true) {
    w.open_element(name, true, in_template);
    w.attribute(u"SystemTime");
    w.text(u"2024-03-05T12:30:00.0000000Z");
    w.close_empty_element();
}

// <Provider Name='Test'/><EventID>%1</EventID><Level>4</Level>: what a reader needs besides
// the time to make a row of it.
void provider_and_id(ChunkWriter& w) {
    w.open_element(u"Provider", true);
    w.attribute(u"Name");
    w.text(u"Test");
    w.close_empty_element();
    open(w, u"EventID");
    w.substitution(1, 0x06, false);
    w.end_element();
    open(w, u"Level");
    w.text(u"4");
    w.end_element();
}

// <TimeCreated SystemTime='%0'/>.
void template_time(ChunkWriter& w) {
    w.open_element(u"TimeCreated", true);
    w.attribute(u"SystemTime");
    w.substitution(0, 0x11, false);
    w.close_empty_element();
}

// <Event xmlns='…'> + `inside` + </Event> as a template instance of `values`.
Body event(const char* key, const Body& inside, const std::vector<EvtxValue>& values) {
    return [=](ChunkWriter& w) {
        w.instance(
            key,
            [&](ChunkWriter& d) {
                d.open_element(u"Event", true);
                d.attribute(u"xmlns");
                d.text(u"http://schemas.microsoft.com/win/2004/08/events/event");
                d.close_start_tag();
                inside(d);
                d.end_element();
            },
            values);
    };
}

struct Case {
    const char* name;
    Body body;
    const char* query;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    // The query finds System by local name, the second one included.
    out.push_back({"a second System with a prefix",
                   event("prefixed",
                         [](ChunkWriter& w) {
                             open(w, u"System");
                             provider_and_id(w);
                             literal_time(w);
                             w.end_element();
                             w.open_element(u"p:System", true);
                             w.attribute(u"xmlns:p");
                             w.text(u"urn:x");
                             w.close_start_tag();
                             open(w, u"EventID");
                             w.text(u"4624");
                             w.end_element();
                             w.end_element();
                         },
                         {EvtxValue::null(), EvtxValue::u16(1)}),
                   "*[System[EventID=4624]]"});
    // The event shows the time of the document ahead of its template's TimeCreated.
    out.push_back(
        {"a TimeCreated in a value ahead of the template's",
         event("time-ahead",
               [](ChunkWriter& w) {
                   open(w, u"System");
                   provider_and_id(w);
                   w.substitution(2, 0x21, false);
                   template_time(w);
                   w.end_element();
               },
               {EvtxValue::filetime(kOtherTime), EvtxValue::u16(1),
                EvtxValue::binxml([](ChunkWriter& d) { literal_time(d, u"TimeCreated", false); })}),
         kRange});
    out.push_back({"a System in a value ahead of the template's",
                   event("system-ahead",
                         [](ChunkWriter& w) {
                             w.substitution(2, 0x21, false);
                             open(w, u"System");
                             provider_and_id(w);
                             template_time(w);
                             w.end_element();
                         },
                         {EvtxValue::filetime(kOtherTime), EvtxValue::u16(1),
                          EvtxValue::binxml([](ChunkWriter& d) {
                              d.open_element(u"System", false, false);
                              d.close_start_tag();
                              literal_time(d, u"TimeCreated", false);
                              d.end_element();
                          })}),
                   kRange});
    // The query finds TimeCreated by local name: the prefixed one comes first.
    out.push_back({"a prefixed TimeCreated ahead of the template's",
                   event("prefixed-time",
                         [](ChunkWriter& w) {
                             open(w, u"System");
                             provider_and_id(w);
                             w.open_element(u"p:TimeCreated", true);
                             w.attribute(u"xmlns:p");
                             w.text(u"urn:x");
                             w.attribute(u"SystemTime");
                             w.text(u"2024-03-05T12:30:00.0000000Z");
                             w.close_empty_element();
                             template_time(w);
                             w.end_element();
                         },
                         {EvtxValue::filetime(kOtherTime), EvtxValue::u16(1)}),
                   kRange});
    return out;
}

// One chunk per copy of the event.
Bytes evtx_of(const Body& body) {
    std::vector<Bytes> chunks;
    for (int i = 0; i < kCopies; ++i) {
        ChunkWriter writer(std::uint64_t(i) + 1);
        writer.begin_record(std::uint64_t(i) + 1);
        writer.fragment_header();
        body(writer);
        writer.end_of_fragment();
        writer.end_record();
        chunks.push_back(writer.finish());
    }
    return ravelstone::test::evtx_file(chunks);
}

// The events of `file` rendered, one a line, as an XML export holds them.
std::string exported(const Bytes& file) {
    auto opened = offline::evtx::EvtxFile::open_bytes(Bytes(file));
    std::string out;
    if (!opened.file) {
        return out;
    }
    offline::evtx::Chunk chunk;
    std::string error;
    for (std::size_t i = 0; i < opened.file->chunk_count(); ++i) {
        if (!opened.file->load_chunk(i, chunk, error)) {
            continue;
        }
        for (std::size_t k = 0; k < chunk.records().size(); ++k) {
            if (chunk.render_xml(k, out, error)) {
                out += '\n';
            }
        }
    }
    return out;
}

bool write_file(const QString& path, const char* data, std::size_t size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data, qint64(size)) == qint64(size);
}

int found_in(const QString& folder, const char* query) {
    OfflineLogStore store(folder.toStdString());
    auto result = store.query_channel("Test/Decide", query);
    int found = 0;
    while (result.query) {
        const auto batch = result.query->next(4);
        if (batch.outcome != NextOutcome::Events) {
            break;
        }
        found += int(batch.events.size());
    }
    return found;
}

}  // namespace

class EvtxDecisionsTest final : public QObject {
    Q_OBJECT
private slots:
    void everyWayFindsEveryCopy_data() {
        QTest::addColumn<int>("index");
        const auto all = cases();
        for (std::size_t i = 0; i < all.size(); ++i) {
            QTest::newRow(all[i].name) << int(i);
        }
    }

    void everyWayFindsEveryCopy() {
        QFETCH(int, index);
        const Case c = cases()[std::size_t(index)];
        const Bytes file = evtx_of(c.body);
        const std::string xml = exported(file);
        QCOMPARE(int(std::count(xml.begin(), xml.end(), '\n')), kCopies);
        QTemporaryDir evtx_dir;
        QTemporaryDir xml_dir;
        QVERIFY(write_file(evtx_dir.filePath("Test%4Decide.evtx"),
                           reinterpret_cast<const char*>(file.data()), file.size()));
        QVERIFY(write_file(xml_dir.filePath("Test%4Decide.xml"), xml.data(), xml.size()));
        QCOMPARE(found_in(xml_dir.path(), c.query), kCopies);
        struct Restore {
            ~Restore() { offline::set_value_trees(true); }
        } restore;
        for (const bool trees : {true, false}) {
            offline::set_value_trees(trees);
            QCOMPARE(found_in(evtx_dir.path(), c.query), kCopies);
        }
    }
};

QTEST_GUILESS_MAIN(EvtxDecisionsTest)
#include "test_evtx_decisions.moc"
