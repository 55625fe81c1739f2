// Hand-built chunks made to hurt the reader: a value wider than the room reserved for it, work
// multiplied by arrays, by template-less elements rendered over and over and by tiny records
// rendering large ones, by one value repeated all over a template (walked for a tree or a data
// term as well as rendered, also up to just below its record's cap), a sparse file's empty
// gigabytes and a FIFO in a log file's place. Each must cost the reader a bounded amount of work
// and memory, never write out of bounds, and leave the rest of the file readable.
//
// The chunks are also kept as fuzz inputs under fuzz/crashes/evtx_chunk/hostile-*, which the
// fuzz replay runs under AddressSanitizer; this test checks that they are the chunks built
// here, and rewrites them when RAVELSTONE_WRITE_FUZZ_INPUTS is set.
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/offline/evtx/evtx_file.h"
#include "platform/offline/evtx/folded_search.h"
#include "platform/offline/evtx/text_buffer.h"
#include "platform/offline/evtx/value_text.h"
#include "platform/offline/evtx/work_budget.h"
#include "platform/offline/evtx_log.h"
#include "platform/offline/evtx_prefetch.h"
#include "platform/offline/file_stamp.h"
#include "platform/offline/log_file.h"
#include "platform/offline/merged_cursor.h"
#include "platform/offline/xml_log.h"
#include "support/evtx_bytes.h"

namespace evtx = ravelstone::platform::offline::evtx;
using evtx::Chunk;
using evtx::EvtxFile;
using ravelstone::test::Bytes;
using ravelstone::test::ChunkWriter;
using ravelstone::test::EvtxValue;

namespace {

// What a record of `size` bytes may spend and render on its own (chunk_decoder.cpp).
std::uint64_t record_work_limit(std::uint32_t size) {
    return 8192 + 2 * std::uint64_t{size};
}
std::size_t record_output_cap(std::uint32_t size) {
    return (std::size_t{64} << 10) + 16 * std::size_t{size};
}

// A record around one template instance.
void instance_record(ChunkWriter& w, std::uint64_t id, const std::string& key,
                     const std::function<void(ChunkWriter&)>& definition,
                     const std::vector<EvtxValue>& values) {
    w.begin_record(id);
    w.fragment_header();
    w.instance(key, definition, values);
    w.end_of_fragment();
    w.end_record();
}

// <E>aaa…%0%1</E>: the literal text ends 40 bytes short of the output buffer's first 4 KiB, so
// that a SYSTEMTIME of 0xFFFF fields (42 bytes of text) in %0 runs past it, and a long string
// follows in %1.
Bytes systemtime_at_buffer_edge() {
    ChunkWriter w;
    instance_record(
        w, 1, "edge",
        [](ChunkWriter& d) {
            d.open_element(u"E", false);
            d.close_start_tag();
            d.text(std::u16string(4096 - 40 - 3, u'a'));
            d.substitution(0, 0x12, false);
            d.substitution(1, 0x01, false);
            d.end_element();
        },
        {EvtxValue::of(0x12, Bytes(16, 0xFF)), EvtxValue::string(std::u16string(20000, u'b'))});
    return w.finish();
}

// <Event><P>%1<E>%0 two thousand times, %2</E></P></Event>: P repeats over the 12,000 items of
// %1, and each time E's start counts the items of its array %0 (16,000 empty strings) once per
// substitution before the NULL %2 leaves it out.
Bytes array_counted_at_every_element() {
    ChunkWriter w;
    std::vector<std::u16string> empty(16000);
    instance_record(
        w, 1, "arrays",
        [](ChunkWriter& d) {
            d.open_element(u"Event", false);
            d.close_start_tag();
            d.open_element(u"P", false);
            d.close_start_tag();
            d.substitution(1, 0x84, false);
            d.open_element(u"E", false);
            d.close_start_tag();
            for (int k = 0; k < 2000; ++k) {
                d.substitution(0, 0x81, false);
            }
            d.substitution(2, 0x00, true);
            d.end_element();
            d.end_element();
            d.end_element();
        },
        {EvtxValue::strings(empty), EvtxValue::of(0x84, Bytes(12000, 7)), EvtxValue::null()});
    return w.finish();
}

// <W>%0 `outer` times</W>, %0 holding <W>%0 `inner` times</W> whose %0 is a template-less
// element of 11,900 attributes: that element renders outer × inner times.
Bytes plain_element_rendered_again(int outer, int inner) {
    ChunkWriter w;
    const auto repeated = [](int times) {
        return [times](ChunkWriter& d) {
            d.open_element(u"W", false);
            d.close_start_tag();
            for (int k = 0; k < times; ++k) {
                d.substitution(0, 0x21, false);
            }
            d.end_element();
        };
    };
    const EvtxValue plain = EvtxValue::binxml([](ChunkWriter& v) {
        v.fragment_header();
        v.open_element(u"X", true, false);
        for (int k = 0; k < 11900; ++k) {
            v.attribute(u"a");
        }
        v.close_empty_element();
        v.end_of_fragment();
    });
    const EvtxValue middle = EvtxValue::binxml([repeated, inner, plain](ChunkWriter& v) {
        v.fragment_header();
        v.instance("inner", repeated(inner), {plain});
        v.end_of_fragment();
    });
    instance_record(w, 1, "outer", repeated(outer), {middle});
    return w.finish();
}

// <Event xmlns='…'><System><EventID>7</EventID></System><EventData> and `times` items
// <Data>%0</Data></EventData></Event>, %0 a 20,000-character string: 40 KB that would render
// `times` × 20 KB.
Bytes value_repeated_in_template(int times) {
    ChunkWriter w;
    instance_record(w, 1, "repeat",
                    [times](ChunkWriter& d) {
                        d.open_element(u"Event", true);
                        d.attribute(u"xmlns");
                        d.text(u"http://schemas.microsoft.com/win/2004/08/events/event");
                        d.close_start_tag();
                        d.open_element(u"System", false);
                        d.close_start_tag();
                        d.open_element(u"EventID", false);
                        d.close_start_tag();
                        d.text(u"7");
                        d.end_element();
                        d.end_element();
                        d.open_element(u"EventData", false);
                        d.close_start_tag();
                        for (int k = 0; k < times; ++k) {
                            d.open_element(u"Data", false);
                            d.close_start_tag();
                            d.substitution(0, 0x01, false);
                            d.end_element();
                        }
                        d.end_element();
                        d.end_element();
                    },
                    {EvtxValue::string(std::u16string(20000, u'b'))});
    return w.finish();
}

// <Event xmlns='…'><System><EventID>7</EventID></System><EventData> and 90 items
// <Data>%0</Data></EventData></Event>, %0 a 1,000-character string ending in "zz", in as many
// records as the chunk holds: about 2.7 MB of XML together, which building their trees and
// scanning them for "zz" walks about as much of again.
Bytes records_walked_as_far_as_rendered() {
    ChunkWriter w;
    const auto definition = [](ChunkWriter& d) {
        d.open_event();
        d.open_element(u"System", false);
        d.close_start_tag();
        d.substituted_element(u"EventID", 1, 0x06);
        d.end_element();
        d.open_element(u"EventData", false);
        d.close_start_tag();
        for (int k = 0; k < 90; ++k) {
            d.substituted_element(u"Data", 0, 0x01);
        }
        d.end_element();
        d.end_element();
    };
    const std::vector<EvtxValue> values{EvtxValue::string(std::u16string(998, u'b') + u"zz"),
                                        EvtxValue::u16(7)};
    std::uint64_t id = 1;
    instance_record(w, id++, "walked", definition, values);
    while (w.pos() + 2100 <= evtx::kChunkBytes) {
        instance_record(w, id++, "walked", definition, values);
    }
    return w.finish();
}

// Records of <Event xmlns='…'><System><TimeCreated SystemTime='%0'/></System><EventData> and
// 90 items <Data>%1</Data></EventData></Event>, %0 the time as a string (so that only the
// event's XML tells it) and %1 a 1,000-character string: about 90 KB of XML each, 2.7 MB for
// the chunk, which reading every record twice over would take past the chunk's budget.
Bytes records_timed_by_their_xml() {
    ChunkWriter w;
    const auto definition = [](ChunkWriter& d) {
        d.open_event();
        d.open_element(u"System", false);
        d.close_start_tag();
        d.open_element(u"TimeCreated", true);
        d.attribute(u"SystemTime");
        d.substitution(0, 0x01, false);
        d.close_empty_element();
        d.end_element();
        d.open_element(u"EventData", false);
        d.close_start_tag();
        for (int k = 0; k < 90; ++k) {
            d.substituted_element(u"Data", 1, 0x01);
        }
        d.end_element();
        d.end_element();
    };
    const std::vector<EvtxValue> values{EvtxValue::string(u"2024-03-05T12:00:00.0000000Z"),
                                        EvtxValue::string(std::u16string(1000, u'b'))};
    std::uint64_t id = 1;
    instance_record(w, id++, "timed", definition, values);
    while (w.pos() + 2200 <= evtx::kChunkBytes) {
        instance_record(w, id++, "timed", definition, values);
    }
    return w.finish();
}

// A two-character attribute name for each k below 62 × 62.
std::u16string short_name(int k) {
    static const std::u16string digits =
        u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return {u'a', digits[static_cast<std::size_t>(k / 62)],
            digits[static_cast<std::size_t>(k % 62)]};
}

// <Event><X a00='v' a01='v' …/></Event>: `literal` attributes of one-character text, then
// `substituted` ones holding %0, each differently named; then as many further records using
// the same template as the chunk holds, when `fill`.
Bytes many_attributes(int literal, int substituted, bool fill) {
    ChunkWriter w;
    const auto wide = [literal, substituted](ChunkWriter& d) {
        d.open_element(u"Event", false);
        d.close_start_tag();
        d.open_element(u"X", true);
        for (int k = 0; k < literal + substituted; ++k) {
            d.attribute(short_name(k));
            if (k < literal) {
                d.text(u"v");
            } else {
                d.substitution(0, 0x01, false);
            }
        }
        d.close_empty_element();
        d.end_element();
    };
    const std::vector<EvtxValue> values{EvtxValue::string(u"s")};
    std::uint64_t id = 1;
    instance_record(w, id++, "wide", wide, values);
    while (fill && w.pos() + 64 <= evtx::kChunkBytes) {
        instance_record(w, id++, "wide", wide, values);
    }
    return w.finish();
}

// Counts what a tree builder would be given.
class TextCount final : public evtx::TreeSink {
public:
    void open(std::string_view name) override { bytes += name.size(); }
    void attribute(std::string_view name, std::string_view value) override {
        bytes += name.size() + value.size();
    }
    void text(std::string_view text) override { bytes += text.size(); }
    void close() override {}
    std::size_t bytes = 0;
};

// Keeps every event, deciding on trees built from the records and on the needles given.
class KeepAll final : public ravelstone::platform::offline::EventFilter {
public:
    explicit KeepAll(std::vector<std::string> needles) : needles_(std::move(needles)) {}
    bool may_keep(std::string_view, ravelstone::platform::offline::EventTree&) const override {
        return true;
    }
    std::optional<bool> may_keep_tree(
        const ravelstone::platform::offline::EventTree&) const override {
        return true;
    }
    bool decides_on_trees() const override { return true; }
    std::vector<std::string> needles() const override { return needles_; }

private:
    std::vector<std::string> needles_;
};

struct HostileChunk {
    const char* name;  // of the fuzz input: hostile-<name>
    std::function<Bytes()> build;
};

const std::vector<HostileChunk>& hostile_chunks() {
    static const std::vector<HostileChunk> all = {
        {"systemtime-at-buffer-edge", systemtime_at_buffer_edge},
        {"array-counted-at-every-element", array_counted_at_every_element},
        {"plain-element-rendered-again", [] { return plain_element_rendered_again(250, 250); }},
        {"tiny-records-rendering-large",
         [] { return ravelstone::test::chunk_of_tiny_records_rendering_large(); }},
        {"value-repeated-in-template", [] { return value_repeated_in_template(1000); }},
        {"records-walked-as-far-as-rendered", records_walked_as_far_as_rendered},
        {"value-repeated-to-its-cap", [] { return value_repeated_in_template(36); }},
        {"many-attributes-in-shared-template", [] { return many_attributes(1000, 0, true); }},
    };
    return all;
}

std::unique_ptr<EvtxFile> open_chunks(const std::vector<Bytes>& chunks) {
    auto opened = EvtxFile::open_bytes(ravelstone::test::evtx_file(chunks));
    return std::move(opened.file);
}

struct Rendered {
    std::vector<std::string> xml;
    std::vector<std::string> errors;
    std::size_t bytes = 0;
    std::uint64_t work = 0;
};

Rendered render_all(Chunk& chunk) {
    Rendered r;
    for (std::size_t k = 0; k < chunk.records().size(); ++k) {
        std::string xml;
        std::string error;
        (void)chunk.time_created(k);
        chunk.render_xml(k, xml, error);
        r.work = std::max(r.work, chunk.budget().record_work());
        r.bytes += xml.size();
        r.xml.push_back(std::move(xml));
        r.errors.push_back(std::move(error));
    }
    return r;
}

std::string fuzz_input_path(const char* name) {
    return qEnvironmentVariable("RAVELSTONE_SOURCE_DIR").toStdString() +
           "/fuzz/crashes/evtx_chunk/hostile-" + name;
}

// A dirty file of `size` bytes with a chunk at each of `physical`, all else a hole.
void write_sparse_log(const std::string& path, std::uint64_t size,
                      const std::vector<std::uint32_t>& physical) {
    ChunkWriter w;
    instance_record(w, 1, "e",
                    [](ChunkWriter& d) {
                        d.open_element(u"Event", false);
                        d.close_empty_element();
                    },
                    {});
    const Bytes chunk = w.finish();
    Bytes header = ravelstone::test::evtx_file({}, {.dirty = true});
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
    QCOMPARE(::ftruncate(fd, static_cast<off_t>(size)), 0);
    for (const std::uint32_t p : physical) {
        const auto at = static_cast<off_t>(4096 + std::uint64_t{p} * evtx::kChunkBytes);
        QCOMPARE(::pwrite(fd, chunk.data(), chunk.size(), at), static_cast<ssize_t>(chunk.size()));
    }
    ::close(fd);
}

}  // namespace

class EvtxHostileTest final : public QObject {
    Q_OBJECT

private slots:
    // Every fixed-layout type at its extreme values renders whole, within the room its type
    // reserves: the widest text of each reaches it exactly.
    void fixed_values_fit_their_room_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const auto row = [](const char* name, int type, QByteArray bytes, const char* text) {
            QTest::newRow(name) << type << bytes << QString::fromUtf8(text);
        };
        const QByteArray ff16(16, '\xFF');
        row("int8 min", evtx::kInt8, QByteArray("\x80", 1), "-128");
        row("uint8 max", evtx::kUInt8, QByteArray("\xFF", 1), "255");
        row("int16 min", evtx::kInt16, QByteArray("\x00\x80", 2), "-32768");
        row("uint16 max", evtx::kUInt16, QByteArray(2, '\xFF'), "65535");
        row("int32 min", evtx::kInt32, QByteArray("\x00\x00\x00\x80", 4), "-2147483648");
        row("uint32 max", evtx::kUInt32, QByteArray(4, '\xFF'), "4294967295");
        row("int64 min", evtx::kInt64, QByteArray("\0\0\0\0\0\0\0\x80", 8), "-9223372036854775808");
        row("uint64 max", evtx::kUInt64, QByteArray(8, '\xFF'), "18446744073709551615");
        row("bool false", evtx::kBool, QByteArray(4, '\0'), "false");
        row("guid all ones", evtx::kGuid, ff16, "{ffffffff-ffff-ffff-ffff-ffffffffffff}");
        row("size_t 8 bytes", evtx::kSizeT, QByteArray(8, '\xFF'), "0xffffffffffffffff");
        row("size_t 4 bytes", evtx::kSizeT, QByteArray(4, '\xFF'), "0xffffffff");
        row("hex32 max", evtx::kHexInt32, QByteArray(4, '\xFF'), "0xffffffff");
        row("hex64 max", evtx::kHexInt64, QByteArray(8, '\xFF'), "0xffffffffffffffff");
        row("filetime max", evtx::kFileTime, QByteArray(8, '\xFF'),
            "60056-05-28T05:36:10.9551615Z");
        row("systemtime all 0xFFFF", evtx::kSysTime, ff16,
            "65535-65535-65535T65535:65535:65535.65535Z");
    }

    void fixed_values_fit_their_room() {
        QFETCH(int, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const auto t = static_cast<std::uint8_t>(type);
        // Rendered right at the end of the buffer's first allocation, where room reserved too
        // small would be overrun.
        evtx::TextBuffer out(1 << 20);
        out.append(std::string(4096 - evtx::max_fixed_text(t), '.'));
        QVERIFY(evtx::append_scalar(out, t, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    static_cast<std::size_t>(bytes.size()), evtx::Context::text));
        out.append(std::string(10000, '.'));  // goes where the buffer really has room
        const std::string all(out.data(), out.size());
        const std::string rendered = all.substr(
            4096 - evtx::max_fixed_text(t), all.size() - 4096 - 10000 + evtx::max_fixed_text(t));
        QCOMPARE(QString::fromStdString(rendered), text);
        QVERIFY(rendered.size() <= evtx::max_fixed_text(t));
        if (t != evtx::kSizeT || bytes.size() == 8) {
            QCOMPARE(rendered.size(), evtx::max_fixed_text(t));
        }
    }

    // The buffer refuses what would pass its limit, also after being filled to the brim.
    void text_buffer_refuses_at_its_limit() {
        evtx::TextBuffer out(4096);
        out.append(std::string(4096, 'x'));
        QCOMPARE(out.size(), std::size_t{4096});
        bool refused = false;
        try {
            out.push('y');
        } catch (const evtx::Damage& damage) {
            refused = damage.what.find("exceeds") != std::string::npos;
        }
        QVERIFY(refused);
        out.clear(100);
        out.append(std::string(100, 'x'));
        refused = false;
        try {
            out.append(std::string(20000, 'y'));
        } catch (const evtx::Damage&) {
            refused = true;
        }
        QVERIFY(refused);
        QCOMPARE(out.size(), std::size_t{100});
    }

    // Text that fills the buffer to its limit exactly is written whole, and refused with one
    // byte less: the limit meets the text written, not the most its value could take (six
    // bytes per character of a string, the widest text of a fixed-layout type).
    void text_fits_its_limit_exactly_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("text");
        const auto utf16 = [](const QString& text) {
            return QByteArray(reinterpret_cast<const char*>(text.utf16()),
                              static_cast<qsizetype>(text.size() * 2));
        };
        const int text = static_cast<int>(evtx::Context::text);
        const int attribute = static_cast<int>(evtx::Context::attribute);
        const QString b30000(30000, u'b');
        QTest::newRow("string of 30,000 characters")
            << int{evtx::kString} << utf16(b30000) << text << b30000;
        QTest::newRow("string escaped in an attribute")
            << int{evtx::kString} << utf16(QString("a&'<").repeated(3000)) << attribute
            << QString("a&amp;&apos;&lt;").repeated(3000);
        QTest::newRow("string cut at a NUL")
            << int{evtx::kString} << utf16(QString("abc") + QChar(0) + QString(9000, u'x')) << text
            << QString("abc");
        // One BMP character first, so that the pieces a long string is written in end inside
        // a surrogate pair.
        const QString pairs = QString("x") + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(3000);
        QTest::newRow("surrogate pairs across pieces")
            << int{evtx::kString} << utf16(pairs) << text << pairs;
        QTest::newRow("ANSI string beyond ASCII")
            << int{evtx::kAnsiString} << QByteArray(5000, '\xE9') << text
            << QString(5000, QChar(0xE9));
        QByteArray sid("\x01\x0F\x00\x00\x00\x00\x00\x05", 8);
        for (int k = 0; k < 15; ++k) {
            sid.append("\x07\x00\x00\x00", 4);
        }
        QTest::newRow("SID of 15 sub-authorities")
            << int{evtx::kSid} << sid << text << QString("S-1-5") + QString("-7").repeated(15);
        QTest::newRow("uint64 7") << int{evtx::kUInt64} << QByteArray("\x07\0\0\0\0\0\0\0", 8)
                                  << text << QString("7");
        QTest::newRow("systemtime of zeros") << int{evtx::kSysTime} << QByteArray(16, '\0') << text
                                             << QString("0000-00-00T00:00:00.000Z");
    }

    void text_fits_its_limit_exactly() {
        QFETCH(int, type);
        QFETCH(QByteArray, bytes);
        QFETCH(int, context);
        QFETCH(QString, text);
        const std::string expected = text.toStdString();
        const std::string before(1000, '.');
        const auto render = [&](std::size_t limit, std::string& rendered) {
            evtx::TextBuffer out(limit);
            out.append(before);
            try {
                QVERIFY(evtx::append_scalar(
                    out, static_cast<std::uint8_t>(type),
                    reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                    static_cast<std::size_t>(bytes.size()), static_cast<evtx::Context>(context)));
            } catch (const evtx::Damage& damage) {
                QVERIFY2(damage.what.find("exceeds") != std::string::npos, damage.what.c_str());
                QVERIFY(out.refused());
                QVERIFY(out.size() <= limit);
                rendered = "refused";
                return;
            }
            rendered = std::string(out.data(), out.size()).substr(before.size());
        };
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        const auto size = static_cast<std::size_t>(bytes.size());
        if (type == evtx::kString) {
            QCOMPARE(evtx::utf16_text_size(data, size / 2, static_cast<evtx::Context>(context)),
                     expected.size());
        } else if (type == evtx::kAnsiString) {
            QCOMPARE(evtx::ansi_text_size(data, size, static_cast<evtx::Context>(context)),
                     expected.size());
        }
        std::string rendered;
        render(before.size() + expected.size(), rendered);
        QCOMPARE(rendered.size(), expected.size());
        QVERIFY(rendered == expected);
        render(before.size() + expected.size() - 1, rendered);
        QCOMPARE(rendered, std::string("refused"));
    }

    // A record whose XML stays below its cap renders whole however large each of its values
    // could have rendered: one 20,000-character string in 36 items makes 720,605 bytes of XML,
    // 1,059 below the cap, while the room a string of it may take at most (120,000 bytes) runs
    // past the cap for its last items. One more item is refused. What renders is also walked
    // whole for a tree or a data term's needles, counted by the text it makes rather than by
    // the UTF-16 bytes it is stored in (which are twice that).
    void record_renders_up_to_its_cap() {
        const std::vector<evtx::FoldedNeedle> needles{evtx::FoldedNeedle("zzz")};
        for (const int times : {36, 37}) {
            const auto file = open_chunks({value_repeated_in_template(times)});
            QVERIFY(file);
            Chunk chunk;
            std::string error;
            QVERIFY(file->load_chunk(0, chunk, error));
            QCOMPARE(chunk.records().size(), std::size_t{1});
            const std::size_t cap = record_output_cap(chunk.records()[0].size);
            std::string xml;
            const bool rendered = chunk.render_xml(0, xml, error);
            if (times == 36) {
                QVERIFY2(rendered, error.c_str());
                QVERIFY(xml.size() <= cap && xml.size() + 6 * 20000 > cap);
                QCOMPARE(xml.size(), std::size_t{720605});
                TextCount sink;
                QVERIFY(chunk.build_tree(0, sink));
                QVERIFY(sink.bytes > 36 * 20000);
                QVERIFY(!chunk.may_hold(0, needles));
            } else {
                QVERIFY(!rendered);
                QVERIFY2(error.find("rendered event exceeds " + std::to_string(cap >> 10) +
                                    " KiB") != std::string::npos,
                         error.c_str());
            }
        }
    }

    void systemtime_at_the_buffer_edge_renders_whole() {
        const auto file = open_chunks({systemtime_at_buffer_edge()});
        QVERIFY(file);
        Chunk chunk;
        std::string error;
        QVERIFY(file->load_chunk(0, chunk, error));
        std::string xml;
        QVERIFY2(chunk.render_xml(0, xml, error), error.c_str());
        const std::string expected = "<E>" + std::string(4096 - 40 - 3, 'a') +
                                     "65535-65535-65535T65535:65535:65535.65535Z" +
                                     std::string(20000, 'b') + "</E>";
        QCOMPARE(xml.size(), expected.size());
        QVERIFY(xml == expected);
    }

    // Each item count is paid once per value, and every gate checked is paid: the record stops
    // at its budget instead of walking the array 2,000 times per element.
    void array_items_counted_once_and_charged() {
        const auto file = open_chunks({array_counted_at_every_element()});
        QVERIFY(file);
        Chunk chunk;
        std::string error;
        QVERIFY(file->load_chunk(0, chunk, error));
        QCOMPARE(chunk.records().size(), std::size_t{1});
        std::string xml;
        QVERIFY(!chunk.render_xml(0, xml, error));
        QVERIFY2(error.find("steps") != std::string::npos, error.c_str());
        QVERIFY(chunk.budget().record_work() <= record_work_limit(chunk.records()[0].size));
    }

    // A template-less element is compiled once per chunk: rendered 10,000 times it costs its
    // compiling once, and the record renders within its budget; 62,500 times, the rendering
    // alone runs over and the record fails alone.
    void plain_elements_compiled_once_data() {
        QTest::addColumn<int>("outer");
        QTest::addColumn<int>("inner");
        QTest::addColumn<bool>("renders");
        QTest::newRow("10,000 renders") << 100 << 100 << true;
        QTest::newRow("62,500 renders") << 250 << 250 << false;
    }

    void plain_elements_compiled_once() {
        QFETCH(int, outer);
        QFETCH(int, inner);
        QFETCH(bool, renders);
        const auto file = open_chunks({plain_element_rendered_again(outer, inner)});
        QVERIFY(file);
        Chunk chunk;
        std::string error;
        QVERIFY(file->load_chunk(0, chunk, error));
        std::string xml;
        QCOMPARE(chunk.render_xml(0, xml, error), renders);
        QVERIFY(chunk.budget().record_work() <= record_work_limit(chunk.records()[0].size));
        if (renders) {
            std::string expected = "<W>";
            for (int k = 0; k < outer; ++k) {
                expected += "<W>";
                for (int j = 0; j < inner; ++j) {
                    expected += "<X/>";
                }
                expected += "</W>";
            }
            expected += "</W>";
            QVERIFY(xml == expected);
        } else {
            QVERIFY2(error.find("steps") != std::string::npos, error.c_str());
        }
    }

    // An element renders at most kMaxElementAttributes attributes, empty literal ones left
    // out: past that its record fails as damaged, instead of every reader of the event
    // comparing its attribute names pairwise.
    void attributes_per_element_are_bounded_data() {
        QTest::addColumn<int>("literal");
        QTest::addColumn<int>("substituted");
        QTest::addColumn<bool>("renders");
        QTest::newRow("256 literal") << 256 << 0 << true;
        QTest::newRow("255 literal, 1 substituted") << 255 << 1 << true;
        QTest::newRow("256 literal, 1 substituted") << 256 << 1 << false;
        QTest::newRow("257 literal") << 257 << 0 << false;
    }

    void attributes_per_element_are_bounded() {
        QFETCH(int, literal);
        QFETCH(int, substituted);
        QFETCH(bool, renders);
        const auto file = open_chunks({many_attributes(literal, substituted, false)});
        QVERIFY(file);
        Chunk chunk;
        std::string error;
        QVERIFY(file->load_chunk(0, chunk, error));
        std::string xml;
        QCOMPARE(chunk.render_xml(0, xml, error), renders);
        if (renders) {
            QCOMPARE(std::count(xml.begin(), xml.end(), '='), literal + substituted);
        } else {
            QVERIFY2(error.find("more than 256 attributes") != std::string::npos, error.c_str());
        }
    }

    // A chunk of records sharing a template whose element has 1,000 attributes: every record
    // fails alone, its tree unbuilt, and the damaged definition is compiled once for them all.
    void shared_template_of_many_attributes_fails_each_record() {
        const auto file = open_chunks({many_attributes(1000, 0, true)});
        QVERIFY(file);
        Chunk chunk;
        std::string error;
        QVERIFY(file->load_chunk(0, chunk, error));
        QVERIFY(chunk.records().size() > 100);
        const Rendered r = render_all(chunk);
        QCOMPARE(r.bytes, std::size_t{0});
        for (const std::string& e : r.errors) {
            QVERIFY2(e.find("more than 256 attributes") != std::string::npos, e.c_str());
        }
        TextCount sink;
        QVERIFY(!chunk.build_tree(0, sink));
        QVERIFY(chunk.budget().chunk_work() <= record_work_limit(chunk.records()[0].size));
    }

    // Tiny records rendering 60 KB each stop at the chunk's cap: the first ones render, the
    // rest are skipped as damaged, and the chunk's XML stays within the cap.
    void chunk_output_is_capped() {
        const auto file = open_chunks({ravelstone::test::chunk_of_tiny_records_rendering_large()});
        QVERIFY(file);
        Chunk chunk;
        std::string error;
        QVERIFY(file->load_chunk(0, chunk, error));
        QVERIFY(chunk.records().size() > 1000);
        const Rendered r = render_all(chunk);
        QVERIFY(r.bytes <= evtx::kChunkOutput);
        QVERIFY2(r.errors.front().empty(), r.errors.front().c_str());
        QVERIFY(r.xml.front().size() > 60000);
        QVERIFY2(r.errors.back().find("budget") != std::string::npos, r.errors.back().c_str());
        QVERIFY(chunk.budget().chunk_work() <= evtx::kChunkWork);
    }

    // A value repeated all over its template is walked, for a tree or a data term's needles,
    // only as far as the record may render: no tree of gigabytes, no scan without end.
    void repeated_value_is_walked_as_far_as_rendered() {
        const std::vector<evtx::FoldedNeedle> needles{evtx::FoldedNeedle("zzz")};
        for (const int times : {3, 1000}) {
            const auto file = open_chunks({value_repeated_in_template(times)});
            QVERIFY(file);
            Chunk chunk;
            std::string error;
            QVERIFY(file->load_chunk(0, chunk, error));
            QCOMPARE(chunk.records().size(), std::size_t{1});
            TextCount sink;
            const bool built = chunk.build_tree(0, sink);
            const bool may_hold = chunk.may_hold(0, needles);
            if (times == 3) {
                // Small enough to walk whole: the tree is built, and the needle is nowhere.
                QVERIFY(built);
                QVERIFY(sink.bytes > 3 * 20000);
                QVERIFY(!may_hold);
            } else {
                QVERIFY(!built);
                QVERIFY(may_hold);
                QVERIFY(sink.bytes <= (std::size_t{64} << 10) + 16 * evtx::kChunkBytes);
            }
            QVERIFY(chunk.budget().chunk_output() <= evtx::kChunkOutput);
        }
    }

    // Rendered ahead on as many workers as a large machine has, such chunks stay within the
    // prefetcher's memory, and each within the chunk's cap.
    void prefetch_memory_is_bounded() {
        const Bytes hostile = ravelstone::test::chunk_of_tiny_records_rendering_large();
        const std::size_t count = 20;
        auto file = open_chunks(std::vector<Bytes>(count, hostile));
        QVERIFY(file);
        QCOMPARE(file->chunk_count(), count);
        std::shared_ptr<const EvtxFile> shared(std::move(file));
        ravelstone::platform::offline::ChunkPrefetcher prefetcher(shared, count, 15, nullptr);
        for (std::size_t i = count; i-- > 0;) {
            auto rendered = prefetcher.take(i);
            QVERIFY(rendered->loaded);
            QVERIFY(rendered->text.size() <= evtx::kChunkOutput);
            QVERIFY(rendered->errors.back().find("budget") != std::string::npos);
            prefetcher.recycle(std::move(rendered));
        }
        QVERIFY(prefetcher.peak_memory() <=
                ravelstone::platform::offline::ChunkPrefetcher::kMemory);
    }

    // Read ahead with trees and needles, a chunk's records are skipped for its budget exactly
    // where reading them one by one skips them, with the same message: walking records for
    // trees or needles never spends what rendering them needs. The first chunk runs out only
    // when walked and rendered both count against one budget; the second runs out rendered.
    void read_ahead_skips_what_reading_skips_data() {
        QTest::addColumn<int>("fixture");
        QTest::addColumn<bool>("runs_out");
        QTest::newRow("walked as far as rendered") << 0 << false;
        QTest::newRow("tiny records rendering large") << 1 << true;
    }

    void read_ahead_skips_what_reading_skips() {
        QFETCH(int, fixture);
        QFETCH(bool, runs_out);
        const Bytes bytes = fixture == 0
                                ? records_walked_as_far_as_rendered()
                                : ravelstone::test::chunk_of_tiny_records_rendering_large();
        std::shared_ptr<const EvtxFile> file = open_chunks({bytes});
        QVERIFY(file);
        Chunk chunk;
        std::string error;
        QVERIFY(file->load_chunk(0, chunk, error));
        const Rendered direct = render_all(chunk);
        QVERIFY(direct.errors.front().empty());
        QCOMPARE(!direct.errors.back().empty(), runs_out);
        if (runs_out) {
            QVERIFY2(direct.errors.back().find("records skipped") != std::string::npos,
                     direct.errors.back().c_str());
        }

        const auto filter = std::make_shared<KeepAll>(fixture == 0 ? std::vector<std::string>{"zz"}
                                                                   : std::vector<std::string>{});
        ravelstone::platform::offline::ChunkPrefetcher prefetcher(file, 1, 1, filter);
        const auto ahead = prefetcher.take(0);
        QVERIFY(ahead->loaded);
        QCOMPARE(ahead->size(), direct.xml.size());
        for (std::size_t k = 0; k < ahead->size(); ++k) {
            QVERIFY(ahead->kept[k]);
            QCOMPARE(ahead->errors[k], direct.errors[k]);
            QVERIFY(ahead->xml(k) == direct.xml[k]);
        }
    }

    // A record that renders large gives its decoder's buffers back once rendered: a reader
    // does not keep the size that one record made it grow to.
    void decoder_buffers_shrink_after_a_large_record() {
        const auto file = open_chunks({value_repeated_in_template(30)});
        QVERIFY(file);
        Chunk chunk;
        std::string error;
        QVERIFY(file->load_chunk(0, chunk, error));
        std::string xml;
        QVERIFY2(chunk.render_xml(0, xml, error), error.c_str());
        QVERIFY(xml.size() > 30 * 20000);
        QVERIFY2(chunk.footprint() <= std::size_t{512} << 10,
                 std::to_string(chunk.footprint()).c_str());
        chunk.release();
        QVERIFY(chunk.footprint() < std::size_t{64} << 10);
    }

    // A merge learns the time of an event that only its XML tells by reading it, and reads a
    // large one again when it is taken rather than hold it for every file: read twice, a
    // record costs its chunk once, so that every record reads as it does from its file alone.
    void merge_reads_large_events_again_within_budget() {
        std::shared_ptr<const EvtxFile> file = open_chunks({records_timed_by_their_xml()});
        QVERIFY(file);
        Chunk chunk;
        std::string error;
        QVERIFY(file->load_chunk(0, chunk, error));
        const std::size_t records = chunk.records().size();
        QVERIFY(records > 20);
        QVERIFY(!chunk.time_created(0));
        namespace offline = ravelstone::platform::offline;
        std::vector<std::unique_ptr<offline::LogCursor>> cursors;
        for (const char* name : {"a.evtx", "b.evtx"}) {
            cursors.push_back(offline::EvtxLogFile(name, file).newest_first());
        }
        offline::MergedCursor merged(std::move(cursors));
        std::size_t read = 0;
        for (; merged.valid(); merged.next()) {
            std::string xml;
            QCOMPARE(merged.read(xml, error), offline::ReadStatus::Ok);
            QVERIFY(xml.size() > 90000);
            ++read;
        }
        QCOMPARE(read, 2 * records);
    }

    // A dirty 16 GiB file that stores two chunks is scanned by what it stores: the holes are
    // skipped unread, and the scan stops where no log reaches.
    void sparse_dirty_file_skips_its_holes() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = dir.filePath("sparse.evtx").toStdString();
        write_sparse_log(path, std::uint64_t{16} << 30, {0, 1000});
        const auto opened = EvtxFile::open(path);
        QVERIFY2(opened.file, opened.error.c_str());
        QCOMPARE(opened.file->chunk_count(), std::size_t{2});
        QVERIFY2(opened.bytes_read < 64 * 1024, std::to_string(opened.bytes_read).c_str());
        bool capped = false;
        for (const std::string& warning : opened.warnings) {
            capped = capped || warning.find("larger than any log") != std::string::npos;
        }
        QVERIFY(capped);
        Chunk chunk;
        std::string error;
        QVERIFY(opened.file->load_chunk(1, chunk, error));
        std::string xml;
        QVERIFY2(chunk.render_xml(0, xml, error), error.c_str());
        QCOMPARE(QString::fromStdString(xml), QStringLiteral("<Event/>"));
    }

    // A FIFO in a log file's place is refused at once, by every way a log file is opened.
    void fifo_is_refused_without_blocking() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char* name : {"pipe.evtx", "pipe.xml"}) {
            const std::string path = dir.filePath(name).toStdString();
            QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
            const auto evtx_opened = EvtxFile::open(path);
            QVERIFY(!evtx_opened.file);
            QVERIFY2(evtx_opened.error.find("not a regular file") != std::string::npos,
                     evtx_opened.error.c_str());
            const auto xml_opened = ravelstone::platform::offline::XmlLogFile::open(path);
            QVERIFY(!xml_opened.file);
            QVERIFY2(xml_opened.error.find("not a regular file") != std::string::npos,
                     xml_opened.error.c_str());
            QVERIFY(!ravelstone::platform::offline::stamp_of(path));
        }
    }

    // The fuzz inputs are these chunks; each also stays harmless read as a fuzz target reads.
    void fuzz_inputs_are_the_hostile_chunks_data() {
        QTest::addColumn<int>("row");
        for (std::size_t k = 0; k < hostile_chunks().size(); ++k) {
            QTest::newRow(hostile_chunks()[k].name) << static_cast<int>(k);
        }
    }

    void fuzz_inputs_are_the_hostile_chunks() {
        QFETCH(int, row);
        const HostileChunk& hostile = hostile_chunks()[static_cast<std::size_t>(row)];
        const Bytes bytes = hostile.build();
        QCOMPARE(bytes.size(), evtx::kChunkBytes);
        const std::string path = fuzz_input_path(hostile.name);
        if (qEnvironmentVariableIsSet("RAVELSTONE_WRITE_FUZZ_INPUTS")) {
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        std::ifstream in(path, std::ios::binary);
        QVERIFY2(in, path.c_str());
        const Bytes committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        QVERIFY2(committed == bytes, "rerun with RAVELSTONE_WRITE_FUZZ_INPUTS=1");

        // Read twice over, as the fuzz target does: the chunk's budget holds across passes.
        const auto file = open_chunks({bytes});
        QVERIFY(file);
        Chunk chunk;
        std::string error;
        QVERIFY(file->load_chunk(0, chunk, error));
        render_all(chunk);
        render_all(chunk);
        QVERIFY(chunk.budget().chunk_work() <= evtx::kChunkWork);
        QVERIFY(chunk.budget().chunk_output() <= evtx::kChunkOutput);
    }
};

QTEST_GUILESS_MAIN(EvtxHostileTest)
#include "test_evtx_hostile.moc"
