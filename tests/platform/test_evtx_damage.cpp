// Damaged records fail alone: a chunk holds a good record, a damaged one, and another good one
// that uses the first one's stored names and template. The damaged record is either left out
// of the chunk's records (a bad record header, with a warning) or fails to render with a
// message saying what and where, and both good records still render.
#include <QtTest>

#include <functional>
#include <string>
#include <vector>

#include "platform/offline/evtx/evtx_file.h"
#include "support/evtx_bytes.h"

using ravelstone::platform::offline::evtx::Chunk;
using ravelstone::platform::offline::evtx::EvtxFile;
using ravelstone::test::ChunkWriter;
using ravelstone::test::EvtxValue;

namespace {

// No check compares this exact time; the test only asks that a good record yields some time.
constexpr std::uint64_t kFiletime = 0x01d7375fbd70ad35;

// Writes <name>%index</name>. `index` is the zero-based place in the value list given to
// `instance`, and `type` is the value type the definition declares for it.
void data_element(ChunkWriter& w, std::u16string_view name, std::uint16_t index,
                  std::uint8_t type) {
    w.open_element(name, false);
    w.close_start_tag();
    w.substitution(index, type, false);
    w.end_element();
}

// <Event><System><EventID>%0</EventID><TimeCreated SystemTime='%1'/></System>
// <EventData><Data>%2</Data></EventData></Event>
void event_definition(ChunkWriter& w) {
    // The indexes 0, 1 and 2 and their types must stay in step with the value list in
    // `good_event`: a 16-bit number, a FILETIME and a string.
    w.open_element(u"Event", false);
    w.close_start_tag();
    w.open_element(u"System", false);
    w.close_start_tag();
    data_element(w, u"EventID", 0, 0x06);
    w.open_element(u"TimeCreated", true);
    w.attribute(u"SystemTime");
    // The last argument marks the substitution optional, so a null value would leave it out
    // instead of rendering empty.
    w.substitution(1, 0x11, true);
    w.close_empty_element();
    w.end_element();
    w.open_element(u"EventData", false);
    w.close_start_tag();
    data_element(w, u"Data", 2, 0x01);
    w.end_element();
    w.end_element();
}

void good_event(ChunkWriter& w, std::u16string_view data) {
    // The key "event" names the definition. Record 1 stores it, and later records that use the
    // same key refer back to it, which makes record 3 depend on record 1.
    w.instance("event", event_definition,
               {EvtxValue::u16(4624), EvtxValue::filetime(kFiletime), EvtxValue::string(data)});
}

// The Binary XML of a template-less element `depth` levels deep.
void nested_plain(ChunkWriter& w, int depth) {
    for (int k = 0; k < depth; ++k) {
        // The last argument says the element is not part of a template definition, so it is
        // written in the form that belongs directly in a record.
        w.open_element(u"N", false, false);
        w.close_start_tag();
    }
    for (int k = 0; k < depth; ++k) {
        w.end_element();
    }
}

// A Binary XML value holding <W>%0</W> whose value is the next level, `levels` deep.
EvtxValue wrapped(int levels) {
    // The innermost level is a plain string, which ends the recursion. With 10 levels the limit of
    // 8 is passed before the reader gets to it.
    if (levels == 0) {
        return EvtxValue::string(u"core");
    }
    return EvtxValue::binxml([levels](ChunkWriter& v) {
        v.fragment_header();
        v.instance("wrap", [](ChunkWriter& d) { data_element(d, u"W", 0, 0x21); },
                   {wrapped(levels - 1)});
        v.end_of_fragment();
    });
}

// <B>%0 ten times, %1 two hundred times</B>: each level renders the next ten times and an
// empty string two hundred times, so work grows tenfold per level while output hardly does.
void busy_definition(ChunkWriter& d) {
    d.open_element(u"B", false);
    d.close_start_tag();
    for (int k = 0; k < 10; ++k) {
        d.substitution(0, 0x21, false);
    }
    for (int k = 0; k < 200; ++k) {
        d.substitution(1, 0x01, false);
    }
    d.end_element();
}

// Gives the two values `busy_definition` takes. For `levels` = 4 the elements number 1 + 10 + 100
// + 1,000 + 10,000 = 11,111, each with 210 substitutions, so more than 2.3 million in all. The
// nesting stays below the limit of 8 so that the work limit is what stops it.
std::vector<EvtxValue> busy_values(int levels) {
    if (levels == 0) {
        return {EvtxValue::null(), EvtxValue::string(u"")};
    }
    return {EvtxValue::binxml([levels](ChunkWriter& v) {
                v.fragment_header();
                v.instance("busy", busy_definition, busy_values(levels - 1));
                v.end_of_fragment();
            }),
            EvtxValue::string(u"")};
}

// `render` keeps the record in the chunk's list but makes its rendering fail; `header` keeps it
// out of the list and leaves a warning.
enum class Fault { render, header };

struct Case {
    const char* name;
    Fault fault;
    const char* message;  // in the render error, or in the chunk's warning
    // Writes record 2's Binary XML after its fragment header; `first_end` is where record 1
    // ends.
    std::function<void(ChunkWriter&, std::uint32_t first_end)> damaged;
    // Patches record 2's header once written (header faults).
    std::function<void(ChunkWriter&, std::uint32_t start)> patch;
};

// Built once and shared, so a row number taken in the data function picks the same case in the
// test function.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"name offset points forward",
         Fault::render,
         "points forward",
         [](ChunkWriter& w, std::uint32_t) {
             w.u8(0x01).u32(0);
             // `pos()` is the offset of the field being written, so the name is said to start 64
             // bytes beyond its own reference.
             w.u32(w.pos() + 64);
         },
         {}},
        {"name offset refers to itself",
         Fault::render,
         "refers to itself",
         [](ChunkWriter& w, std::uint32_t) {
             w.u8(0x01).u32(0);
             w.u32(w.pos());
         },
         {}},
        {"name stored across the offset that uses it",
         Fault::render,
         "runs past its structure",
         [](ChunkWriter& w, std::uint32_t) {
             w.u8(0x01).u32(0);
             // A stored name starts with a 4-byte link and a 2-byte hash, then its 2-byte
             // character count. Starting 6 bytes before this field puts the count on the field's
             // own low two bytes, so the offset itself is read as a length far too long for the
             // record.
             w.u32(w.pos() - 6);
         },
         {}},
        {"template offset at garbage",
         Fault::render,
         "has a bad size",
         [](ChunkWriter& w, std::uint32_t first_end) {
             // Lands in the run of 'A' characters that ends record 1. A definition's size field
             // lies 20 bytes in, still within that run, so the size is read from text.
             w.u8(0x0C).u8(0x01).u32(0).u32(first_end - 64);
             // The value count, zero, which completes the instance so that only the definition
             // offset is wrong.
             w.u32(0);
         },
         {}},
        {"template offset points forward",
         Fault::render,
         "points forward",
         [](ChunkWriter& w, std::uint32_t) {
             w.u8(0x0C).u8(0x01).u32(0);
             w.u32(w.pos() + 100);
             w.u32(0);
         },
         {}},
        {"unknown token",
         Fault::render,
         "unknown token 0x1f",
         [](ChunkWriter& w, std::uint32_t) {
             w.open_element(u"Event", false, false);
             w.close_start_tag();
             // The element is left open on purpose: the reader has to stop at this token before it
             // can miss the end tag.
             w.u8(0x1F);
         },
         {}},
        {"elements nested deeper than any event",
         Fault::render,
         "nested deeper than 64",
         [](ChunkWriter& w, std::uint32_t) { nested_plain(w, 70); },
         {}},
        {"Binary XML values nested deeper than any event",
         Fault::render,
         "nested deeper than 8",
         [](ChunkWriter& w, std::uint32_t) {
             // The outer instance is in the record itself; its value then holds ten more levels,
             // two past the limit.
             w.instance("wrap", [](ChunkWriter& d) { data_element(d, u"W", 0, 0x21); },
                        {wrapped(10)});
         },
         {}},
        {"unknown value type",
         Fault::render,
         "unknown value type 0x1e",
         [](ChunkWriter& w, std::uint32_t) {
             w.instance(
                 "event", event_definition,
                 {EvtxValue::u16(1), EvtxValue::filetime(kFiletime), EvtxValue::of(0x1E, {1, 2})});
         },
         {}},
        {"substitution index out of range",
         Fault::render,
         "substitution of value 2 of 2",
         [](ChunkWriter& w, std::uint32_t) {
             // Two values have indexes 0 and 1, while the definition also asks for index 2, hence
             // "value 2 of 2".
             w.instance("event", event_definition,
                        {EvtxValue::u16(1), EvtxValue::filetime(kFiletime)});
         },
         {}},
        {"value size past its record", Fault::render, "runs past its structure",
         [](ChunkWriter& w, std::uint32_t) {
             // The definition asks for three values and gets one, yet the expected message is
             // about size: the oversized value must be caught before the missing ones are.
             w.instance("event", event_definition, {EvtxValue::u16(1)});
         },
         [](ChunkWriter& w, std::uint32_t start) {
             // The instance of a stored definition starts after the record header and the
             // fragment header; its value count follows the 10-byte instance header, then the
             // one value's descriptor: make its size 60000.
             const std::uint32_t count = start + 24 + 4 + 10;
             // Little-endian, the low half 0xEA60 is the size 60000 and the next byte, 06, keeps
             // the type a 16-bit number. This holds only while record 1 has stored the definition;
             // one written inline would come before the count and shift it.
             w.put32_at(count + 4, 0x0006EA60);
         }},
        {"a rendering amplified past the output limit",
         Fault::render,
         "rendered event exceeds",
         [](ChunkWriter& w, std::uint32_t) {
             // 2,000 uses of 3,000 characters would make 6,000,000 bytes from a record of about 14
             // KB: 6,000 for the string and 4 for each substitution.
             w.instance("wide",
                        [](ChunkWriter& d) {
                            d.open_element(u"W", false);
                            d.close_start_tag();
                            for (int k = 0; k < 2000; ++k) {
                                d.substitution(0, 0x01, false);
                            }
                            d.end_element();
                        },
                        {EvtxValue::string(std::u16string(3000, u'x'))});
         },
         {}},
        {"work multiplied by nested use of one template",
         Fault::render,
         "steps",
         [](ChunkWriter& w, std::uint32_t) { w.instance("busy", busy_definition, busy_values(4)); },
         {}},
        {"record size past the chunk", Fault::header, "damaged record header",
         [](ChunkWriter& w, std::uint32_t) { good_event(w, u"lost"); },
         [](ChunkWriter& w, std::uint32_t start) { w.put32_at(start + 4, 0x20000); }},
        {"record size copy differs", Fault::header, "damaged record header",
         [](ChunkWriter& w, std::uint32_t) { good_event(w, u"lost"); },
         [](ChunkWriter& w, std::uint32_t start) {
             // Only the leading size grows by 8. The copy at the record's end keeps the old value,
             // so the two disagree. The current size is read back because it depends on how the
             // record was padded.
             w.put32_at(start + 4, w.get32_at(start + 4) + 8);
         }},
        {"record size zero", Fault::header, "damaged record header",
         [](ChunkWriter& w, std::uint32_t) { good_event(w, u"lost"); },
         [](ChunkWriter& w, std::uint32_t start) { w.put32_at(start + 4, 0); }},
    };
    return all;
}

}  // namespace

// Qt Test calls `damaged_record_fails_alone` once for each row its `_data` partner adds, so a new
// entry in `cases()` is tested without further code.
class EvtxDamageTest final : public QObject {
    Q_OBJECT

private slots:
    void damaged_record_fails_alone_data() {
        QTest::addColumn<int>("row");
        for (std::size_t k = 0; k < cases().size(); ++k) {
            QTest::newRow(cases()[k].name) << static_cast<int>(k);
        }
    }

    void damaged_record_fails_alone() {
        QFETCH(int, row);
        const Case& c = cases()[static_cast<std::size_t>(row)];
        ChunkWriter w;
        w.begin_record(1);
        w.fragment_header();
        // Forty characters take 80 bytes at the end of the record, enough for the case that aims
        // 64 bytes before `first_end` to hit them. A shorter string would move that offset onto
        // other data.
        good_event(w, std::u16string(40, u'A'));
        w.end_of_fragment();
        w.end_record();
        // Record 2 begins here too, which is why the same number is later passed to `patch` as its
        // start.
        const std::uint32_t first_end = w.pos();

        w.begin_record(2);
        w.fragment_header();
        c.damaged(w, first_end);
        w.end_of_fragment();
        w.end_record();
        // Runs after `end_record`, when the sizes and descriptors to overwrite are in place. Cases
        // that need no patch leave the function empty, which tests false.
        if (c.patch) {
            c.patch(w, first_end);
        }

        w.begin_record(3);
        w.fragment_header();
        good_event(w, u"after");
        w.end_of_fragment();
        w.end_record();

        auto opened = EvtxFile::open_bytes(ravelstone::test::evtx_file({w.finish()}));
        QVERIFY(opened.file);
        Chunk chunk;
        std::string error;
        // Loading must succeed for both kinds of fault; one damaged record does not cost the
        // chunk.
        QVERIFY(opened.file->load_chunk(0, chunk, error));

        std::vector<std::uint64_t> ids;
        for (const auto& record : chunk.records()) {
            ids.push_back(record.id);
        }
        const std::string expected = c.message;
        if (c.fault == Fault::header) {
            // Record 3 is found although record 2's size cannot be relied on to step to it.
            QCOMPARE(ids, (std::vector<std::uint64_t>{1, 3}));
            QVERIFY2(chunk.warning().find(expected) != std::string::npos, chunk.warning().c_str());
        } else {
            QCOMPARE(ids, (std::vector<std::uint64_t>{1, 2, 3}));
            std::string xml;
            // Index 1 is record 2, which a render fault leaves in the list. A failed rendering
            // must hand back no partial XML.
            QVERIFY(!chunk.render_xml(1, xml, error));
            QVERIFY(xml.empty());
            qInfo("%s", error.c_str());
            QVERIFY2(error.find(expected) != std::string::npos, error.c_str());
            QVERIFY2(error.find("record 2 at chunk offset") != std::string::npos, error.c_str());
            // The file header takes the first 4,096 bytes, so chunk 0 starts at 0x1000.
            QVERIFY2(error.find("chunk 0 at file offset 0x1000") != std::string::npos,
                     error.c_str());
            (void)chunk.time_created(1);
        }
        // Newest first, as the views read: the last record needs what the first one stored.
        for (std::size_t k : {chunk.records().size() - 1, std::size_t{0}}) {
            // The last index is 1 after a header fault and 2 after a render fault; both are record
            // 3. Rendering it after record 2 has failed also shows that the failure leaves the
            // chunk usable.
            std::string xml;
            QVERIFY2(chunk.render_xml(k, xml, error), error.c_str());
            QVERIFY(xml.find("<EventID>4624</EventID>") != std::string::npos);
            QVERIFY(chunk.time_created(k).has_value());
        }
    }
};

// Runs without a GUI. The class is declared in a .cpp file with Q_OBJECT, so its moc output has to
// be included below.
QTEST_GUILESS_MAIN(EvtxDamageTest)
#include "test_evtx_damage.moc"
