#include "platform/base/unicode_case.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/base/ascii.h"
#include "platform/base/utf8.h"

namespace ravelstone::platform {

namespace {

// The code points first..last map to cp + delta; with stride 2 only first, first + 2, ..., the
// ones between staying as they are. Stride 0: one code point mapping to several, whose mapping
// is the special at index delta.
struct CaseRange {
    char32_t first;
    char32_t last;
    std::int32_t delta;
    std::uint8_t stride;
};

struct CaseSpecial {
    char32_t code_point;
    std::uint8_t count;
    char32_t mapped[3];
};

struct CodeRange {
    char32_t first;
    char32_t last;
};

#include "platform/base/unicode_case_tables.inc"

// folded_code_point() and equal_ignoring_case() fold one code point to one, as QChar and
// QString::compare do; a Qt whose QString::toCaseFolded folds to several needs them reworked.
static_assert(kFoldSpecials.empty(), "the folding is no longer one code point to one");

template <std::size_t N>
constexpr const CaseRange* range_of(const std::array<CaseRange, N>& ranges, char32_t cp) noexcept {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                               [](char32_t value, const CaseRange& r) { return value < r.first; });
    if (it == ranges.begin()) {
        return nullptr;
    }
    --it;
    if (cp > it->last || (it->stride == 2 && ((cp - it->first) & 1u) != 0)) {
        return nullptr;
    }
    return &*it;
}

// The most bytes one code point's mapping takes (three code points of four): the room the
// output keeps spare.
constexpr std::size_t kMaxMappedBytes = 3 * 4;

// The fast paths lower ASCII by themselves; the tables must say the same of it.
template <std::size_t N>
constexpr bool maps_ascii_as_ascii_lower(const std::array<CaseRange, N>& ranges) {
    for (char32_t cp = 0; cp < 0x80; ++cp) {
        const CaseRange* range = range_of(ranges, cp);
        const char32_t mapped = range == nullptr ? cp : cp + static_cast<char32_t>(range->delta);
        if ((range != nullptr && range->stride == 0) ||
            mapped != static_cast<char32_t>(ascii_lower(static_cast<char>(cp)))) {
            return false;
        }
    }
    return true;
}
static_assert(maps_ascii_as_ascii_lower(kLowerRanges) && maps_ascii_as_ascii_lower(kFoldRanges));

// Two-byte code points (below U+0800: Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic) mapped
// by a direct table computed from the ranges; kNotDirect where the ranges must be asked (a
// mapping to several code points).
constexpr char16_t kNotDirect = 0xFFFF;
constexpr char32_t kDirectEnd = 0x800;

template <std::size_t N>
constexpr std::array<char16_t, kDirectEnd> direct_table(const std::array<CaseRange, N>& ranges) {
    std::array<char16_t, kDirectEnd> table{};
    for (char32_t cp = 0; cp < kDirectEnd; ++cp) {
        table[cp] = static_cast<char16_t>(cp);
    }
    for (const CaseRange& r : ranges) {
        for (char32_t cp = r.first; cp <= r.last && cp < kDirectEnd;
             cp += r.stride == 0 ? 1u : r.stride) {
            const char32_t mapped = cp + static_cast<char32_t>(r.delta);
            table[cp] =
                r.stride == 0 || mapped >= kNotDirect ? kNotDirect : static_cast<char16_t>(mapped);
        }
    }
    return table;
}

// Per block of 256 code points of the first plane: whether any of them maps to anything else.
// Most three-byte text (CJK, symbols) lies in blocks without case.
template <std::size_t N>
constexpr std::array<bool, 256> blocks_with_case(const std::array<CaseRange, N>& ranges) {
    std::array<bool, 256> blocks{};
    for (const CaseRange& r : ranges) {
        for (char32_t block = r.first >> 8; block <= (r.last >> 8) && block < 256; ++block) {
            blocks[block] = true;
        }
    }
    return blocks;
}

template <std::size_t N, std::size_t M>
struct CaseMapping {
    const std::array<CaseRange, N>& ranges;
    const std::array<CaseSpecial, M>& specials;
    std::array<char16_t, kDirectEnd> direct;
    std::array<bool, 256> blocks;
};

template <std::size_t N, std::size_t M>
constexpr CaseMapping<N, M> mapping_of(const std::array<CaseRange, N>& ranges,
                                       const std::array<CaseSpecial, M>& specials) {
    return {ranges, specials, direct_table(ranges), blocks_with_case(ranges)};
}

constexpr auto kLower = mapping_of(kLowerRanges, kLowerSpecials);
constexpr auto kFold = mapping_of(kFoldRanges, kFoldSpecials);

// Lower-cases eight ASCII bytes at once (every byte below 0x80, so no sum carries into the next
// byte): a byte is upper case when adding 0x3F reaches 0x80 ('A') and adding 0x25 does not ('Z').
inline std::uint64_t lowered_ascii_word(std::uint64_t word) noexcept {
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    const std::uint64_t from_a = word + 0x3F3F3F3F3F3F3F3Fu;
    const std::uint64_t past_z = word + 0x2525252525252525u;
    return word | (((from_a ^ past_z) & kHigh) >> 2);
}

template <std::size_t N, std::size_t M>
char* put_mapped(char* out, char32_t cp, const CaseMapping<N, M>& mapping) noexcept {
    const CaseRange* range = range_of(mapping.ranges, cp);
    if (range == nullptr) {
        return put_utf8(out, cp);
    }
    if constexpr (M > 0) {
        if (range->stride == 0) {
            const CaseSpecial& special = mapping.specials[static_cast<std::size_t>(range->delta)];
            for (std::size_t i = 0; i < special.count; ++i) {
                out = put_utf8(out, special.mapped[i]);
            }
            return out;
        }
    }
    return put_utf8(out, static_cast<char32_t>(static_cast<std::int64_t>(cp) + range->delta));
}

inline bool is_continuation(char byte) noexcept {
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

// Appends text with every code point mapped. The output grows as needed; ASCII text, the common
// case, is written eight bytes at a time into room reserved once.
template <std::size_t N, std::size_t M>
void append_mapped(std::string& out, std::string_view text, const CaseMapping<N, M>& mapping) {
    const std::size_t start = out.size();
    out.resize(start + text.size() + kMaxMappedBytes);
    std::size_t at = start;
    std::size_t pos = 0;
    const std::size_t size = text.size();
    while (pos < size) {
        while (size - pos >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + pos, 8);
            if ((word & 0x8080808080808080u) != 0) {
                break;
            }
            // An ASCII byte in writes one byte out: the room reserved holds it.
            word = lowered_ascii_word(word);
            std::memcpy(out.data() + at, &word, 8);
            at += 8;
            pos += 8;
        }
        if (pos == size) {
            break;
        }
        const auto lead = static_cast<unsigned char>(text[pos]);
        if (lead < 0x80) {
            out[at++] = ascii_lower(static_cast<char>(lead));
            ++pos;
            continue;
        }
        // Whatever is left of the input keeps a byte of room per byte; one mapping may take more
        // than its bytes, so kMaxMappedBytes stay spare beyond that.
        const std::size_t needed = at + kMaxMappedBytes + (size - pos);
        if (needed > out.size()) {
            out.resize(std::max(needed, out.size() + out.size() / 2));
        }
        char* end = out.data() + at;
        if (lead >= 0xC2 && lead <= 0xDF && size - pos >= 2 && is_continuation(text[pos + 1])) {
            const char32_t cp =
                ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(text[pos + 1]) & 0x3Fu);
            if (const char16_t mapped = mapping.direct[cp]; mapped != kNotDirect) {
                at = static_cast<std::size_t>(put_utf8(end, mapped) - out.data());
                pos += 2;
                continue;
            }
        } else if (lead >= 0xE0 && lead <= 0xEF && size - pos >= 3) {
            const Utf8Sequence sequence = utf8_sequence_at(text, pos);
            if (sequence.length == 3 && !mapping.blocks[sequence.code_point >> 8]) {
                std::memcpy(end, text.data() + pos, 3);
                at += 3;
                pos += 3;
                continue;
            }
        }
        const char32_t cp = next_code_point(text, pos);
        at = static_cast<std::size_t>(put_mapped(end, cp, mapping) - out.data());
    }
    out.resize(at);
}

}  // namespace

void append_lowered(std::string& out, std::string_view utf8) {
    append_mapped(out, utf8, kLower);
}

std::string lowered(std::string_view utf8) {
    std::string out;
    append_lowered(out, utf8);
    return out;
}

void append_folded(std::string& out, std::string_view utf8) {
    append_mapped(out, utf8, kFold);
}

std::string folded(std::string_view utf8) {
    std::string out;
    append_folded(out, utf8);
    return out;
}

char32_t folded_code_point(char32_t cp) noexcept {
    if (cp < 0x80) {
        return static_cast<char32_t>(ascii_lower(static_cast<char>(cp)));
    }
    const CaseRange* range = range_of(kFoldRanges, cp);
    return range == nullptr ? cp
                            : static_cast<char32_t>(static_cast<std::int64_t>(cp) + range->delta);
}

bool has_case_variant(char32_t cp) noexcept {
    auto it = std::upper_bound(kCaseVariantRanges.begin(), kCaseVariantRanges.end(), cp,
                               [](char32_t value, const CodeRange& r) { return value < r.first; });
    return it != kCaseVariantRanges.begin() && cp <= std::prev(it)->last;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
    if (a == b) {
        return true;
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[j]);
        if (x < 0x80 && y < 0x80) {
            if (ascii_lower(static_cast<char>(x)) != ascii_lower(static_cast<char>(y))) {
                return false;
            }
            ++i;
            ++j;
            continue;
        }
        // One side not ASCII: it may still fold to an ASCII letter (the Kelvin sign to k).
        if (folded_code_point(next_code_point(a, i)) != folded_code_point(next_code_point(b, j))) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

std::string_view case_tables_qt_version() noexcept {
    return kTablesQtVersion;
}

}  // namespace ravelstone::platform
