#pragma once

// Sigma's string values: wildcards and escapes, ASCII case folding, the glob match, and the
// transformations value modifiers make (windash, base64, base64offset, UTF-16).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ravelstone::detection {

// Case folding is ASCII's: Sigma values and Windows field texts of interest are ASCII, and a
// fold that never changes a byte's length keeps every match, needle and view byte-aligned.
inline char fold_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
std::string folded(std::string_view text);
void fold_into(std::string_view text, std::string& out);

// One part of a Sigma string: literal text, `?` (one character) or `*` (any run).
struct PatternPart {
    enum class Kind : unsigned char { Literal, One, Any };
    Kind kind = Kind::Literal;
    std::string text;  // Literal only

    bool operator==(const PatternPart&) const = default;
};

using Pattern = std::vector<PatternPart>;

// Reads a value as Sigma writes it: `*` and `?` are wildcards; a backslash escapes `*`, `?` and
// itself, and is a plain backslash before anything else. Adjacent literals are merged, runs of
// `*` collapsed.
Pattern parse_pattern(std::string_view value);
// A literal value (no wildcard) as a pattern.
Pattern literal_pattern(std::string_view text);
void append_literal(Pattern& pattern, std::string_view text);
void append_any(Pattern& pattern);
void prepend_any(Pattern& pattern);
bool has_wildcards(const Pattern& pattern);
// The literal text of a pattern without wildcards.
std::string literal_text(const Pattern& pattern);

// Whether `text` matches the whole pattern; `?` takes one UTF-8 character. Both sides are
// compared byte for byte: fold them first for a case-insensitive match.
bool glob_match(const Pattern& pattern, std::string_view text);

// Every spelling of `pattern` with each `-`, `/`, en dash, em dash or horizontal bar in its
// literals replaced by each of the five, independently. Empty when there would be more than
// `limit`.
std::vector<Pattern> windash_variants(const Pattern& pattern, std::size_t limit);

std::string base64_encode(std::string_view bytes);
// The three texts that stand for `bytes` inside any base64 text, whatever its offset there.
std::vector<std::string> base64_offset_variants(std::string_view bytes);
// UTF-8 text as UTF-16 bytes, little- or big-endian; invalid UTF-8 bytes are taken as Latin-1.
std::string utf16_bytes(std::string_view utf8, bool big_endian);

}  // namespace ravelstone::detection
