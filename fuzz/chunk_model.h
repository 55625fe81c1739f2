#pragma once

// A chunk as a tree (records, Binary XML fragments, template definitions and instances,
// substitution values), read from chunk bytes and written back with every offset, size and
// checksum recomputed. The structure-aware mutator works on this tree, so that a mutation can
// move, repeat or grow any structure and the chunk still passes the reader's checks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ravelstone::fuzz {

using Bytes = std::vector<std::uint8_t>;

struct Value;

// One Binary XML token with what it holds.
struct Node {
    enum Kind : std::uint8_t {
        kElement,
        kAttribute,  // only in Node::attributes; its value in children
        kText,
        kSubstitution,
        kCharRef,
        kEntityRef,
        kCdata,
        kPi,
        kInstance,
    };
    Kind kind = kElement;
    std::u16string name;  // element, attribute, entity_ref, pi target
    std::u16string text;  // text, cdata, pi data
    // substitution: value index; char_ref: the character; element: dependency id
    std::uint16_t index = 0xFFFF;
    std::uint8_t type = 0;  // substitution: value type
    bool optional = false;  // substitution: token 0x0E
    bool empty = false;     // element: closed by 0x03
    bool fragment = true;   // in a document: a fragment header before it
    std::vector<Node> attributes;
    std::vector<Node> children;    // element content, attribute value
    std::uint32_t definition = 0;  // instance: index into ChunkModel::definitions
    std::vector<Value> values;     // instance
};

struct Value {
    std::uint8_t type = 0;
    Bytes bytes;                 // the value, unless it is Binary XML read into `document`
    bool parsed = false;         // Binary XML held in `document`
    std::vector<Node> document;  // elements and instances, each after a fragment header
};

struct Definition {
    std::uint8_t guid[16] = {};
    Node root;  // elements carry dependency ids
};

struct Record {
    std::uint64_t id = 0;
    std::uint64_t written = 0;
    std::vector<Node> document;
    std::uint32_t pad = 0;  // bytes after the end of fragment, before the 8-byte alignment
};

struct ChunkModel {
    Bytes header;  // the 512 header bytes, counters and checksums rewritten on writing
    std::vector<Definition> definitions;
    std::vector<Record> records;
};

// Reads what it can of the chunk: records whose Binary XML does not parse are left out, and a
// Binary XML value that does not parse stays raw bytes. False when no record is left.
bool parse_chunk(const std::uint8_t* data, std::size_t size, ChunkModel& model);

// Writes the chunk: names and definitions inline at their first use and referred back to
// after, sizes and counts from the tree, records 8-aligned, header counters and both
// checksums. False when it would take more than `max_size` bytes.
bool write_chunk(const ChunkModel& model, Bytes& out, std::size_t max_size);

}  // namespace ravelstone::fuzz
