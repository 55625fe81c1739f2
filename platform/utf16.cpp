/*
 * Turns UTF-16 into UTF-8 through one loop, convert, which both public functions feed with a way
 * to fetch unit i: from char16_t values or from pairs of bytes. The loop joins surrogate pairs
 * into one code point, and append_utf8 writes each code point as one to four bytes.
 */
#include "platform/utf16.h"

namespace ravelstone::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The first byte tells the length and the others carry six bits each: 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Walks code units supplied by `unit_at(i)` for i in [0, count).
template <typename UnitAt>
std::string convert(std::size_t count, UnitAt unit_at) {
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t u = unit_at(i);
        if (is_high_surrogate(u) && i + 1 < count && is_low_surrogate(unit_at(i + 1))) {
            const char32_t low = unit_at(i + 1);
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            // Without this step the low half would be read again as unpaired and add a U+FFFD.
            ++i;
        } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view units) {
    return convert(units.size(), [&](std::size_t i) { return char32_t{units[i]}; });
}

std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes) {
    // The division rounds down, so five bytes give two units.
    return convert(bytes.size() / 2, [&](std::size_t i) {
        return static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    });
}

}  // namespace ravelstone::platform
