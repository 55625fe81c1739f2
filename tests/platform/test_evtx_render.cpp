// How the .evtx reader renders Binary XML, on hand-built records: every value type as element
// text and as an attribute value, the structural rules of Windows' renderer (NULL and empty
// values, arrays, references, nested Binary XML, template-less elements) and the event time
// read without rendering.
#include <QtTest>

#include <functional>
#include <string>
#include <vector>

#include "platform/offline/evtx/evtx_file.h"
#include "support/evtx_bytes.h"

using ravelstone::platform::offline::evtx::Chunk;
using ravelstone::platform::offline::evtx::EvtxFile;
using ravelstone::platform::offline::evtx::Ticks;
using ravelstone::test::Bytes;
using ravelstone::test::ChunkWriter;
using ravelstone::test::EvtxValue;

namespace {

using Body = std::function<void(ChunkWriter&)>;

// Outcome of rendering one record. `ok` is false both when no record could be loaded and when
// rendering failed, and `error` carries the message for either. `time` is filled by a separate
// call, so it can be empty while `xml` is complete.
struct Rendered {
    bool ok = false;
    std::string xml;
    std::string error;
    std::optional<Ticks> time;
};

// Renders the one record whose Binary XML `body` writes after the fragment header.
Rendered render_record(const Body& body) {
    // The fragment header and the end token are written here, so a body supplies only the content
    // between them. The body runs before render_record returns, which is why callers may capture
    // their locals by reference.
    ChunkWriter writer;
    writer.begin_record(1);
    writer.fragment_header();
    body(writer);
    writer.end_of_fragment();
    writer.end_record();
    // A file of exactly one chunk with one record, so chunk 0 and record 0 below are the only
    // valid indexes.
    auto opened = EvtxFile::open_bytes(ravelstone::test::evtx_file({writer.finish()}));
    Rendered rendered;
    Chunk chunk;
    // The order of the tests matters: `opened.file` has to be checked before it is dereferenced,
    // and the records can be counted only after the chunk has loaded. The prefix keeps the message
    // non-empty even when the record count is the only thing that is wrong.
    if (!opened.file || !opened.file->load_chunk(0, chunk, rendered.error) ||
        chunk.records().size() != 1) {
        rendered.error = "no record: " + rendered.error;
        return rendered;
    }
    rendered.ok = chunk.render_xml(0, rendered.xml, rendered.error);
    // Asked of the chunk directly rather than parsed out of `xml`, so the time tests exercise a
    // path of their own.
    rendered.time = chunk.time_created(0);
    return rendered;
}

// <name>%index</name>, or with `optional` the optional substitution.
void data_element(ChunkWriter& w, std::u16string_view name, std::uint16_t index, std::uint8_t type,
                  bool optional = false) {
    // The second argument is true only for elements that go on to write attributes; this one has
    // none, so the start tag is closed straight away.
    w.open_element(name, false);
    w.close_start_tag();
    w.substitution(index, type, optional);
    w.end_element();
}

// <Event> + `inside` + </Event>.
Body event_of(const Body& inside) {
    // `inside` is copied into the returned body because callers pass a temporary lambda, which is
    // gone by the time the writer runs the body.
    return [inside](ChunkWriter& w) {
        w.open_element(u"Event", false);
        w.close_start_tag();
        inside(w);
        w.end_element();
    };
}

// UTF-16 code units with the low byte first, whatever the host's byte order: U+20AC becomes AC 20.
// No terminator is added, so a string ends with its last unit unless a row embeds a NUL.
QByteArray utf16(const QString& text) {
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

Bytes bytes_of(const QByteArray& data) {
    return Bytes(data.begin(), data.end());
}

}  // namespace

// Two table-driven tests and one direct one, all going through render_record. QtTest runs each
// private slot as a test, and fills the table of a test from the slot with the same name plus
// `_data`.
class EvtxRenderTest final : public QObject {
    Q_OBJECT

private slots:
    void value_as_text_and_attribute_data() {
        // The column names and types must match the QFETCH calls in value_as_text_and_attribute().
        // The type is an int because the rows stream plain integer literals; it is narrowed to a
        // byte there.
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Both expected columns hold text that is already escaped. An empty `attribute` means the
        // attribute must be missing, not present with an empty value.
        QTest::addColumn<QString>("attribute");

        const auto hex = [](const char* h) { return QByteArray::fromHex(h); };
        // Escaping depends on the place: element text escapes > but keeps the apostrophe, while an
        // attribute value does the reverse because it is delimited by single quotes. The double
        // quote needs no escape in either.
        QTest::newRow("string escapes") << 0x01 << utf16("a<b>&c'd\"") << "a&lt;b&gt;&amp;c'd\""
                                        << "a&lt;b>&amp;c&apos;d\"";
        // The explicit length of 5 carries the embedded NUL and the two letters after it into the
        // value; without it the conversion would stop at the NUL and the row would test nothing.
        QTest::newRow("string cut at NUL")
            << 0x01 << utf16(QString::fromUtf16(u"ab\0cd", 5)) << "ab"
            << "ab";
        // What an XML parser would normalise is written as a reference instead.
        QTest::newRow("C0 controls but TAB LF CR replaced")
            << 0x01
            << utf16(QString::fromUtf16(u"a\x02"
                                        u"b\tc\nd\re\x1F",
                                        10))
            << QString::fromUtf16(u"a\uFFFDb\tc\nd&#13;e\uFFFD")
            << QString::fromUtf16(u"a\uFFFDb&#9;c&#10;d&#13;e\uFFFD");
        // The units start with 0xD800, 'x' and 0x0000. The lone high surrogate becomes U+FFFD, 'x'
        // stays, and the NUL ends the string there.
        QTest::newRow("unpaired surrogates replaced")
            << 0x01 << hex("00d878000000dc790000feff") << QString::fromUtf16(u"\uFFFDx")
            << QString::fromUtf16(u"\uFFFDx");
        // D83D DE00 is a valid pair and must survive as U+1F600, whereas U+FFFE is not a legal XML
        // character and is replaced.
        QTest::newRow("surrogate pair, U+FFFE")
            << 0x01 << hex("3dd800de7a00feff") << QString::fromUtf16(u"\U0001F600z\uFFFD")
            << QString::fromUtf16(u"\U0001F600z\uFFFD");
        QTest::newRow("non-ASCII")
            << 0x01 << utf16(QString::fromUtf16(u"caf\u00e9 \u20ac"))
            << QString::fromUtf16(u"caf\u00e9 \u20ac") << QString::fromUtf16(u"caf\u00e9 \u20ac");
        // Byte E9 gives é and byte 80 gives the euro sign, which sets windows-1252 apart from
        // Latin-1. The NUL after it cuts off the trailing "zz".
        QTest::newRow("ANSI string as windows-1252")
            << 0x02 << hex("636166e980007a7a") << QString::fromUtf16(u"caf\u00e9\u20ac")
            << QString::fromUtf16(u"caf\u00e9\u20ac");
        QTest::newRow("Int8") << 0x03 << hex("fb") << "-5"
                              << "-5";
        QTest::newRow("UInt8") << 0x04 << hex("c8") << "200"
                               << "200";
        // Little-endian and signed: D4 FE is 0xFED4, or 65236, and 65236 - 65536 = -300.
        QTest::newRow("Int16") << 0x05 << hex("d4fe") << "-300"
                               << "-300";
        QTest::newRow("UInt16") << 0x06 << hex("ffff") << "65535"
                                << "65535";
        // The extreme values of the 32-bit and 64-bit types catch a wrong sign or a conversion
        // through a narrower type.
        QTest::newRow("Int32") << 0x07 << hex("00000080") << "-2147483648"
                               << "-2147483648";
        QTest::newRow("UInt32") << 0x08 << hex("ffffffff") << "4294967295"
                                << "4294967295";
        QTest::newRow("Int64") << 0x09 << hex("0000000000000080") << "-9223372036854775808"
                               << "-9223372036854775808";
        QTest::newRow("UInt64") << 0x0A << hex("ffffffffffffffff") << "18446744073709551615"
                                << "18446744073709551615";
        QTest::newRow("Real32") << 0x0B << hex("0000c03f") << "1.5"
                                << "1.5";
        // The shortest decimal that reads back as the same double, without trailing digits of
        // binary noise.
        QTest::newRow("Real64") << 0x0C << hex("8716d9ce77fea840") << "3199.234"
                                << "3199.234";
        // 1e20 has to be written out in full; a general-purpose float format would switch to an
        // exponent at this size.
        QTest::newRow("Real64 large, plain decimal")
            << 0x0C << hex("408cb5781daf1544") << "100000000000000000000"
            << "100000000000000000000";
        QTest::newRow("Real64 negative") << 0x0C << hex("000000000000d0bf") << "-0.25"
                                         << "-0.25";
        QTest::newRow("Bool false") << 0x0D << hex("00000000") << "false"
                                    << "false";
        QTest::newRow("Bool 1") << 0x0D << hex("01000000") << "true"
                                << "true";
        // The bytes are 00 00 01 00, so the lowest byte is zero. The row passes only if the whole
        // 32-bit value is compared with zero.
        QTest::newRow("Bool 65536") << 0x0D << hex("00000100") << "true"
                                    << "true";
        QTest::newRow("Binary") << 0x0E << hex("00ab1f") << "00AB1F"
                                << "00AB1F";
        // The first three GUID fields are stored little-endian, so 35 7D B5 C4 reads c4b57d35,
        // while the last eight bytes keep their stored order.
        QTest::newRow("GUID") << 0x0F << hex("357db5c43606c34ba262370f249f9802")
                              << "{c4b57d35-0636-4bc3-a262-370f249f9802}"
                              << "{c4b57d35-0636-4bc3-a262-370f249f9802}";
        // The width of a SizeT comes from the length of the value, 4 bytes here and 8 in the next
        // row. The hex digits are not padded with zeros.
        QTest::newRow("SizeT 4 bytes") << 0x10 << hex("70030000") << "0x370"
                                       << "0x370";
        QTest::newRow("SizeT 8 bytes") << 0x10 << hex("0000000000000000") << "0x0"
                                       << "0x0";
        // A count of 100 ns ticks since 1601, hence seven decimals.
        // time_created_without_rendering() uses this same instant.
        QTest::newRow("FileTime") << 0x11 << hex("35ad70bd5f37d701")
                                  << "2021-04-22T10:10:37.0417973Z"
                                  << "2021-04-22T10:10:37.0417973Z";
        QTest::newRow("FileTime zero")
            << 0x11 << hex("0000000000000000") << "1601-01-01T00:00:00.0000000Z"
            << "1601-01-01T00:00:00.0000000Z";
        // Eight little-endian 16-bit words: year 2021, month 4, day of week 4, day 22, then 10,
        // 10, 37 and 41 ms. The day of week is skipped in the output, and only three decimals are
        // available.
        QTest::newRow("SysTime") << 0x12
                                 << hex("e507040004001600"
                                        "0a000a0025002900")
                                 << "2021-04-22T10:10:37.041Z"
                                 << "2021-04-22T10:10:37.041Z";
        // Revision 1, five sub-authorities, then a six-byte big-endian authority of 5. The
        // sub-authorities are little-endian: 15 00 00 00 is 21 and F4 01 00 00 is 500.
        QTest::newRow("SID") << 0x13
                             << hex("0105000000000005"
                                    "15000000010000000200000003000000f4010000")
                             << "S-1-5-21-1-2-3-500"
                             << "S-1-5-21-1-2-3-500";
        // An authority that does not fit in 32 bits is written as 0x and twelve hex digits instead
        // of in decimal.
        QTest::newRow("SID, authority of 2^40")
            << 0x13 << hex("010101000000000000000000") << "S-1-0x010000000000-0"
            << "S-1-0x010000000000-0";
        QTest::newRow("HexInt32") << 0x14 << hex("70030000") << "0x370"
                                  << "0x370";
        QTest::newRow("HexInt64") << 0x15 << hex("0000000000000080") << "0x8000000000000000"
                                  << "0x8000000000000000";
        QTest::newRow("HexInt64 zero") << 0x15 << hex("0000000000000000") << "0x0"
                                       << "0x0";
        QTest::newRow("empty string: empty text, attribute left out") << 0x01 << QByteArray() << ""
                                                                      << "";
    }

    // <Event><Data>%0</Data><Data A='%0'/></Event>
    void value_as_text_and_attribute() {
        QFETCH(int, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, attribute);
        const auto t = static_cast<std::uint8_t>(type);
        const Rendered r = render_record([&](ChunkWriter& w) {
            // Both elements refer to index 0, so a single value is rendered once as text and once
            // as an attribute, through the same substitution type.
            w.instance("values", event_of([&](ChunkWriter& d) {
                           data_element(d, u"Data", 0, t);
                           d.open_element(u"Data", true);
                           d.attribute(u"A");
                           d.substitution(0, t, false);
                           d.close_empty_element();
                       }),
                       {EvtxValue::of(t, bytes_of(bytes))});
        });
        // Checked before the comparison so that a failed render reports the reader's own message
        // instead of a bare text mismatch.
        QVERIFY2(r.ok, r.error.c_str());
        // For the UInt8 row this gives <Event><Data>200</Data><Data A='200'/></Event>. With an
        // empty `attribute` the second element shrinks to <Data/>, while the first stays
        // <Data></Data>.
        const QString expected = "<Event><Data>" + text + "</Data><Data" +
                                 (attribute.isEmpty() ? QString() : " A='" + attribute + "'") +
                                 "/></Event>";
        QCOMPARE(QString::fromStdString(r.xml), expected);
    }

    // A row carries only the index of its case, which structure() uses to fetch the body again; a
    // std::function would first have to be registered as a metatype to be a column.
    void structure_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        for (std::size_t k = 0; k < structure_cases().size(); ++k) {
            QTest::newRow(structure_cases()[k].name)
                << static_cast<int>(k) << QString(structure_cases()[k].expected);
        }
    }

    void structure() {
        QFETCH(int, row);
        QFETCH(QString, expected);
        const Rendered r = render_record(structure_cases()[static_cast<std::size_t>(row)].body);
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(QString::fromStdString(r.xml), expected);
    }

    // The time comes from whichever value the template shows as TimeCreated/@SystemTime, as
    // FILETIME or SYSTEMTIME; nothing when the template shows a literal or the value is NULL.
    void time_created_without_rendering() {
        // Builds a record whose System element holds EventID from value 0 and TimeCreated from
        // value `index`, or from a fixed literal. Value 0 must therefore be a UInt16, and `index`
        // is 1 or higher.
        const auto with_time = [](std::uint16_t index, bool literal,
                                  std::vector<EvtxValue> values) {
            // Copies everything, because the returned body runs after this helper's parameters are
            // gone.
            return [=](ChunkWriter& w) {
                // The template name varies with `index` and `literal`, the two inputs that change
                // the template's layout.
                w.instance("time" + std::to_string(index) + (literal ? "l" : ""),
                           event_of([&](ChunkWriter& e) {
                               e.open_element(u"System", false);
                               e.close_start_tag();
                               data_element(e, u"EventID", 0, 0x06);
                               e.open_element(u"TimeCreated", true);
                               e.attribute(u"SystemTime");
                               if (literal) {
                                   e.text(u"2020-01-01T00:00:00.0000000Z");
                               } else {
                                   // The token says FILETIME even when the value supplied is a
                                   // SYSTEMTIME, so the value's own type has to decide how it is
                                   // read. It is optional so that a NULL drops the attribute.
                                   e.substitution(index, 0x11, true);
                               }
                               e.close_empty_element();
                               e.end_element();
                           }),
                           values);
            };
        };
        const std::uint64_t filetime = 0x01d7375fbd70ad35;
        // Ticks count 100 ns units from 1970, and the constant is the distance from 1601 to 1970
        // in those units.
        const Ticks expected = static_cast<Ticks>(filetime) - 116444736000000000;

        // The NULL at index 1 sits between the event id and the time, so the time must be found
        // through the substitution's index, not by taking the second value.
        Rendered r = render_record(with_time(
            2, false, {EvtxValue::u16(4624), EvtxValue::null(), EvtxValue::filetime(filetime)}));
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.time, std::optional<Ticks>(expected));

        r = render_record(
            with_time(1, false,
                      {EvtxValue::u16(1),
                       EvtxValue::of(0x12, bytes_of(QByteArray::fromHex("e507040004001600"
                                                                        "0a000a0025002900")))}));
        // SYSTEMTIME stops at milliseconds. Dividing by 10000 ticks per millisecond and
        // multiplying back turns the fraction .0417973 into .0410000, matching the 41 ms in the
        // bytes.
        QCOMPARE(r.time, std::optional<Ticks>((filetime - 116444736000000000) / 10000 * 10000));

        r = render_record(with_time(1, false, {EvtxValue::u16(1), EvtxValue::null()}));
        QVERIFY(r.ok);
        // The NULL removes only the attribute; the element that held it stays.
        QVERIFY(r.xml.find("<TimeCreated/>") != std::string::npos);
        QCOMPARE(r.time, std::nullopt);

        // The literal is a well-formed time and rendering succeeds, yet no time is reported, since
        // only substituted values are consulted.
        r = render_record(with_time(1, true, {EvtxValue::u16(1)}));
        QVERIFY(r.ok);
        QCOMPARE(r.time, std::nullopt);
    }

private:
    // One row of the structure table: the row label, the exact XML expected, and the content to
    // write between the fragment header and the end token.
    struct StructureCase {
        const char* name;
        const char* expected;
        Body body;
    };

    // Not a slot, so QtTest does not run it as a test.
    static const std::vector<StructureCase>& structure_cases();
};

const std::vector<EvtxRenderTest::StructureCase>& EvtxRenderTest::structure_cases() {
    // Built once on the first call and then shared, so the indexes that structure_data() stores
    // still point at the same cases when structure() looks them up.
    static const std::vector<StructureCase> cases = {
        {"optional NULL leaves out the element holding it", "<Event><B>x</B></Event>",
         [](ChunkWriter& w) {
             // B is there to show that only the element around the NULL disappears and its sibling
             // is untouched.
             w.instance("a", event_of([](ChunkWriter& e) {
                            data_element(e, u"A", 0, 0x01, true);
                            e.open_element(u"B", false);
                            e.close_start_tag();
                            e.text(u"x");
                            e.end_element();
                        }),
                        {EvtxValue::null()});
         }},
        // The user data of Windows' System templates sits in Event's own content: a NULL there
        // leaves the event without it, never the whole event out.
        {"optional NULL in the record's root keeps the root", "<Event><B>x</B></Event>",
         [](ChunkWriter& w) {
             w.instance("a", event_of([](ChunkWriter& e) {
                            e.open_element(u"B", false);
                            e.close_start_tag();
                            e.text(u"x");
                            e.end_element();
                            e.substitution(0, 0x21, true);
                        }),
                        {EvtxValue::null()});
         }},
        {"normal NULL renders empty", "<Event><A></A></Event>",
         [](ChunkWriter& w) {
             // The same NULL as in the first case, but with a normal substitution: the element
             // stays, with separate start and end tags.
             w.instance("a", event_of([](ChunkWriter& e) { data_element(e, u"A", 0, 0x01); }),
                        {EvtxValue::null()});
         }},
        {"optional NULL in an attribute leaves out the attribute only",
         "<Event><Correlation/></Event>",
         [](ChunkWriter& w) {
             // Two NULL attributes in a row, so leaving out the first must not disturb the
             // handling of the second.
             w.instance("a", event_of([](ChunkWriter& e) {
                            e.open_element(u"Correlation", true);
                            e.attribute(u"ActivityID");
                            e.substitution(0, 0x0F, true);
                            e.attribute(u"RelatedActivityID");
                            e.substitution(1, 0x0F, true);
                            e.close_empty_element();
                        }),
                        {EvtxValue::null(), EvtxValue::null()});
         }},
        {"empty attribute values, literal or substituted, are left out", "<Event><X/></Event>",
         [](ChunkWriter& w) {
             w.instance("a", event_of([](ChunkWriter& e) {
                            e.open_element(u"X", true);
                            e.attribute(u"Literal");
                            e.text(u"");
                            e.attribute(u"Value");
                            e.substitution(0, 0x01, false);
                            e.close_empty_element();
                        }),
                        {EvtxValue::string(u"")});
         }},
        {"an empty value keeps <A></A>, a template-empty element is <B/>",
         "<Event><A></A><B/></Event>",
         [](ChunkWriter& w) {
             // The form follows how the template closes the tag, not whether there is content: A
             // has a start tag closed before its empty value, B is closed as an empty element.
             w.instance("a", event_of([](ChunkWriter& e) {
                            data_element(e, u"A", 0, 0x01);
                            e.open_element(u"B", false);
                            e.close_empty_element();
                        }),
                        {EvtxValue::string(u"")});
         }},
        {"a string array repeats its element, attributes and all",
         "<Event><EventData><Data Name='n'>a</Data><Data Name='n'></Data><Data "
         "Name='n'>c</Data></EventData></Event>",
         [](ChunkWriter& w) {
             w.instance("a", event_of([](ChunkWriter& e) {
                            e.open_element(u"EventData", false);
                            e.close_start_tag();
                            e.open_element(u"Data", true);
                            e.attribute(u"Name");
                            e.text(u"n");
                            e.close_start_tag();
                            // 0x81 is the string type 0x01 with the array bit 0x80 set. Each item
                            // repeats the whole Data element, including the literal Name, and the
                            // empty middle item still gets its own element.
                            e.substitution(0, 0x81, false);
                            e.end_element();
                            e.end_element();
                        }),
                        {EvtxValue::strings({u"a", u"", u"c"})});
         }},
        {"an empty array gives one empty element", "<Event><Data></Data></Event>",
         [](ChunkWriter& w) {
             w.instance("a", event_of([](ChunkWriter& e) { data_element(e, u"Data", 0, 0x81); }),
                        {EvtxValue::strings({})});
         }},
        {"arrays of fixed-size items", "<Event><Data>1</Data><Data>2</Data></Event>",
         [](ChunkWriter& w) {
             // Array bit plus UInt16: the four bytes split into two little-endian items, 01 00 and
             // 02 00. No separator is stored, so the count comes from the length divided by the
             // item size.
             w.instance("a", event_of([](ChunkWriter& e) { data_element(e, u"Data", 0, 0x86); }),
                        {EvtxValue::of(0x86, {1, 0, 2, 0})});
         }},
        {"entity and character references are kept, text pieces joined",
         "<Event><A>x&quot;y&#65;</A><B C='&lt;'/></Event>",
         [](ChunkWriter& w) {
             w.instance("a", event_of([](ChunkWriter& e) {
                            e.open_element(u"A", false);
                            e.close_start_tag();
                            // The flag is true on the text pieces that have more content after
                            // them in the same element.
                            e.text(u"x", true);
                            e.entity_reference(u"quot");
                            e.text(u"y", true);
                            // Stays a reference, &#65;, and is not resolved to the letter A.
                            e.char_reference(65);
                            e.end_element();
                            e.open_element(u"B", true);
                            e.attribute(u"C");
                            e.entity_reference(u"lt");
                            e.close_empty_element();
                        }),
                        {});
         }},
        {"literal text is escaped for where it goes",
         "<Event><A T='it&apos;s &amp; &lt;b>'>a&lt;b&amp;c&gt;</A></Event>",
         [](ChunkWriter& w) {
             w.instance("a", event_of([](ChunkWriter& e) {
                            e.open_element(u"A", true);
                            e.attribute(u"T");
                            e.text(u"it's & <b>");
                            e.close_start_tag();
                            e.text(u"a<b&c>");
                            e.end_element();
                        }),
                        {});
         }},
        {"CDATA sections", "<Event><A><![CDATA[x<y]]></A></Event>",
         [](ChunkWriter& w) {
             // The < inside the section is left unescaped, unlike in ordinary text.
             w.instance("a", event_of([](ChunkWriter& e) {
                            e.open_element(u"A", false);
                            e.close_start_tag();
                            e.cdata(u"x<y");
                            e.end_element();
                        }),
                        {});
         }},
        {"template-less elements (no dependency ids)",
         "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><EventID>7</"
         "EventID></System></Event>",
         [](ChunkWriter& w) {
             // The third argument leaves out the dependency id. The elements are written straight
             // into the record without an instance, so there are no values to substitute.
             w.open_element(u"Event", true, false);
             w.attribute(u"xmlns");
             w.text(u"http://schemas.microsoft.com/win/2004/08/events/event");
             w.close_start_tag();
             w.open_element(u"System", false, false);
             w.close_start_tag();
             w.open_element(u"EventID", false, false);
             w.close_start_tag();
             w.text(u"7");
             w.end_element();
             w.end_element();
             w.end_element();
         }},
        {"a Binary XML value renders in place, every fragment of it",
         "<Event><EventData><Data>a</Data></EventData><RenderingInfo "
         "Culture='en-US'/></Event>",
         [](ChunkWriter& w) {
             w.instance("outer", event_of([](ChunkWriter& e) { e.substitution(0, 0x21, false); }),
                        {EvtxValue::binxml([](ChunkWriter& v) {
                            // The nested value holds two fragments, one made from a template and
                            // one of plain elements, each with its own header. Stopping after the
                            // first would lose RenderingInfo.
                            v.fragment_header();
                            v.instance("inner",
                                       [](ChunkWriter& d) {
                                           d.open_element(u"EventData", false);
                                           d.close_start_tag();
                                           // Index 0 refers to the values of the inner instance,
                                           // "a", and not to those of the outer one, where index 0
                                           // is this Binary XML itself.
                                           data_element(d, u"Data", 0, 0x01);
                                           d.end_element();
                                       },
                                       {EvtxValue::string(u"a")});
                            v.fragment_header();
                            v.open_element(u"RenderingInfo", true, false);
                            v.attribute(u"Culture");
                            v.text(u"en-US");
                            v.close_empty_element();
                            v.end_of_fragment();
                        })});
         }},
        {"the value's own type wins over the substitution token's", "<Event><A>300</A></Event>",
         [](ChunkWriter& w) {
             // The token claims UInt8 but the value is a UInt16. Read by the token's type, 300
             // (0x012C) would come out as 44, its low byte.
             w.instance("a", event_of([](ChunkWriter& e) { data_element(e, u"A", 0, 0x04); }),
                        {EvtxValue::u16(300)});
         }},
    };
    return cases;
}

// Supplies main() with a core application only, so the tests run without a display.
QTEST_GUILESS_MAIN(EvtxRenderTest)
#include "test_evtx_render.moc"
