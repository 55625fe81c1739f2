#pragma once

// Unicode case on UTF-8 text, equal to Qt 6's on the same text decoded (QString::fromUtf8):
// the tables are written from Qt by tools/gen_unicode_case.cpp, and
// tests/platform/test_unicode_case.cpp holds them to the Qt of the build for every code point.
// Ill-formed bytes read as U+FFFD each (platform/base/utf8.h) and come out as its encoding.
// U+FEFF is a character like any other here; QString::fromUtf8 drops it where it opens the
// text, so a caller standing in for a text Qt decoded passes
// without_initial_byte_order_mark(text).

#include <string>
#include <string_view>

namespace ravelstone::platform {

// QString::toLower: the full mapping, one code point to one or more (U+0130 lowers to U+0069
// U+0307), without context (a final capital sigma lowers to σ, as anywhere).
std::string lowered(std::string_view utf8);
void append_lowered(std::string& out, std::string_view utf8);

// QString::toCaseFolded: the simple folding, one code point to one.
std::string folded(std::string_view utf8);
void append_folded(std::string& out, std::string_view utf8);

// QChar::toCaseFolded(cp).
char32_t folded_code_point(char32_t cp) noexcept;

// True when another character may equal cp ignoring case: QChar's lower, upper, title or folded
// form differs from cp, or another code point folds to it (ß, which ẞ folds to).
bool has_case_variant(char32_t cp) noexcept;

// QString::compare(a, b, Qt::CaseInsensitive) == 0: equal code point by code point once folded.
bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept;

// The Qt version the tables were written from.
std::string_view case_tables_qt_version() noexcept;

}  // namespace ravelstone::platform
