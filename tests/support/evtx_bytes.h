#pragma once

// Hand-built .evtx bytes for tests and fuzz seeds: chunks written structure by structure
// (records, Binary XML tokens, template definitions and values, each at the chunk offset it
// will have), and files made of such chunks. Anything can also be written raw, to build damaged
// structures. Standard C++ only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ravelstone::test {

using Bytes = std::vector<std::uint8_t>;

class ChunkWriter;

// One substitution value: its type and either its bytes or, for Binary XML values (whose
// inline names and definitions depend on where they land), a writer of its bytes.
struct EvtxValue {
    std::uint8_t type = 0;
    Bytes bytes;
    std::function<void(ChunkWriter&)> write;

    static EvtxValue null();
    static EvtxValue string(std::u16string_view text);
    static EvtxValue ansi(std::string_view text);
    static EvtxValue u8(std::uint8_t v);
    static EvtxValue u16(std::uint16_t v);
    static EvtxValue u32(std::uint32_t v);
    static EvtxValue u64(std::uint64_t v);
    static EvtxValue of(std::uint8_t type, Bytes bytes);
    static EvtxValue filetime(std::uint64_t filetime);
    static EvtxValue binxml(std::function<void(ChunkWriter&)> write);
    // A string array: items NUL-terminated back to back.
    static EvtxValue strings(const std::vector<std::u16string>& items);
};

class ChunkWriter final {
public:
    explicit ChunkWriter(std::uint64_t first_number = 1);

    std::uint32_t pos() const { return pos_; }
    ChunkWriter& u8(std::uint8_t v);
    ChunkWriter& u16(std::uint16_t v);
    ChunkWriter& u32(std::uint32_t v);
    ChunkWriter& u64(std::uint64_t v);
    ChunkWriter& raw(const Bytes& bytes);
    ChunkWriter& utf16(std::u16string_view text);
    void put32_at(std::uint32_t at, std::uint32_t v);
    std::uint32_t get32_at(std::uint32_t at) const;

    // A record around whatever is written between the two calls.
    void begin_record(std::uint64_t id, std::uint64_t written = 0);
    void end_record();

    // Binary XML. `in_template` elements carry a dependency id, as in template definitions.
    void fragment_header();
    void end_of_fragment();
    // The name's offset field: the name inline at its first use in the chunk, else a
    // reference back to it.
    void name(std::u16string_view name);
    void open_element(std::u16string_view name, bool has_attributes, bool in_template = true);
    void attribute(std::u16string_view name);
    void close_start_tag();
    void close_empty_element();
    void end_element();
    void text(std::u16string_view text, bool more = false);
    void substitution(std::uint16_t index, std::uint8_t type, bool optional);
    void entity_reference(std::u16string_view name);
    // <name>%index</name>, in a template definition.
    void substituted_element(std::u16string_view name, std::uint16_t index, std::uint8_t type,
                             bool optional = false);
    // <Event xmlns='…events/event'> with its start tag closed, as Windows writes events.
    void open_event();
    void char_reference(std::uint16_t c);
    void cdata(std::u16string_view text);

    // A template instance. The first instance of `key` in the chunk writes its definition
    // inline with `definition` (which writes one element, dependency ids included); later ones
    // refer back to it. Then the values.
    void instance(const std::string& key, const std::function<void(ChunkWriter&)>& definition,
                  const std::vector<EvtxValue>& values);
    // Where the definition of `key` was written.
    std::uint32_t definition_offset(const std::string& key) const { return definitions_.at(key); }

    // The chunk with its header filled in (record numbers and ids, free-space offset,
    // checksums).
    Bytes finish();

private:
    struct Open {
        std::uint32_t data_size_field;
        std::uint32_t attribute_size_field;  // 0 without attributes
    };

    Bytes bytes_;
    std::uint32_t pos_ = 512;
    std::uint64_t first_number_;
    std::uint64_t first_id_ = 0;
    std::uint64_t last_id_ = 0;
    std::uint32_t last_record_ = 0;
    std::uint32_t record_start_ = 0;
    bool any_record_ = false;
    std::map<std::u16string, std::uint32_t> names_;
    std::map<std::string, std::uint32_t> definitions_;
    std::vector<Open> open_;
};

struct EvtxFileOptions {
    bool dirty = false;
    std::uint64_t oldest = 0;
    std::int64_t newest = -1;       // -1: the last chunk
    std::int32_t chunk_count = -1;  // -1: the number of chunks given
    std::uint32_t extra_flags = 0;
};

// A file header (checksum filled in) followed by `chunks`.
Bytes evtx_file(const std::vector<Bytes>& chunks, const EvtxFileOptions& options = {});

// A chunk of two small sound events (<Event xmlns='…'><System><EventID>7</EventID></System>
// </Event>), records `first_id` and `first_id + 2`; with `undecodable`, record `first_id + 1`
// between them has a sound header and no Binary XML token at all.
Bytes chunk_of_small_events(std::uint64_t first_id, bool undecodable);

// A record whose template is sixty elements named by one 1,000-character name, then as many
// 48-byte records using it as the chunk holds, numbered from `first_id`: each renders 60 KB, so
// the chunk's budget for rendered text runs out long before its last records.
Bytes chunk_of_tiny_records_rendering_large(std::uint64_t first_id = 1);

// Rewrites the file header's checksum of `file` after a test changed its fields.
void fix_file_header_crc(Bytes& file);
// Rewrites the header checksum of the chunk starting at byte `at` of `file`.
void fix_chunk_header_crc(Bytes& file, std::size_t at);

}  // namespace ravelstone::test
