/*
 * Turns the bytes of one chunk into a ChunkModel and back. Reading walks the records from offset
 * 512 and descends recursively through their Binary XML; a mismatch throws Bad, and the nearest
 * handler drops the value's tree or the record together with the definitions it brought in.
 * Writing appends the tree to one bounded buffer, patches each size once its content is known,
 * then fills the header counters and, last, the checksums. Both directions address names and
 * definitions by chunk offset, so the header must occupy the first 512 bytes of the buffer before
 * any record is written.
 */
#include "chunk_model.h"

#include <cstring>
#include <iterator>
#include <map>

#include "platform/offline/evtx/crc32.h"

namespace ravelstone::fuzz {
namespace {

// Records start at this offset, and a back reference to anything below it is refused because those
// bytes are header.
constexpr std::uint32_t kHeaderBytes = 512;
constexpr int kMaxDepth = 80;  // past the reader's own caps, so those stay reachable

// The bytes are combined one at a time, so neither alignment nor host byte order matters. No
// bounds are checked here: callers establish the range first.
std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t get32(const std::uint8_t* p) {
    return get16(p) | (static_cast<std::uint32_t>(get16(p + 2)) << 16);
}
std::uint64_t get64(const std::uint8_t* p) {
    return get32(p) | (static_cast<std::uint64_t>(get32(p + 4)) << 32);
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}
void put64(std::uint8_t* p, std::uint64_t v) {
    put32(p, static_cast<std::uint32_t>(v));
    put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

struct Bad {};  // the bytes do not hold the structure being read

// Methods that take pos by reference leave it just past what they read, while end is the limit of
// the enclosing structure. Failure is always the Bad exception, so a half-built node is simply
// unwound; only model_.definitions and definitions_ outlive the throw, and forget_from() rolls
// those back.
class Parser {
public:
    Parser(const std::uint8_t* chunk, std::uint32_t size, ChunkModel& model)
        : c_(chunk), size_(size), model_(model) {}

    // Stops at the 0x00 token or when the range runs out, and accepts both. Bytes after the 0x00
    // are ignored, so a record's padding is not recovered into Record::pad. The caller must
    // already have checked that end lies within the chunk.
    void document(std::uint32_t pos, std::uint32_t end, std::vector<Node>& out, int depth) {
        check(depth < kMaxDepth);
        bool fragment = false;
        while (pos < end) {
            const std::uint8_t token = c_[pos];
            if (token == 0x00) {
                return;
            }
            // Only the token of the four header bytes is examined. The flag goes to the next node,
            // so several headers in a row collapse into one and a header with no node after it
            // disappears.
            if (token == 0x0F) {
                need(pos, end, 4);
                pos += 4;
                fragment = true;
                continue;
            }
            if (token == 0x0C) {
                out.push_back(instance(pos, end, depth));
            } else if ((token & 0xBF) == 0x01) {
                // The mask removes the 0x40 bit, so 0x01 and 0x41 (an element with attributes)
                // both match.
                out.push_back(element(pos, end, false, depth));
            } else {
                throw Bad{};
            }
            // Node::fragment defaults to true, so it has to be set for nodes without a header as
            // well.
            out.back().fragment = fragment;
            fragment = false;
        }
    }

private:
    static void check(bool ok) {
        if (!ok) {
            throw Bad{};
        }
    }
    void need(std::uint32_t pos, std::uint32_t end, std::uint32_t n) const {
        // The order matters: pos <= end is tested first, so the unsigned end - pos cannot wrap.
        // With pos 100, end 103 and n 4, the room is 3 and Bad is thrown.
        check(pos <= end && end <= size_ && end - pos >= n);
    }

    // A name is a 4-byte offset to a body of link (4), hash (2), length (2), text and terminator
    // (2). The body is either directly behind the offset, as when a field at 600 holds 604, or
    // wholly before the field. Link and hash are not kept, since the writer produces its own.
    std::u16string name(std::uint32_t& pos, std::uint32_t end) {
        need(pos, end, 4);
        const std::uint32_t field = pos;
        const std::uint32_t offset = get32(c_ + pos);
        pos += 4;
        const bool is_inline = offset == pos;
        check(is_inline || (offset >= kHeaderBytes && offset < field));
        // A body referred back to must end before the field that points to it, so it cannot
        // overlap the reference.
        const std::uint32_t limit = is_inline ? end : field;
        need(offset, limit, 10);
        const std::uint32_t units = get16(c_ + offset + 6);
        // Five units need 10 + 2 * 5 = 20 bytes. The length has 16 bits, so this sum cannot
        // overflow.
        need(offset, limit, 10 + 2 * units);
        std::u16string text(units, u'\0');
        for (std::uint32_t k = 0; k < units; ++k) {
            text[k] = static_cast<char16_t>(get16(c_ + offset + 8 + 2 * k));
        }
        // Only an inline body is consumed; after a back reference, reading continues right behind
        // the 4-byte offset.
        if (is_inline) {
            pos = offset + 10 + 2 * units;
        }
        return text;
    }

    // The caller has checked the range. Units are copied as they are, so unpaired surrogates
    // survive reading and writing.
    std::u16string utf16(std::uint32_t at, std::uint32_t units) const {
        std::u16string text(units, u'\0');
        for (std::uint32_t k = 0; k < units; ++k) {
            text[k] = static_cast<char16_t>(get16(c_ + at + 2 * k));
        }
        return text;
    }

    // One piece of character data or a substitution; false at any other token.
    bool piece(std::uint32_t& pos, std::uint32_t end, bool content, Node& out) {
        // When the result is false, pos and out are unchanged, so element() can look at the same
        // token again. Running out of bytes throws instead.
        need(pos, end, 1);
        // The 0x40 bit is not stored in the node; Writer::pieces() derives it anew from the next
        // sibling.
        const std::uint8_t token = c_[pos] & 0xBF;
        switch (token) {
            case 0x05: {
                need(pos, end, 4);
                const std::uint32_t units = get16(c_ + pos + 2);
                need(pos, end, 4 + 2 * units);
                out.kind = Node::kText;
                out.text = utf16(pos + 4, units);
                pos += 4 + 2 * units;
                return true;
            }
            case 0x0D:
            case 0x0E:
                // A substitution has no form with the 0x40 bit here, so 0x4D and 0x4E end the run.
                if (c_[pos] & 0x40) {
                    return false;
                }
                need(pos, end, 4);
                out.kind = Node::kSubstitution;
                out.optional = token == 0x0E;
                out.index = get16(c_ + pos + 1);
                out.type = c_[pos + 3];
                pos += 4;
                return true;
            case 0x08:
                need(pos, end, 3);
                out.kind = Node::kCharRef;
                out.index = get16(c_ + pos + 1);
                pos += 3;
                return true;
            case 0x09:
                ++pos;
                out.kind = Node::kEntityRef;
                out.name = name(pos, end);
                return true;
            case 0x07: {
                // CDATA and processing instructions count only as element content. In an attribute
                // value they end the run of pieces.
                if (!content) {
                    return false;
                }
                need(pos, end, 3);
                const std::uint32_t units = get16(c_ + pos + 1);
                need(pos, end, 3 + 2 * units);
                out.kind = Node::kCdata;
                out.text = utf16(pos + 3, units);
                pos += 3 + 2 * units;
                return true;
            }
            case 0x0A: {
                if (!content || c_[pos] != 0x0A) {
                    return false;
                }
                ++pos;
                out.kind = Node::kPi;
                out.name = name(pos, end);
                need(pos, end, 3);
                // The data token must follow the target directly; a target alone is refused.
                check(c_[pos] == 0x0B);
                const std::uint32_t units = get16(c_ + pos + 1);
                need(pos, end, 3 + 2 * units);
                out.text = utf16(pos + 3, units);
                pos += 3 + 2 * units;
                return true;
            }
            default:
                return false;
        }
    }

    // The stored element and attribute list sizes are skipped, not compared: the extent follows
    // from the tokens alone. Inside a definition dependency_ids is true and passes down to all
    // child elements, because each then has two more header bytes.
    Node element(std::uint32_t& pos, std::uint32_t end, bool dependency_ids, int depth) {
        check(depth < kMaxDepth);
        Node node;
        node.kind = Node::kElement;
        // Token (1) and size (4) make 5 bytes; the dependency id (2) between them makes 7.
        const std::uint32_t header = dependency_ids ? 7 : 5;
        need(pos, end, header);
        const bool has_attributes = (c_[pos] & 0x40) != 0;
        node.index = dependency_ids ? get16(c_ + pos + 1) : 0xFFFF;
        pos += header;
        node.name = name(pos, end);
        if (has_attributes) {
            need(pos, end, 4);
            pos += 4;
            while (pos < end && (c_[pos] & 0xBF) == 0x06) {
                ++pos;
                Node attribute;
                attribute.kind = Node::kAttribute;
                attribute.name = name(pos, end);
                // The node is replaced after each move because a move leaves scalar fields such as
                // optional and type set, and the next piece fills in only those of its own kind.
                for (Node piece_node; piece(pos, end, false, piece_node); piece_node = Node{}) {
                    attribute.children.push_back(std::move(piece_node));
                }
                node.attributes.push_back(std::move(attribute));
            }
        }
        need(pos, end, 1);
        if (c_[pos] == 0x03) {
            ++pos;
            // Kept apart from an element that has 0x02 and 0x04 with nothing between, so that each
            // form is written back as it was read.
            node.empty = true;
            return node;
        }
        check(c_[pos] == 0x02);
        ++pos;
        for (;;) {
            need(pos, end, 1);
            if (c_[pos] == 0x04) {
                ++pos;
                return node;
            }
            if ((c_[pos] & 0xBF) == 0x01) {
                node.children.push_back(element(pos, end, dependency_ids, depth + 1));
                continue;
            }
            Node piece_node;
            // Any token that is neither a child element nor a piece is an error here, including a
            // template instance (0x0C).
            check(piece(pos, end, true, piece_node));
            node.children.push_back(std::move(piece_node));
        }
    }

    // Returns the index of the definition at a chunk offset, reading it on first sight. Later
    // instances that point to the same offset share one entry, so changing that entry in the model
    // changes all of them.
    std::uint32_t definition(std::uint32_t offset, std::uint32_t limit, int depth) {
        const auto found = definitions_.find(offset);
        if (found != definitions_.end()) {
            return found->second;
        }
        need(offset, limit, 24);
        const std::uint32_t size = get32(c_ + offset + 20);
        need(offset, limit, 24 + size);
        Definition definition;
        std::memcpy(definition.guid, c_ + offset + 4, 16);
        std::uint32_t body = offset + 24;
        const std::uint32_t body_end = body + size;
        if (body_end - body >= 4 && c_[body] == 0x0F) {
            body += 4;
        }
        need(body, body_end, 1);
        // The body must hold an element as its root; whatever follows that element in the body is
        // not read.
        check((c_[body] & 0xBF) == 0x01);
        definition.root = element(body, body_end, true, depth + 1);
        // The entry is added only after the root has been read, so a throw leaves neither a
        // partial definition nor an offset that maps to one.
        const auto index = static_cast<std::uint32_t>(model_.definitions.size());
        model_.definitions.push_back(std::move(definition));
        definitions_[offset] = index;
        return index;
    }

    // The ten fixed bytes end with the definition offset at pos + 6. The five bytes between token
    // and offset are not kept; the writer makes them from a constant and the guid.
    Node instance(std::uint32_t& pos, std::uint32_t end, int depth) {
        need(pos, end, 10);
        Node node;
        node.kind = Node::kInstance;
        const std::uint32_t field = pos + 6;
        const std::uint32_t offset = get32(c_ + field);
        pos += 10;
        const bool is_inline = offset == pos;
        check(is_inline || (offset >= kHeaderBytes && offset < field));
        node.definition = definition(offset, is_inline ? end : field, depth);
        if (is_inline) {
            // Skips the inline definition by its stored size rather than by where its root ended.
            pos = offset + 24 + get32(c_ + offset + 20);
        }
        need(pos, end, 4);
        const std::uint32_t count = get32(c_ + pos);
        pos += 4;
        // Dividing the room avoids a wrapping product: for a count of 0x40000001, 4 * count would
        // come out as 4 in 32 bits.
        check(count <= (end - pos) / 4);
        // All descriptors (16-bit size, type byte, one unread byte) come first, then the values'
        // bytes in the same order.
        std::uint32_t data = pos + 4 * count;
        for (std::uint32_t k = 0; k < count; ++k) {
            Value value;
            const std::uint32_t size = get16(c_ + pos + 4 * k);
            value.type = c_[pos + 4 * k + 2];
            need(data, end, size);
            if (value.type == 0x21) {
                // A nested value can add definitions before it fails. They are dropped with its
                // tree, and a later instance that refers to one of their offsets reads it again
                // from the bytes.
                const std::size_t known = model_.definitions.size();
                try {
                    document(data, data + size, value.document, depth + 1);
                    value.parsed = true;
                } catch (const Bad&) {
                    value.document.clear();
                    forget_from(known);
                }
            }
            if (!value.parsed) {
                value.bytes.assign(c_ + data, c_ + data + size);
            }
            node.values.push_back(std::move(value));
            data += size;
        }
        pos = data;
        return node;
    }

    const std::uint8_t* c_;
    std::uint32_t size_;
    ChunkModel& model_;

public:
    // Drops the definitions read since there were `count` (by a structure that failed).
    void forget_from(std::size_t count) {
        // The map is ordered by offset, not index, so every entry has to be looked at. If 3
        // definitions were known and two more came in, the entries for indexes 3 and 4 go; left
        // behind, they would soon name other definitions.
        model_.definitions.resize(count);
        for (auto it = definitions_.begin(); it != definitions_.end();) {
            it = it->second >= count ? definitions_.erase(it) : std::next(it);
        }
    }

private:
    std::map<std::uint32_t, std::uint32_t> definitions_;  // chunk offset -> index
};

// Ends writing for any reason the tree cannot become a chunk: no room, nesting too deep, a value
// over 16 bits of size, or a definition index out of range.
struct TooBig {};

// The buffer starts with the header, so a position in it is also the chunk offset that names_ and
// written_ record. A Writer serves one chunk: after a throw its buffer and both tables describe
// unfinished output.
class Writer {
public:
    Writer(const ChunkModel& model, std::size_t max_size)
        : model_(model), max_(max_size), written_(model.definitions.size(), 0) {
        b_.reserve(65536);
    }

    Bytes& bytes() { return b_; }
    std::uint32_t pos() const { return static_cast<std::uint32_t>(b_.size()); }

    // All appending ends up here, so this one test enforces the size limit.
    void u8(std::uint8_t v) {
        if (b_.size() >= max_) {
            throw TooBig{};
        }
        b_.push_back(v);
    }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void utf16(const std::u16string& text) {
        for (char16_t c : text) {
            u16(static_cast<std::uint16_t>(c));
        }
    }
    // Overwrites four bytes already written, for sizes known only afterwards. It takes an offset
    // because the buffer may move as it grows.
    void at32(std::uint32_t at, std::uint32_t v) { put32(b_.data() + at, v); }

    void name(const std::u16string& text) {
        const auto found = names_.find(text);
        if (found != names_.end()) {
            u32(found->second);
            return;
        }
        // The body begins right behind its own offset field, which is the condition by which
        // Parser::name() recognises an inline name.
        const std::uint32_t at = pos() + 4;
        names_[text] = at;
        std::uint16_t hash = 0;
        for (char16_t c : text) {
            // Only the low 16 bits are kept at each step. For "ab" the hash is 97, then 97 * 65599
            // + 98 = 6363201, which leaves 6209.
            hash = static_cast<std::uint16_t>(hash * 65599u + c);
        }
        u32(at);
        u32(0);
        u16(hash);
        u16(static_cast<std::uint16_t>(text.size()));
        utf16(text);
        u16(0);
    }

    // Writes an attribute value or, with content true, element content. Kinds the parser would not
    // accept in that place are skipped without an error, so a mutated tree may lose nodes here.
    void pieces(const std::vector<Node>& nodes, bool content, bool dependency_ids, int depth) {
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const Node& n = nodes[k];
            // 0x40: more character data follows in the same run
            const bool more = k + 1 < nodes.size() && nodes[k + 1].kind != Node::kElement &&
                              nodes[k + 1].kind != Node::kSubstitution;
            // Text, a character reference and an element without attributes thus begin with 0x45,
            // 0x08 and 0x01.
            const std::uint8_t flag = more ? 0x40 : 0x00;
            switch (n.kind) {
                case Node::kElement:
                    if (content) {
                        element(n, dependency_ids, depth + 1);
                    }
                    break;
                case Node::kText:
                    u8(0x05 | flag);
                    u8(0x01);
                    u16(static_cast<std::uint16_t>(n.text.size()));
                    utf16(n.text);
                    break;
                case Node::kSubstitution:
                    u8(n.optional ? 0x0E : 0x0D);
                    u16(n.index);
                    u8(n.type);
                    break;
                case Node::kCharRef:
                    u8(0x08 | flag);
                    u16(n.index);
                    break;
                case Node::kEntityRef:
                    u8(0x09 | flag);
                    name(n.name);
                    break;
                case Node::kCdata:
                    if (content) {
                        u8(0x07 | flag);
                        u16(static_cast<std::uint16_t>(n.text.size()));
                        utf16(n.text);
                    }
                    break;
                case Node::kPi:
                    if (content) {
                        u8(0x0A);
                        name(n.name);
                        u8(0x0B);
                        u16(static_cast<std::uint16_t>(n.text.size()));
                        utf16(n.text);
                    }
                    break;
                default:
                    break;
            }
        }
    }

    void element(const Node& n, bool dependency_ids, int depth) {
        // Mutated trees can nest deeper than anything that was read, so recursion is bounded here
        // too.
        if (depth > kMaxDepth) {
            throw TooBig{};
        }
        const bool has_attributes = !n.attributes.empty();
        u8(has_attributes ? 0x41 : 0x01);
        if (dependency_ids) {
            u16(n.index);
        }
        const std::uint32_t size_field = pos();
        u32(0);
        name(n.name);
        if (has_attributes) {
            const std::uint32_t list_field = pos();
            u32(0);
            for (std::size_t k = 0; k < n.attributes.size(); ++k) {
                // Every attribute but the last carries the 0x40 bit.
                u8(k + 1 < n.attributes.size() ? 0x46 : 0x06);
                name(n.attributes[k].name);
                pieces(n.attributes[k].children, false, dependency_ids, depth);
            }
            // The size takes in one byte beyond the last attribute, the 0x02 or 0x03 written next.
            // With the field at 700 and the attributes ending at 740, it is 740 + 1 - 700 - 4 =
            // 37.
            at32(list_field, pos() + 1 - list_field - 4);
        }
        // An element marked empty is written without its children, so code that adds children must
        // clear the flag.
        if (n.empty) {
            u8(0x03);
        } else {
            u8(0x02);
            pieces(n.children, true, dependency_ids, depth);
            u8(0x04);
        }
        // The size counts from behind its own field to the end of the element.
        at32(size_field, pos() - size_field - 4);
    }

    void document(const std::vector<Node>& nodes, int depth) {
        if (depth > kMaxDepth) {
            throw TooBig{};
        }
        for (const Node& n : nodes) {
            if (n.fragment) {
                // Comes out as the bytes 0F 01 01 00.
                u32(0x0001010F);
            }
            if (n.kind == Node::kInstance) {
                instance(n, depth);
            } else if (n.kind == Node::kElement) {
                // Elements outside a definition carry no dependency id, even when the node was
                // copied from one that had it.
                element(n, false, depth);
            }
        }
        u8(0x00);
    }

    void instance(const Node& n, int depth) {
        if (n.definition >= model_.definitions.size()) {
            throw TooBig{};
        }
        const Definition& d = model_.definitions[n.definition];
        u8(0x0C);
        u8(0x01);
        u32(get32(d.guid));
        // Zero can stand for "not yet" because the header puts every real offset at 512 or above.
        if (written_[n.definition] != 0) {
            u32(written_[n.definition]);
        } else {
            const std::uint32_t at = pos() + 4;
            u32(at);
            u32(0);  // next in bucket
            for (std::uint8_t g : d.guid) {
                u8(g);
            }
            const std::uint32_t size_field = pos();
            u32(0);
            u32(0x0001010F);
            element(d.root, true, depth + 1);
            u8(0x00);
            // The body size includes the fragment header and the closing 0x00, but not the 24
            // bytes before the body.
            at32(size_field, pos() - size_field - 4);
            // Only now: a definition that holds an instance of itself stays inline there too.
            written_[n.definition] = at;
        }
        u32(static_cast<std::uint32_t>(n.values.size()));
        const std::uint32_t descriptors = pos();
        for (const Value& v : n.values) {
            // The size half stays zero until the value has been written; type 0x21 gives the bytes
            // 00 00 21 00.
            u32(static_cast<std::uint32_t>(v.type) << 16);
        }
        for (std::size_t k = 0; k < n.values.size(); ++k) {
            const Value& v = n.values[k];
            const std::uint32_t start = pos();
            if (v.parsed) {
                document(v.document, depth + 1);
            } else {
                for (std::uint8_t byte : v.bytes) {
                    u8(byte);
                }
            }
            const std::uint32_t size = pos() - start;
            // The descriptor has 16 bits for the size: 0x10000 would be stored as 0 and shift
            // every later value.
            if (size > 0xFFFF) {
                throw TooBig{};
            }
            put16(b_.data() + descriptors + 4 * k, static_cast<std::uint16_t>(size));
        }
    }

private:
    const ChunkModel& model_;
    std::size_t max_;
    Bytes b_;
    std::map<std::u16string, std::uint32_t> names_;
    std::vector<std::uint32_t> written_;  // definition index -> chunk offset, 0: not yet
};

}  // namespace

bool parse_chunk(const std::uint8_t* data, std::size_t size, ChunkModel& model) {
    model = ChunkModel{};
    // The eight bytes compared include the zero that ends the literal.
    if (size < kHeaderBytes || std::memcmp(data, "ElfChnk", 8) != 0) {
        return false;
    }
    const auto chunk_size = static_cast<std::uint32_t>(size < 65536 ? size : 65536);
    model.header.assign(data, data + kHeaderBytes);
    std::uint32_t free = get32(data + 48);
    // A free-space offset out of range does not reject the chunk; the scan then covers all of its
    // bytes.
    if (free < kHeaderBytes || free > chunk_size) {
        free = chunk_size;
    }
    Parser parser(data, chunk_size, model);
    // 28 is the smallest record: 24 bytes of header and the 4-byte copy of the size at its end. A
    // record never extends past free, so the subtraction cannot wrap.
    for (std::uint32_t pos = kHeaderBytes; free - pos >= 28;) {
        const std::uint32_t rsize = get32(data + pos + 4);
        if (get32(data + pos) != 0x2A2A || rsize < 28 || rsize > free - pos || rsize % 8 != 0 ||
            get32(data + pos + rsize - 4) != rsize) {
            // Without a consistent size the start of the next record is unknown, so reading stops
            // and keeps what it has. A record with a sound frame but bad Binary XML is merely
            // skipped.
            break;
        }
        Record record;
        record.id = get64(data + pos + 8);
        record.written = get64(data + pos + 16);
        const std::size_t known = model.definitions.size();
        try {
            // The Binary XML lies between the header and the trailing size: a record at 512 of 64
            // bytes gives the range 536 to 572.
            parser.document(pos + 24, pos + rsize - 4, record.document, 0);
            model.records.push_back(std::move(record));
        } catch (const Bad&) {
            parser.forget_from(known);  // the record is left out, with what it alone brought
        }
        pos += rsize;
    }
    return !model.records.empty();
}

bool write_chunk(const ChunkModel& model, Bytes& out, std::size_t max_size) {
    // The header must be complete because its fields are patched at fixed offsets below, and first
    // and last ids need at least one record.
    if (model.header.size() != kHeaderBytes || model.records.empty() || max_size < kHeaderBytes) {
        return false;
    }
    Writer w(model, max_size);
    try {
        for (std::uint8_t byte : model.header) {
            w.u8(byte);
        }
        std::uint32_t last = kHeaderBytes;
        for (const Record& r : model.records) {
            const std::uint32_t start = w.pos();
            last = start;
            w.u32(0x2A2A);
            w.u32(0);
            w.u64(r.id);
            w.u64(r.written);
            w.document(r.document, 0);
            for (std::uint32_t k = 0; k < r.pad; ++k) {
                w.u8(0);
            }
            // The trailing size counts towards the alignment. With start 512 and position 590 the
            // record would take 82 bytes, so six zeros bring it to 88.
            while ((w.pos() + 4 - start) % 8 != 0) {
                w.u8(0);
            }
            const std::uint32_t size = w.pos() + 4 - start;
            w.u32(size);
            w.at32(start + 4, size);
        }
        Bytes& b = w.bytes();
        std::uint8_t* h = b.data();
        // The first record number is kept, with 0 replaced by 1, and the last follows from the
        // count: three records from 10 end at 12.
        const std::uint64_t first_number = get64(h + 8) == 0 ? 1 : get64(h + 8);
        put64(h + 8, first_number);
        put64(h + 16, first_number + model.records.size() - 1);
        put64(h + 24, model.records.front().id);
        put64(h + 32, model.records.back().id);
        put32(h + 40, 128);
        put32(h + 44, last);
        put32(h + 48, w.pos());
        std::memset(h + 128, 0, 384);  // the writer's hash tables: stale once things move
        using platform::offline::evtx::crc32;
        put32(h + 52, crc32(0, h + kHeaderBytes, w.pos() - kHeaderBytes));
        // Has to come last, since bytes 0 to 119 include the counters and the record checksum just
        // stored. The second call continues from the first one's result, and the gap from 120 to
        // 127 leaves out the field being written.
        put32(h + 124, crc32(crc32(0, h, 120), h + 128, 384));
        out = std::move(b);
        return true;
    } catch (const TooBig&) {
        // The caller's out is assigned only on success, so it is unchanged here.
        return false;
    }
}

}  // namespace ravelstone::fuzz
