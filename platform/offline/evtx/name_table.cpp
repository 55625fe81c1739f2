/*
 * Turns the UTF-16 names stored in a chunk into UTF-8, decoding each stored name once and caching
 * it by its chunk offset. Resolving checks the reference against the structure that uses it, then
 * answers from the cache or decodes into one shared text buffer. A Ref is a position and length in
 * that buffer, so it stays good as the buffer grows but not past clear(). Since the key is the
 * offset alone, the table must be cleared before it serves another chunk.
 */
#include "platform/offline/evtx/name_table.h"

#include "platform/offline/evtx/byte_order.h"
#include "platform/offline/evtx/damage.h"
#include "platform/offline/evtx/evtx_file.h"

namespace ravelstone::platform::offline::evtx {
namespace {

constexpr std::uint32_t kChunkHeaderBytes = 512;
// Next-in-bucket link, hash and length before the characters; a NUL after them.
constexpr std::uint32_t kNameOverhead = 10;
// Real names are at most a few dozen characters.
constexpr std::uint32_t kMaxNameUnits = 1024;
constexpr std::size_t kCrowdedText = std::size_t{1} << 20;
// Tested before a name is added, so the text can pass this by one name, at most 3 * 1024 bytes.
constexpr std::size_t kMaxText = std::size_t{4} << 20;

// Characters that would break the XML around a name.
bool breaks_markup(std::uint32_t c) {
    // Surrogates are refused even in valid pairs, so every accepted unit is a whole character of
    // at most three UTF-8 bytes.
    return c <= 0x20 || c == '<' || c == '>' || c == '&' || c == '\'' || c == '"' || c == '=' ||
           c == '/' || c == 0x7F || (c >= 0xD800 && c < 0xE000) || c >= 0xFFFE;
}

}  // namespace

void NameTable::clear() {
    entries_.clear();
    text_.clear();
}

bool NameTable::crowded() const {
    return text_.size() > kCrowdedText;
}

NameTable::Ref NameTable::resolve(const std::uint8_t* chunk, std::uint32_t& pos,
                                  std::uint32_t end) {
    // The order matters: with end below pos the unsigned subtraction would wrap to a huge size.
    if (end < pos || end - pos < 4) {
        fail(pos, "name offset runs past its structure");
    }
    const std::uint32_t field = pos;
    const std::uint32_t offset = le32(chunk + pos);
    pos += 4;
    // An inline name starts right behind its offset field: a field at 0x300 holding 0x304.
    const bool is_inline = offset == pos;
    // A stored name lies wholly before the field that refers to it.
    const std::uint32_t limit = is_inline ? end : field;
    if (!is_inline && (offset < kChunkHeaderBytes || offset >= field)) {
        fail(field, "name offset " + hex(offset) +
                        (offset == field  ? " refers to itself"
                         : offset > field ? " points forward"
                                          : " points into the chunk header"));
    }
    const auto found = entries_.find(offset);
    if (found != entries_.end()) {
        // The cached end was checked against the limit of an earlier use; this use may have a
        // tighter one.
        if (found->second.end > limit) {
            fail(field, "name at " + hex(offset) + " overlaps the structure that uses it");
        }
        // Even on a cache hit the caller must be moved past the inline characters.
        if (is_inline) {
            pos = found->second.end;
        }
        return found->second.ref;
    }
    if (limit - offset < kNameOverhead) {
        fail(field, "name at " + hex(offset) + " runs past its structure");
    }
    const std::uint32_t units = le16(chunk + offset + 6);
    // Dividing the room left avoids overflow, and the check above keeps the subtraction from
    // wrapping: 40 bytes leave room for (40 - 10) / 2 = 15 units.
    if (units == 0 || units > kMaxNameUnits || (limit - offset - kNameOverhead) / 2 < units) {
        fail(field, "name at " + hex(offset) + " has a bad length (" + std::to_string(units) + ")");
    }
    const Ref ref = decode(chunk, offset + 8, units);
    // Includes the closing NUL: 3 units at 0x304 end at 0x314.
    const std::uint32_t name_end = offset + kNameOverhead + 2 * units;
    entries_.emplace(offset, Entry{name_end, ref});
    if (is_inline) {
        pos = name_end;
    }
    return ref;
}

NameTable::Ref NameTable::decode(const std::uint8_t* chunk, std::uint32_t offset,
                                 std::uint32_t units) {
    if (text_.size() > kMaxText) {
        fail(offset, "too many distinct names in one chunk");
    }
    Ref ref{static_cast<std::uint32_t>(text_.size()), 0};
    for (std::uint32_t k = 0; k < units; ++k) {
        const std::uint32_t c = le16(chunk + offset + 2 * k);
        if (breaks_markup(c)) {
            // Drops the part already appended, so a refused name leaves the shared text as it was.
            text_.resize(ref.begin);
            fail(offset, "name at " + hex(offset - 8) + " holds character U+" + hex(c).substr(2));
        }
        if (c < 0x80) {
            text_ += static_cast<char>(c);
        } else if (c < 0x800) {
            text_ += static_cast<char>(0xC0 | (c >> 6));
            text_ += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text_ += static_cast<char>(0xE0 | (c >> 12));
            text_ += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text_ += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    ref.length = static_cast<std::uint32_t>(text_.size()) - ref.begin;
    return ref;
}

}  // namespace ravelstone::platform::offline::evtx
