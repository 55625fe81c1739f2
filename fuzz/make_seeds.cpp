// Writes the small hand-built seed inputs of the fuzz targets: structures and value types the
// real sample files lack (arrays, CDATA, references, processing instructions, multi-fragment
// Binary XML values, every value type, the structures the mutator grows), a damaged chunk and a
// wrapped log.
//   fuzz_make_seeds fuzz/corpus
// writes each seed as a whole file into corpus/evtx/ and its first chunk into
// corpus/evtx_chunk/.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/evtx_bytes.h"

namespace {

using ravelstone::test::Bytes;
using ravelstone::test::ChunkWriter;
using ravelstone::test::EvtxValue;

// Base time of the records. event() adds the record's id to it, so neighbouring records lie one
// 100-nanosecond FILETIME step apart: id 1 gives kFiletime + 1, id 2 gives kFiletime + 2.
constexpr std::uint64_t kFiletime = 0x01d7375fbd70ad35;

// The element's whole content is substitution `index`. Callers run this as the definition of an
// instance, so `type` has to fit the value they list at that index, as 0x01 does beside
// EvtxValue::string.
void data_element(ChunkWriter& w, std::u16string_view name, std::uint16_t index, std::uint8_t type,
                  bool optional = false) {
    w.open_element(name, false);
    w.close_start_tag();
    w.substitution(index, type, optional);
    w.end_element();
}

// <Event xmlns=...><System><EventID Qualifiers='%1'>%0</EventID><TimeCreated
// SystemTime='%2'/></System>%3</Event>, the shape of real events.
void event_definition(ChunkWriter& w) {
    w.open_element(u"Event", true);
    w.attribute(u"xmlns");
    w.text(u"http://schemas.microsoft.com/win/2004/08/events/event");
    w.close_start_tag();
    w.open_element(u"System", false);
    w.close_start_tag();
    w.open_element(u"EventID", true);
    w.attribute(u"Qualifiers");
    // Slot numbers follow the value list in event(), not the order of writing: Qualifiers is
    // written first but takes slot 1, and the text of EventID takes slot 0.
    w.substitution(1, 0x06, true);
    w.close_start_tag();
    w.substitution(0, 0x06, true);
    w.end_element();
    w.open_element(u"TimeCreated", true);
    w.attribute(u"SystemTime");
    w.substitution(2, 0x11, true);
    w.close_empty_element();
    // close_empty_element() has already closed TimeCreated, so this ends System and the
    // substitution after it lands directly under Event.
    w.end_element();
    w.substitution(3, 0x21, true);
    w.end_element();
}

// Writes one complete record. The id serves three times: as record number, as EventID (the cast
// keeps 16 bits, so 65537 would become 1) and as offset of the time. `data` fills slot 3, which
// the definition declares as optional Binary XML (0x21), so it is either a binxml value or null.
void event(ChunkWriter& w, std::uint64_t id, const EvtxValue& data) {
    w.begin_record(id, kFiletime);
    w.fragment_header();
    w.instance("event", event_definition,
               {EvtxValue::u16(static_cast<std::uint16_t>(id)), EvtxValue::null(),
                EvtxValue::filetime(kFiletime + id), data});
    w.end_of_fragment();
    w.end_record();
}

// <EventData><Data Name='T'>%0</Data>...</EventData> over the given values.
EvtxValue event_data(std::vector<EvtxValue> values) {
    // The lambda keeps its own copy of `values` and so does not depend on the lifetime of the
    // parameter. The list must not be empty, because the definition's key reads values[0].
    return EvtxValue::binxml([values](ChunkWriter& v) {
        v.fragment_header();
        v.instance(
            "data" + std::to_string(values.size()) + "-" + std::to_string(values[0].type),
            [&](ChunkWriter& d) {
                // The key combines the number of values with the first type in decimal: a single
                // value of type 0x01 gives "data1-1". Lists of equal length and first type get the
                // same key, so within one chunk their later types should agree too.
                d.open_element(u"EventData", false);
                d.close_start_tag();
                for (std::size_t k = 0; k < values.size(); ++k) {
                    d.open_element(u"Data", true);
                    d.attribute(u"Name");
                    d.text(u"V");
                    d.close_start_tag();
                    // Declaring the value's own type keeps definition and value list in step
                    // whatever the caller passes, a null included.
                    d.substitution(static_cast<std::uint16_t>(k), values[k].type, true);
                    d.end_element();
                }
                d.end_element();
            },
            values);
        v.end_of_fragment();
    });
}

// Turns pairs of hex digits into bytes in the order written: "d4fe" gives 0xD4, 0xFE. Multi-byte
// numbers must therefore be spelled low byte first, as they lie in the file.
Bytes hex(const char* text) {
    Bytes b;
    // p[1] is read only when p[0] is not the terminator, so the loop stays inside the text; a
    // single digit left at the end is dropped.
    for (const char* p = text; p[0] && p[1]; p += 2) {
        b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    return b;
}

Bytes value_types_chunk() {
    ChunkWriter w;
    // The 21 values run through the type codes 0x01 to 0x15 in order. Types without a helper of
    // their own are given as a code with raw bytes.
    event(w, 1,
          event_data(
              {EvtxValue::string(u"text & <markup>"),
               EvtxValue::ansi("ansi\xe9"),
               EvtxValue::of(0x03, {0xFB}),
               EvtxValue::u8(200),
               EvtxValue::of(0x05, hex("d4fe")),
               EvtxValue::u16(65535),
               EvtxValue::of(0x07, hex("00000080")),
               EvtxValue::u32(4000000000u),
               EvtxValue::of(0x09, hex("0000000000000080")),
               EvtxValue::u64(~0ull),
               EvtxValue::of(0x0B, hex("0000c03f")),
               EvtxValue::of(0x0C, hex("8716d9ce77fea840")),
               EvtxValue::of(0x0D, hex("10000000")),
               EvtxValue::of(0x0E, hex("00ab1f")),
               EvtxValue::of(0x0F, hex("357db5c43606c34ba262370f249f9802")),
               EvtxValue::of(0x10, hex("70030000")),
               EvtxValue::filetime(kFiletime),
               EvtxValue::of(0x12, hex("e5070400040016000a000a0025002900")),
               EvtxValue::of(0x13, hex("010500000000000515000000010000000200000003000000f4010000")),
               EvtxValue::of(0x14, hex("70030000")),
               EvtxValue::of(0x15, hex("0000000000000080"))}));
    // Adding 0x80 to a type code makes it an array of that type: 0x86 holds the two 16-bit items
    // 0100 and 0200. An array without items and a null stand last, two different ways of having no
    // content.
    event(w, 2,
          event_data(
              {EvtxValue::strings({u"a", u"", u"c"}), EvtxValue::of(0x86, hex("01000200")),
               EvtxValue::of(
                   0x8F, hex("357db5c43606c34ba262370f249f9802357db5c43606c34ba262370f249f9802")),
               EvtxValue::of(0x93, hex("0101000000000005120000000101000000000005130000000")),
               EvtxValue::strings({}), EvtxValue::null()}));
    return w.finish();
}

Bytes structures_chunk() {
    ChunkWriter w;
    // References, CDATA and a processing instruction in a template-less event.
    w.begin_record(1);
    // No instance() follows this header: the element is written straight into the record. Elements
    // written this way pass false as the third argument of open_element(), while those inside
    // definitions leave it out.
    w.fragment_header();
    w.open_element(u"Event", true, false);
    w.attribute(u"A");
    // The value of A is made of three pieces, the text x, the reference &quot; and the character
    // 0x41, and reads x"A. True is passed for text that a reference continues, here and before
    // &amp; below.
    w.text(u"x", true);
    w.entity_reference(u"quot");
    w.char_reference(0x41);
    w.close_start_tag();
    // The text handed over itself contains ]]>, the mark that ends a CDATA section in XML.
    w.cdata(u"<![CDATA[ ]]>");
    // The processing instruction is put together token by token: its target, then its data. The 4
    // counts the UTF-16 units of "data" and has to change with that text, or what follows is read
    // from the wrong place.
    w.u8(0x0A);
    w.name(u"pi");
    w.u8(0x0B).u16(4).utf16(u"data");
    w.text(u"t", true);
    w.entity_reference(u"amp");
    w.end_element();
    w.end_of_fragment();
    w.end_record();
    // A Binary XML value of two fragments, the second template-less.
    event(w, 2, EvtxValue::binxml([](ChunkWriter& v) {
              v.fragment_header();
              v.instance("two", [](ChunkWriter& d) { data_element(d, u"EventData", 0, 0x01); },
                         {EvtxValue::string(u"first")});
              // The second fragment starts right behind the instance; a single end_of_fragment()
              // closes the value after both.
              v.fragment_header();
              v.open_element(u"RenderingInfo", true, false);
              v.attribute(u"Culture");
              v.text(u"en-US");
              v.close_empty_element();
              v.end_of_fragment();
          }));
    // Stored names and definitions used again; a NULL optional value.
    event(w, 3, EvtxValue::null());
    event(w, 4, event_data({EvtxValue::string(u"again")}));
    return w.finish();
}

// Two sound records enclose two damaged ones, so a reader meets something to recover after the
// damage as well as before it.
Bytes damaged_chunk() {
    ChunkWriter w;
    event(w, 1, event_data({EvtxValue::string(u"good")}));
    // Taken before event() runs, this is the offset at which record 2 begins; the patch below has
    // to wait until the record is written.
    const std::uint32_t torn = w.pos();
    event(w, 2, event_data({EvtxValue::string(u"torn")}));
    // Offset 4 of a record holds its size. With zero there, a reader that steps from record to
    // record by size gets no further.
    w.put32_at(torn + 4, 0);
    w.begin_record(3);
    w.fragment_header();
    // The calls of the chain run left to right, so pos() is read after the five bytes before it
    // and gives the offset of this field itself; the name offset points 40 bytes past that.
    w.u8(0x01).u32(0).u32(w.pos() + 40);  // a name offset pointing forward
    w.end_of_fragment();
    w.end_record();
    event(w, 4, event_data({EvtxValue::string(u"after")}));
    return w.finish();
}

// Structures the structure-aware mutator grows: arrays of every delimited kind and of
// SYSTEMTIMEs, an element repeated over an array in its attribute, an element of many
// attributes, Binary XML values nested two deep with a template-less element at the bottom,
// and definitions used again by later records. Small and sound: the mutator makes them big.
Bytes grown_structures_chunk() {
    ChunkWriter w;
    // Items of fixed size follow one another without separators, while strings end at their
    // terminator: 616e736900, 00 and e900 are three items, the middle one empty.
    event(w, 1,
          event_data({EvtxValue::strings({u"one", u"", u"three & four"}),
                      EvtxValue::of(0x92, hex("e50704000000040016000a000a002500"
                                              "e5070c000500180017003b003b00e703")),
                      EvtxValue::of(0x82, hex("616e736900"
                                              "00"
                                              "e900")),
                      EvtxValue::of(0x93, hex("010100000000000512000000"
                                              "0101000000000005"
                                              "13000000"))}));
    // <Item Id='%0' Flag='x'/> once per item of the array %0, inside an element of twelve
    // attributes (half of them substitutions).
    const auto attributes = [](ChunkWriter& d) {
        d.open_element(u"Attributes", true);
        for (int k = 0; k < 12; ++k) {
            // Names run from "aa" (k = 0) to "al" (k = 11), so none repeats within the element.
            const std::u16string name = u"a" + std::u16string(1, static_cast<char16_t>(u'a' + k));
            d.attribute(name);
            if (k % 2 == 0) {
                // Slot 0 is kept for the array, so even k map to slots 1 to 6: k = 0 takes slot 1,
                // k = 10 takes slot 6. A change to the loop's limit needs a matching change in
                // `values`.
                d.substitution(static_cast<std::uint16_t>(1 + k / 2), 0x01, true);
            } else {
                d.text(u"v");
            }
        }
        d.close_start_tag();
        d.open_element(u"Item", true);
        d.attribute(u"Id");
        // The array has three items, so Item is written once here but stands for three elements,
        // with the ids 1, 2 and 3.
        d.substitution(0, 0x86, false);
        d.attribute(u"Flag");
        d.text(u"x");
        d.close_empty_element();
        d.end_element();
    };
    // One value for each of the slots 0 to 6. Slot 2 is null, slot 5 an empty string, and slot 4
    // carries a u16 although the definition declares 0x01.
    const auto values = std::vector<EvtxValue>{EvtxValue::of(0x86, hex("010002000300")),
                                               EvtxValue::string(u"s1"),
                                               EvtxValue::null(),
                                               EvtxValue::string(u"s3"),
                                               EvtxValue::u16(4),
                                               EvtxValue::string(u""),
                                               EvtxValue::string(u"s6")};
    event(w, 2, EvtxValue::binxml([&](ChunkWriter& v) {
              v.fragment_header();
              v.instance("attributes", attributes, values);
              v.end_of_fragment();
          }));
    // Binary XML two deep: an instance whose value holds a template-less element.
    const auto inner = EvtxValue::binxml([](ChunkWriter& v) {
        v.fragment_header();
        v.open_element(u"Forwarded", true, false);
        v.attribute(u"Host");
        v.text(u"h");
        v.attribute(u"Port");
        v.text(u"1");
        v.close_start_tag();
        v.text(u"plain");
        v.end_element();
        v.end_of_fragment();
    });
    event(w, 3, EvtxValue::binxml([&](ChunkWriter& v) {
              v.fragment_header();
              // The nesting runs from slot 3 of the event to Outer, whose own slot 0 is again
              // Binary XML, and from there to Forwarded.
              v.instance("nested", [](ChunkWriter& d) { data_element(d, u"Outer", 0, 0x21); },
                         {inner});
              v.end_of_fragment();
          }));
    // Later records refer back to the definitions above.
    event(w, 4, EvtxValue::binxml([&](ChunkWriter& v) {
              v.fragment_header();
              // Same key, definition and values as in record 2, so the two records differ in their
              // ids and times alone.
              v.instance("attributes", attributes, values);
              v.end_of_fragment();
          }));
    event(w, 5, event_data({EvtxValue::strings({u"x"})}));
    return w.finish();
}

// A failed open leaves the stream in a failed state, so the one result covers opening and writing.
// Folders are not created: evtx and evtx_chunk must exist under the corpus folder.
bool write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string corpus = argv[1];
    struct Seed {
        const char* name;
        // Chunks in file order. At least one is needed, since main() also writes the front one by
        // itself.
        std::vector<Bytes> chunks;
        ravelstone::test::EvtxFileOptions options;
    };
    ravelstone::test::EvtxFileOptions wrapped;
    // The indices say that chunk 1 is the oldest and chunk 0 the newest, so in order of age the
    // file begins with its second chunk.
    wrapped.oldest = 1;
    wrapped.newest = 0;
    const std::vector<Seed> seeds = {
        {"value-types", {value_types_chunk()}, {}},
        {"structures", {structures_chunk()}, {}},
        {"damaged", {damaged_chunk()}, {}},
        {"wrapped", {structures_chunk(), value_types_chunk()}, wrapped},
        {"grown-structures", {grown_structures_chunk()}, {}},
    };
    // The first failure ends the run with status 1; seeds written before it stay in place.
    for (const Seed& seed : seeds) {
        if (!write(corpus + "/evtx/" + seed.name,
                   ravelstone::test::evtx_file(seed.chunks, seed.options)) ||
            !write(corpus + "/evtx_chunk/" + seed.name, seed.chunks.front())) {
            std::fprintf(stderr, "cannot write into %s\n", corpus.c_str());
            return 1;
        }
    }
    return 0;
}
