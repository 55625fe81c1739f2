#pragma once

// White space as Qt 6 knows it (QChar::isSpace): U+0009..000D, U+0020, U+0085 and the Unicode
// separators (Zs, Zl, Zp). tests/platform/test_unicode_case.cpp holds the list to Qt for every
// code point, so that a Qt whose Unicode moves a separator fails there.

#include <cstddef>
#include <string_view>

#include "platform/base/utf8.h"

namespace ravelstone::platform {

constexpr bool is_space(char32_t cp) noexcept {
    if (cp < 0x80) {
        return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
    }
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
           cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

namespace space_detail {

// The length of the white space whose encoding ends text (text not empty), or 0. Exact without
// reading the text from its start: each of these encodings opens with a lead byte, which no
// sequence before it can take as its own, so the decoder reads it as that space wherever it is.
constexpr std::size_t trailing_space_length(std::string_view text) noexcept {
    const auto last = static_cast<unsigned char>(text.back());
    if (last < 0x80) {
        return is_space(last) ? 1 : 0;
    }
    for (const std::size_t length : {std::size_t{2}, std::size_t{3}}) {
        if (text.size() >= length) {
            const std::size_t at = text.size() - length;
            const Utf8Sequence sequence = utf8_sequence_at(text, at);
            if (sequence.length == length && is_space(sequence.code_point)) {
                return length;
            }
        }
    }
    return 0;
}

}  // namespace space_detail

// The UTF-8 text without the white space that opens and ends it, as QString::trimmed leaves the
// text decoded (ill-formed bytes are U+FFFD, not space, and stay).
constexpr std::string_view trim_space(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_space(next_code_point(text, next))) {
            break;
        }
        begin = next;
    }
    text.remove_prefix(begin);
    while (!text.empty()) {
        const std::size_t length = space_detail::trailing_space_length(text);
        if (length == 0) {
            break;
        }
        text.remove_suffix(length);
    }
    return text;
}

}  // namespace ravelstone::platform
