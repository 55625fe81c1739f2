#pragma once

// The one UTF-8 coder. Decoding reads text exactly as QString::fromUtf8 does (Qt 6), so that a
// comparison made here on UTF-8 bytes agrees with one Qt made on the same text decoded: a
// well-formed sequence is its code point; anywhere else each byte on its own is U+FFFD (a stray
// continuation byte, a lead byte C0, C1 or F5..FF, a sequence cut short or broken by a byte that
// is not a continuation, an overlong form, a surrogate, anything above U+10FFFF). Noncharacters
// are well-formed. Which code points a caller accepts (XML characters, say) stays its own rule.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ravelstone::platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The encoding of U+FEFF, which QString::fromUtf8 drops once where it opens the text.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

struct Utf8Sequence {
    char32_t code_point = 0;
    std::size_t length = 0;  // 1 to 4 bytes; 0 when no well-formed sequence starts there
};

// The well-formed sequence starting at text[pos] (pos < text.size()), if one does.
constexpr Utf8Sequence utf8_sequence_at(std::string_view text, std::size_t pos) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        least = 0x10000;
    } else {
        return {};
    }
    if (length > text.size() - pos) {
        return {};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0u) != 0x80u) {
            return {};
        }
        code = (code << 6) | (byte(k) & 0x3Fu);
    }
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return {};
    }
    return {code, length};
}

// The code point at text[pos] as QString::fromUtf8 reads it, and pos moved past it: U+FFFD and
// one byte where no well-formed sequence starts.
constexpr char32_t next_code_point(std::string_view text, std::size_t& pos) noexcept {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    const Utf8Sequence sequence = utf8_sequence_at(text, pos);
    if (sequence.length == 0) {
        ++pos;
        return kReplacementCharacter;
    }
    pos += sequence.length;
    return sequence.code_point;
}

// The text without the byte-order mark QString::fromUtf8 would drop: a text compared here with
// one that Qt decoded from the same bytes goes through this first.
constexpr std::string_view without_initial_byte_order_mark(std::string_view text) noexcept {
    return text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark
               ? text.substr(kUtf8ByteOrderMark.size())
               : text;
}

// The length of cp's encoding; cp is at most U+10FFFF (a surrogate encodes as three bytes, as
// the caller asked).
constexpr std::size_t utf8_length(char32_t cp) noexcept {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Writes cp's encoding at `out`, which has room for four bytes, and returns the end.
inline char* put_utf8(char* out, char32_t cp) noexcept {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
        return out;
    }
    if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    return out;
}

inline void append_utf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(put_utf8(bytes, cp) - bytes));
}

}  // namespace ravelstone::platform
