/*
 * Searches text for a lower-case needle with Knuth-Morris-Pratt: the constructor builds the
 * fallback table, and both public searches hand one scan a reader for single code units, so bytes
 * and UTF-16LE need no conversion or copy.
 */
#include "platform/offline/evtx/folded_search.h"

namespace ravelstone::platform::offline::evtx {
namespace {

unsigned lowered(unsigned c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

}  // namespace

FoldedNeedle::FoldedNeedle(std::string needle)
    : needle_(std::move(needle)), fallback_(needle_.size() + 1, 0) {
    // Entry n is for the prefix of length n, hence the extra slot: "abab" gives 0, 0, 0, 1, 2.
    for (std::size_t i = 1, k = 0; i < needle_.size(); ++i) {
        while (k > 0 && needle_[i] != needle_[k]) {
            k = fallback_[k];
        }
        if (needle_[i] == needle_[k]) {
            ++k;
        }
        fallback_[i + 1] = k;
    }
}

template <typename Unit>
Holds FoldedNeedle::scan(std::size_t size, Unit unit) const {
    if (needle_.empty()) {
        return Holds::yes;
    }
    std::size_t matched = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned c = unit(i);
        // A match completed before this unit has already returned yes; only an undecided scan ends
        // as unsure.
        if (c >= 0x80) {
            return Holds::unsure;
        }
        const unsigned char lower = static_cast<unsigned char>(lowered(c));
        while (matched > 0 && static_cast<unsigned char>(needle_[matched]) != lower) {
            matched = fallback_[matched];
        }
        // Returning on a full match keeps matched below the needle's size, so needle_[matched]
        // stays in range.
        if (static_cast<unsigned char>(needle_[matched]) == lower && ++matched == needle_.size()) {
            return Holds::yes;
        }
    }
    return Holds::no;
}

Holds FoldedNeedle::in(std::string_view text) const {
    return scan(text.size(), [&](std::size_t i) { return static_cast<unsigned char>(text[i]); });
}

Holds FoldedNeedle::in_utf16(const std::uint8_t* bytes, std::size_t units) const {
    return scan(units, [&](std::size_t i) {
        return static_cast<unsigned>(bytes[2 * i]) | (static_cast<unsigned>(bytes[2 * i + 1]) << 8);
    });
}

}  // namespace ravelstone::platform::offline::evtx
