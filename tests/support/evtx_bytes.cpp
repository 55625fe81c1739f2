/*
 * Builds event log chunks in memory and joins them into files. A ChunkWriter appends at pos_ in a
 * buffer of fixed size; a size that depends on later bytes is written as zero or provisionally and
 * patched once known. Names and template definitions are remembered by chunk offset, so later uses
 * can point back to them. Calls nest like the data: begin_record, fragment_header, the content,
 * end_of_fragment, end_record, and at the end finish, whose result goes to evtx_file.
 */
#include "support/evtx_bytes.h"

#include <algorithm>
#include <cstring>

#include "platform/offline/evtx/crc32.h"
#include "platform/offline/evtx/evtx_file.h"

namespace ravelstone::test {
namespace {

using platform::offline::evtx::crc32;

void append16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void append32(Bytes& b, std::uint32_t v) {
    append16(b, static_cast<std::uint16_t>(v));
    append16(b, static_cast<std::uint16_t>(v >> 16));
}

void append64(Bytes& b, std::uint64_t v) {
    append32(b, static_cast<std::uint32_t>(v));
    append32(b, static_cast<std::uint32_t>(v >> 32));
}

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        p[k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
}

void put64(std::uint8_t* p, std::uint64_t v) {
    put32(p, static_cast<std::uint32_t>(v));
    put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

std::uint16_t name_hash(std::u16string_view name) {
    std::uint32_t h = 0;
    for (const char16_t c : name) {
        h = h * 65599 + c;
    }
    // The sum runs in 32 bits and only its low half is stored, as the name record has a 16-bit
    // hash field.
    return static_cast<std::uint16_t>(h);
}

}  // namespace

EvtxValue EvtxValue::null() {
    return {0x00, {}, {}};
}

// Adds no terminator, unlike the items of strings().
EvtxValue EvtxValue::string(std::u16string_view text) {
    Bytes b;
    for (const char16_t c : text) {
        append16(b, c);
    }
    return {0x01, b, {}};
}

EvtxValue EvtxValue::ansi(std::string_view text) {
    return {0x02, Bytes(text.begin(), text.end()), {}};
}

EvtxValue EvtxValue::u8(std::uint8_t v) {
    return {0x04, {v}, {}};
}

EvtxValue EvtxValue::u16(std::uint16_t v) {
    Bytes b;
    append16(b, v);
    return {0x06, b, {}};
}

EvtxValue EvtxValue::u32(std::uint32_t v) {
    Bytes b;
    append32(b, v);
    return {0x08, b, {}};
}

EvtxValue EvtxValue::u64(std::uint64_t v) {
    Bytes b;
    append64(b, v);
    return {0x0A, b, {}};
}

EvtxValue EvtxValue::of(std::uint8_t type, Bytes bytes) {
    return {type, std::move(bytes), {}};
}

EvtxValue EvtxValue::filetime(std::uint64_t filetime) {
    Bytes b;
    append64(b, filetime);
    return {0x11, b, {}};
}

// Leaves the bytes empty, so the size first written for this value is 0 until instance has run the
// writer and patched it.
EvtxValue EvtxValue::binxml(std::function<void(ChunkWriter&)> write) {
    return {0x21, {}, std::move(write)};
}

// An empty item still adds its two-byte terminator, while an empty list gives no bytes at all.
EvtxValue EvtxValue::strings(const std::vector<std::u16string>& items) {
    Bytes b;
    for (const auto& item : items) {
        for (const char16_t c : item) {
            append16(b, c);
        }
        append16(b, 0);
    }
    return {0x81, b, {}};
}

ChunkWriter::ChunkWriter(std::uint64_t first_number)
    : bytes_(platform::offline::evtx::kChunkBytes, 0), first_number_(first_number) {
    // Copies the seven letters and the literal's closing NUL. The rest of the 512-byte header
    // stays zero until finish, since writing starts behind it.
    std::memcpy(bytes_.data(), "ElfChnk", 8);
}

ChunkWriter& ChunkWriter::u8(std::uint8_t v) {
    // The appending methods all end up here, so at() stops a chunk that is too full with
    // std::out_of_range instead of writing past the buffer.
    bytes_.at(pos_++) = v;
    return *this;
}

ChunkWriter& ChunkWriter::u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    return u8(static_cast<std::uint8_t>(v >> 8));
}

ChunkWriter& ChunkWriter::u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    return u16(static_cast<std::uint16_t>(v >> 16));
}

ChunkWriter& ChunkWriter::u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    return u32(static_cast<std::uint32_t>(v >> 32));
}

ChunkWriter& ChunkWriter::raw(const Bytes& bytes) {
    for (const std::uint8_t b : bytes) {
        u8(b);
    }
    return *this;
}

ChunkWriter& ChunkWriter::utf16(std::u16string_view text) {
    for (const char16_t c : text) {
        u16(c);
    }
    return *this;
}

void ChunkWriter::put32_at(std::uint32_t at, std::uint32_t v) {
    // at() checks the last byte of the field, then the pointer steps back to the first, because
    // put32 itself checks nothing. pos_ does not move.
    put32(&bytes_.at(at + 3) - 3, v);
}

std::uint32_t ChunkWriter::get32_at(std::uint32_t at) const {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) {
        v = (v << 8) | bytes_.at(at + static_cast<std::uint32_t>(k));
    }
    return v;
}

// Writes the 24-byte record header with size 0, which end_record replaces. Ids are taken as given,
// so a caller can leave gaps; the first and the latest id are kept for the chunk header.
void ChunkWriter::begin_record(std::uint64_t id, std::uint64_t written) {
    record_start_ = pos_;
    u32(0x2A2A).u32(0).u64(id).u64(written);
    if (!any_record_) {
        first_id_ = id;
        any_record_ = true;
    }
    last_id_ = id;
}

void ChunkWriter::end_record() {
    // Pads so that the whole record, including the closing four-byte size, is a multiple of 8. A
    // 24-byte header with 11 bytes of content gives 39, so one zero is added and both size fields
    // hold 40.
    while ((pos_ + 4 - record_start_) % 8 != 0) {
        u8(0);
    }
    const std::uint32_t size = pos_ + 4 - record_start_;
    u32(size);
    put32_at(record_start_ + 4, size);
    last_record_ = record_start_;
}

void ChunkWriter::fragment_header() {
    u8(0x0F).u8(1).u8(1).u8(0);
}

void ChunkWriter::end_of_fragment() {
    u8(0x00);
}

void ChunkWriter::name(std::u16string_view name) {
    const auto found = names_.find(std::u16string(name));
    if (found != names_.end()) {
        u32(found->second);
        return;
    }
    // The offset points just behind its own field, which marks the name as inline. With the field
    // at 600 it is 604, and "Event" takes 4 + 2 + 2 + 10 + 2 = 20 bytes there; a later use writes
    // only the four bytes holding 604.
    const std::uint32_t at = pos_ + 4;
    names_[std::u16string(name)] = at;
    u32(at).u32(0).u16(name_hash(name)).u16(static_cast<std::uint16_t>(name.size()));
    utf16(name).u16(0);
}

// Leaves the size fields at zero and pushes their positions on open_, so nested elements are
// patched innermost first. Each call needs a matching end_element or close_empty_element.
void ChunkWriter::open_element(std::u16string_view name_text, bool has_attributes,
                               bool in_template) {
    u8(has_attributes ? 0x41 : 0x01);
    if (in_template) {
        u16(0xFFFF);
    }
    const std::uint32_t size_field = pos_;
    u32(0);
    name(name_text);
    // Zero can stand for no attribute list because writing starts at 512, so no real field lies at
    // 0.
    std::uint32_t attribute_field = 0;
    if (has_attributes) {
        attribute_field = pos_;
        u32(0);
    }
    open_.push_back({size_field, attribute_field});
}

void ChunkWriter::attribute(std::u16string_view name_text) {
    u8(0x06);
    name(name_text);
}

// Closes the start tag only; the element stays on open_ for end_element.
void ChunkWriter::close_start_tag() {
    if (open_.back().attribute_size_field != 0) {
        // The + 1 counts the closing token that is written next. With the field at 700 and the
        // token at 760, the size is 760 + 1 - 700 - 4 = 57.
        put32_at(open_.back().attribute_size_field,
                 pos_ + 1 - open_.back().attribute_size_field - 4);
    }
    u8(0x02);
}

void ChunkWriter::close_empty_element() {
    if (open_.back().attribute_size_field != 0) {
        put32_at(open_.back().attribute_size_field,
                 pos_ + 1 - open_.back().attribute_size_field - 4);
    }
    u8(0x03);
    // Computed after the token is written, so the size includes it but not the size field's own
    // four bytes.
    put32_at(open_.back().data_size_field, pos_ - open_.back().data_size_field - 4);
    open_.pop_back();
}

void ChunkWriter::end_element() {
    u8(0x04);
    put32_at(open_.back().data_size_field, pos_ - open_.back().data_size_field - 4);
    open_.pop_back();
}

void ChunkWriter::text(std::u16string_view text, bool more) {
    // The length counts UTF-16 units, not bytes, and no terminator follows.
    u8(more ? 0x45 : 0x05).u8(0x01).u16(static_cast<std::uint16_t>(text.size()));
    utf16(text);
}

void ChunkWriter::substitution(std::uint16_t index, std::uint8_t type, bool optional) {
    u8(optional ? 0x0E : 0x0D).u16(index).u8(type);
}

void ChunkWriter::substituted_element(std::u16string_view name, std::uint16_t index,
                                      std::uint8_t type, bool optional) {
    open_element(name, false);
    close_start_tag();
    substitution(index, type, optional);
    end_element();
}

// Returns with the Event element still open, so the caller must finish it with end_element.
void ChunkWriter::open_event() {
    open_element(u"Event", true);
    attribute(u"xmlns");
    text(u"http://schemas.microsoft.com/win/2004/08/events/event");
    close_start_tag();
}

void ChunkWriter::entity_reference(std::u16string_view name_text) {
    u8(0x09);
    name(name_text);
}

void ChunkWriter::char_reference(std::uint16_t c) {
    u8(0x08).u16(c);
}

void ChunkWriter::cdata(std::u16string_view text) {
    u8(0x07).u16(static_cast<std::uint16_t>(text.size()));
    utf16(text);
}

// Writes the definition or a reference to it, then the value count, a table of four-byte
// descriptors and the value data. Value writers run on this same writer, so names and definitions
// they add are shared with the rest of the chunk.
void ChunkWriter::instance(const std::string& key,
                           const std::function<void(ChunkWriter&)>& definition,
                           const std::vector<EvtxValue>& values) {
    const auto found = definitions_.find(key);
    u8(0x0C).u8(0x01);
    if (found != definitions_.end()) {
        // The stored offset is that of the four-byte link in front of the GUID, hence the + 4.
        u32(get32_at(found->second + 4));  // template id: the GUID's first four bytes
        u32(found->second);
    } else {
        // Taken before the key is entered, so the first definition in a chunk gets 0x1000 and the
        // second 0x1001.
        const auto id = static_cast<std::uint32_t>(0x1000 + definitions_.size());
        u32(id);
        // Points right behind the offset field, the mark of an inline definition.
        const std::uint32_t at = pos_ + 4;
        definitions_[key] = at;
        u32(at);
        u32(0).u32(id).u32(0x11112222).u32(0x33334444).u32(0x55556666);  // link, GUID
        const std::uint32_t size_field = pos_;
        u32(0);
        fragment_header();
        definition(*this);
        end_of_fragment();
        // Covers the fragment header, the element and the end token, but not the 24 bytes of link,
        // GUID and size in front.
        put32_at(size_field, pos_ - size_field - 4);
    }
    u32(static_cast<std::uint32_t>(values.size()));
    const std::uint32_t descriptors = pos_;
    for (const EvtxValue& value : values) {
        u16(static_cast<std::uint16_t>(value.bytes.size())).u8(value.type).u8(0);
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
        const std::uint32_t start = pos_;
        if (values[k].write) {
            values[k].write(*this);
        } else {
            raw(values[k].bytes);
        }
        const std::uint32_t at = descriptors + 4 * static_cast<std::uint32_t>(k);
        // Patches the real length into the descriptor, as a value writer's output is only
        // measurable after it ran. With the table at 800, the third value's size goes to 808 and
        // 809.
        bytes_.at(at) = static_cast<std::uint8_t>(pos_ - start);
        bytes_.at(at + 1) = static_cast<std::uint8_t>((pos_ - start) >> 8);
    }
}

// Works on a copy, so the writer itself keeps its unfilled header and can go on being used.
Bytes ChunkWriter::finish() {
    Bytes chunk = bytes_;
    std::uint8_t* h = chunk.data();
    // The span of ids is added to the first record number: ids 10 and 12 with first number 10 give
    // a last number of 12. walk_evtx needs numbers and ids to agree, so the constructor must then
    // get the first id.
    const std::uint64_t count = any_record_ ? last_id_ - first_id_ : 0;
    put64(h + 8, first_number_);
    put64(h + 16, first_number_ + count);
    put64(h + 24, first_id_);
    put64(h + 32, last_id_);
    put32(h + 40, 128);
    put32(h + 44, last_record_);
    put32(h + 48, pos_);
    // Must precede the header checksum, which covers this field. The value at 120 lies outside
    // both checksummed ranges.
    put32(h + 52, crc32(0, h + 512, pos_ - 512));
    put32(h + 120, 1);
    put32(h + 124, crc32(crc32(0, h, 120), h + 128, 384));
    return chunk;
}

Bytes chunk_of_small_events(std::uint64_t first_id, bool undecodable) {
    ChunkWriter w(first_id);
    const auto sound = [&w](std::uint64_t id) {
        w.begin_record(id);
        w.fragment_header();
        w.instance("small",
                   [](ChunkWriter& d) {
                       d.open_event();
                       d.open_element(u"System", false);
                       d.close_start_tag();
                       d.substituted_element(u"EventID", 0, 0x06);
                       d.end_element();
                       d.end_element();
                   },
                   {EvtxValue::u16(7)});
        w.end_of_fragment();
        w.end_record();
    };
    // This first call writes the template definition inline; the second one refers back to it.
    // Without the undecodable record the ids skip first_id + 1.
    sound(first_id);
    if (undecodable) {
        w.begin_record(first_id + 1);
        // 24 header bytes, these 16 and the closing size make 44, so end_record pads the record to
        // 48.
        w.raw(Bytes(16, 0xEE));
        w.end_record();
    }
    sound(first_id + 2);
    return w.finish();
}

Bytes chunk_of_tiny_records_rendering_large(std::uint64_t first_id) {
    ChunkWriter w(first_id);
    const std::u16string name(1000, u'n');
    const auto wide = [&name](ChunkWriter& d) {
        d.open_element(u"Event", false);
        d.close_start_tag();
        for (int k = 0; k < 60; ++k) {
            d.open_element(name, false);
            d.close_empty_element();
        }
        d.end_element();
    };
    std::uint64_t id = first_id;
    // The first record also carries the definition and is larger, so it is written before the
    // test. A later one takes 24 + 4 + 10 + 4 + 1 + 4 = 47 bytes, padded to the 48 tested for.
    do {
        w.begin_record(id++);
        w.fragment_header();
        w.instance("wide", wide, {});
        w.end_of_fragment();
        w.end_record();
    } while (w.pos() + 48 <= platform::offline::evtx::kChunkBytes);
    return w.finish();
}

Bytes evtx_file(const std::vector<Bytes>& chunks, const EvtxFileOptions& options) {
    Bytes file(4096, 0);
    std::uint8_t* h = file.data();
    std::memcpy(h, "ElfFile", 8);
    // Negative options mean the real values. Any other value is written as given, so a header can
    // disagree with its chunks and still have a matching checksum.
    const auto count = options.chunk_count >= 0 ? static_cast<std::uint32_t>(options.chunk_count)
                                                : static_cast<std::uint32_t>(chunks.size());
    put64(h + 8, options.oldest);
    put64(h + 16, options.newest >= 0 ? static_cast<std::uint64_t>(options.newest)
                                      : (chunks.empty() ? 0 : chunks.size() - 1));
    std::uint64_t next_id = 1;
    for (const Bytes& chunk : chunks) {
        std::uint64_t last = 0;
        // Reads the chunk's last record id in the machine's own byte order, which fits the stored
        // form on little-endian machines. Each chunk must hold at least 40 bytes.
        std::memcpy(&last, chunk.data() + 32, 8);
        next_id = std::max(next_id, last + 1);
    }
    put64(h + 24, next_id);
    put32(h + 32, 128);
    h[36] = 1;
    h[38] = 3;
    // Bytes 00 10 are the header size 4096 in little-endian order.
    h[40] = 0x00;
    h[41] = 0x10;
    h[42] = static_cast<std::uint8_t>(count);
    h[43] = static_cast<std::uint8_t>(count >> 8);
    put32(h + 120, (options.dirty ? 1u : 0u) | options.extra_flags);
    fix_file_header_crc(file);
    for (const Bytes& chunk : chunks) {
        // Growing the vector can move its storage, so `h` must not be used from here on.
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

void fix_file_header_crc(Bytes& file) {
    put32(file.data() + 124, crc32(0, file.data(), 120));
}

// `at` counts from the start of the file: 4096 for the first chunk, 69632 for the second. The data
// checksum at 52 is left alone, so a change to record bytes does not show up in it.
void fix_chunk_header_crc(Bytes& file, std::size_t at) {
    std::uint8_t* h = file.data() + at;
    put32(h + 124, crc32(crc32(0, h, 120), h + 128, 384));
}

}  // namespace ravelstone::test
