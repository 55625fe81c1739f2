#pragma once

// ASCII case, for names that are ASCII by definition (channel keys, host names, XPath words)
// and for the fast paths of the Unicode case functions: on ASCII text every case mapping Qt
// knows is this one. Bytes from 0x80 up are left as they are.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ravelstone::platform {

constexpr char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

// True when every byte is below 0x80. Eight bytes at a time: texts are mostly long and ASCII.
inline bool is_ascii(std::string_view text) noexcept {
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t any = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        any |= word;
    }
    for (; n > 0; ++p, --n) {
        any |= static_cast<unsigned char>(*p);
    }
    return (any & 0x8080808080808080u) == 0;
}

}  // namespace ravelstone::platform
