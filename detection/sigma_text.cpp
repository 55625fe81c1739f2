/*
 * Turns Sigma string values into lists of parts, matches texts against them, and derives the other
 * spellings a value can take. parse_pattern reads wildcards and escapes, append_literal and
 * append_any keep the list in its shortest form, and glob_match walks that list over a text. The
 * fold, windash, base64 and UTF-16 functions are plain transforms, and no state is kept between
 * calls. Positions count bytes throughout; utf8_length lets `?` and the UTF-16 conversion step by
 * whole characters.
 */
#include "detection/sigma_text.h"

#include <array>

namespace ravelstone::detection {

std::string folded(std::string_view text) {
    std::string out;
    fold_into(text, out);
    return out;
}

// Overwrites whatever `out` held. A buffer passed in again keeps its capacity, so repeated folds
// seldom need to allocate.
void fold_into(std::string_view text, std::string& out) {
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[i] = fold_ascii(text[i]);
    }
}

// Keeps two rules for the list: no empty literal part, and no two literal parts side by side.
// windash_variants leans on this when it adds a text piece by piece: "-" and then "enc" become the
// single literal "-enc".
void append_literal(Pattern& pattern, std::string_view text) {
    if (text.empty()) {
        return;
    }
    if (!pattern.empty() && pattern.back().kind == PatternPart::Kind::Literal) {
        pattern.back().text.append(text);
        return;
    }
    pattern.push_back({PatternPart::Kind::Literal, std::string(text)});
}

// A second `*` in a row would match nothing more and only give glob_match an empty segment to
// place, so it is dropped.
void append_any(Pattern& pattern) {
    if (pattern.empty() || pattern.back().kind != PatternPart::Kind::Any) {
        pattern.push_back({PatternPart::Kind::Any, {}});
    }
}

// Frees the start of the pattern: glob_match anchors the parts before the first `*` at the start
// of the text, and with `*` in front there are none.
void prepend_any(Pattern& pattern) {
    if (pattern.empty() || pattern.front().kind != PatternPart::Kind::Any) {
        pattern.insert(pattern.begin(), PatternPart{PatternPart::Kind::Any, {}});
    }
}

Pattern parse_pattern(std::string_view value) {
    Pattern pattern;
    std::string literal;
    // Literal characters gather in `literal` and must be flushed before each wildcard part is
    // added, or the text would land behind the wildcard it precedes.
    const auto flush = [&] {
        append_literal(pattern, literal);
        literal.clear();
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') {
            // A backslash that ends the value sees '\0' here and stays a plain backslash. In
            // `C:\Temp\*` the first backslash is plain and the second makes the star literal;
            // `C:\Temp\\*` gives the literal `C:\Temp\` followed by a wildcard.
            const char next = i + 1 < value.size() ? value[i + 1] : '\0';
            if (next == '*' || next == '?' || next == '\\') {
                literal.push_back(next);
                ++i;
            } else {
                literal.push_back('\\');
            }
        } else if (c == '*') {
            flush();
            append_any(pattern);
        } else if (c == '?') {
            flush();
            pattern.push_back({PatternPart::Kind::One, {}});
        } else {
            literal.push_back(c);
        }
    }
    flush();
    return pattern;
}

Pattern literal_pattern(std::string_view text) {
    Pattern pattern;
    append_literal(pattern, text);
    return pattern;
}

bool has_wildcards(const Pattern& pattern) {
    for (const PatternPart& part : pattern) {
        if (part.kind != PatternPart::Kind::Literal) {
            return true;
        }
    }
    return false;
}

// Wildcard parts hold no text and would vanish here, `a*b` giving "ab", so check has_wildcards
// first.
std::string literal_text(const Pattern& pattern) {
    std::string text;
    for (const PatternPart& part : pattern) {
        text += part.text;
    }
    return text;
}

namespace {

// The lead byte proposes a length and the continuation bytes must confirm it. `at` must lie inside
// `text`. The result is at least 1 and never reaches past the end, so the loops that step by it
// advance and arrive exactly at text.size().
std::size_t utf8_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    // A cut-off or malformed sequence counts byte by byte.
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

// Matches parts [part, end) against text[at, size) where no part is `*`.
bool match_fixed(const Pattern& pattern, std::size_t part, std::size_t end, std::string_view text,
                 std::size_t& at) {
    for (; part < end; ++part) {
        const PatternPart& p = pattern[part];
        if (p.kind == PatternPart::Kind::Literal) {
            // `at` never exceeds text.size(), so substr cannot throw; a remainder shorter than the
            // literal simply compares unequal.
            if (text.substr(at, p.text.size()) != p.text) {
                return false;
            }
            at += p.text.size();
        } else {
            if (at >= text.size()) {
                return false;
            }
            at += utf8_length(text, at);
        }
    }
    return true;
}

}  // namespace

// Splits the pattern at its `*`s into fixed segments: the first must sit at the start, the last
// at the end, and each one between is taken at its leftmost place after the one before (which
// is always right for segments separated by `*`). Linear in text times pattern at worst.
bool glob_match(const Pattern& pattern, std::string_view text) {
    std::vector<std::size_t> stars;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i].kind == PatternPart::Kind::Any) {
            stars.push_back(i);
        }
    }
    std::size_t at = 0;
    // Without a `*` both ends are anchored, so the parts must use up the text exactly.
    if (stars.empty()) {
        return match_fixed(pattern, 0, pattern.size(), text, at) && at == text.size();
    }
    // Leaves `at` behind the first segment so that later ones cannot overlap it: `ab*b` does not
    // match "ab", because "b" is sought from offset 2 on.
    if (!match_fixed(pattern, 0, stars.front(), text, at)) {
        return false;
    }
    for (std::size_t s = 0; s + 1 < stars.size(); ++s) {
        const std::size_t first = stars[s] + 1;
        const std::size_t end = stars[s + 1];
        bool found = false;
        for (std::size_t from = at; from <= text.size();
             from += (from < text.size() ? utf8_length(text, from) : 1)) {
            // match_fixed moves its position even when it fails, so each try works on a copy and
            // `at` changes only on success.
            std::size_t probe = from;
            if (match_fixed(pattern, first, end, text, probe)) {
                at = probe;
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    // The last segment must end the text; it takes a fixed number of characters only when it
    // has no `?`, so try each start from the right place on.
    const std::size_t first = stars.back() + 1;
    // Trace of `*ab*b` on "abab": "ab" is taken at 0, so `at` is 2; "b" fails at 2 and fits at 3,
    // ending at 4, the size of the text. After a trailing `*` the segment is empty and succeeds
    // once `from` reaches text.size(), which is why that position is tried too.
    for (std::size_t from = at; from <= text.size();
         from += (from < text.size() ? utf8_length(text, from) : 1)) {
        std::size_t probe = from;
        if (match_fixed(pattern, first, pattern.size(), text, probe) && probe == text.size()) {
            return true;
        }
    }
    return false;
}

namespace {

constexpr std::array<std::string_view, 5> kDashes{"-", "/", "\xE2\x80\x93", "\xE2\x80\x94",
                                                  "\xE2\x80\x95"};

// Gives the byte length of the dash at `at`, or 0 for none. The caller may step byte by byte
// between dashes, since 0xE2, which starts the three long ones, is never a UTF-8 continuation
// byte.
std::size_t dash_at(std::string_view text, std::size_t at) {
    for (const std::string_view dash : kDashes) {
        if (text.substr(at, dash.size()) == dash) {
            return dash.size();
        }
    }
    return 0;
}

}  // namespace

// Builds all variants side by side, left to right; each dash multiplies their number by five, so
// `-a /b` gives 25, the given spelling among them. A pattern without dashes comes back as the one
// variant, so an empty list can only mean that the limit was hit.
std::vector<Pattern> windash_variants(const Pattern& pattern, std::size_t limit) {
    std::vector<Pattern> variants{Pattern{}};
    for (const PatternPart& part : pattern) {
        if (part.kind != PatternPart::Kind::Literal) {
            for (Pattern& v : variants) {
                v.push_back(part);
            }
            continue;
        }
        std::string_view text = part.text;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t dash = dash_at(text, at);
            if (dash == 0) {
                std::size_t next = at;
                while (next < text.size() && dash_at(text, next) == 0) {
                    ++next;
                }
                for (Pattern& v : variants) {
                    append_literal(v, text.substr(at, next - at));
                }
                at = next;
                continue;
            }
            // Checked before growing, and by division so that no product can overflow. With a
            // limit of 100 the bound is 20: 5 variants may grow to 25, but a third dash finds 25
            // and gives up.
            if (variants.size() > limit / kDashes.size()) {
                return {};
            }
            std::vector<Pattern> grown;
            grown.reserve(variants.size() * kDashes.size());
            for (const Pattern& v : variants) {
                for (const std::string_view d : kDashes) {
                    grown.push_back(v);
                    append_literal(grown.back(), d);
                }
            }
            variants = std::move(grown);
            at += dash;
        }
    }
    return variants;
}

std::string base64_encode(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (unsigned(static_cast<unsigned char>(bytes[i])) << 16) |
                           (unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                           unsigned(static_cast<unsigned char>(bytes[i + 2]));
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One left-over byte fills two characters and two bytes fill three, with `=` completing
        // the group of four: "M" gives "TQ==" and "Ma" gives "TWE=".
        unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) {
            v |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// As Sigma defines it: encode the value behind 0, 1 or 2 filler bytes and keep the part that
// does not depend on what stands around it (drop the characters the filler and the unknown
// next bytes touch).
std::vector<std::string> base64_offset_variants(std::string_view bytes) {
    static constexpr std::size_t kStart[3] = {0, 2, 3};
    // Indexed by the padded length modulo 3. With one byte left over, the second character of the
    // last group shares bits with the unknown next byte, so it goes along with two `=`; with two
    // left over, the third character and one `=` go.
    static constexpr std::size_t kEndCut[3] = {0, 3, 2};
    std::vector<std::string> out;
    for (std::size_t shift = 0; shift < 3; ++shift) {
        std::string padded(shift, ' ');
        padded.append(bytes);
        const std::string encoded = base64_encode(padded);
        const std::size_t cut = kEndCut[(bytes.size() + shift) % 3];
        const std::size_t start = kStart[shift];
        // A value too short to fix any character yields an empty text, so the result still has one
        // entry per shift.
        if (encoded.size() < start + cut) {
            out.emplace_back();
            continue;
        }
        // For "ab" the three shifts encode to "YWI=", "IGFi" and "ICBhYg==", and the parts kept
        // are "YW", "Fi" and "hY".
        out.push_back(encoded.substr(start, encoded.size() - start - cut));
    }
    return out;
}

std::string utf16_bytes(std::string_view utf8, bool big_endian) {
    std::string out;
    const auto put = [&](unsigned unit) {
        const char lo = char(unit & 0xFF);
        const char hi = char((unit >> 8) & 0xFF);
        if (big_endian) {
            out.push_back(hi);
            out.push_back(lo);
        } else {
            out.push_back(lo);
            out.push_back(hi);
        }
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = utf8_length(utf8, i);
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // A malformed byte gets length 1 and its own value as code point: a lone 0xE9 becomes the
        // unit 0x00E9. No byte order mark is written.
        unsigned cp = lead;
        if (length == 2) {
            cp = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        } else if (length == 3) {
            cp = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
        } else if (length == 4) {
            cp = ((lead & 0x07u) << 18) |
                 ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(utf8[i + 3]) & 0x3Fu);
        }
        // Code points past 16 bits need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
        // splits into 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
        i += length;
    }
    return out;
}

}  // namespace ravelstone::detection
