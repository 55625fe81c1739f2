#pragma once

// What one event's XML may hold before its readers refuse it. XML readers compare each
// attribute's name with those of its element before it, and look each prefix up among the
// namespace declarations in scope: an element of thousands of attributes, or thousands of
// declarations, make one event cost time quadratic in its size. Real events carry a handful of
// attributes per element and declare a namespace or two; these limits leave them far behind.

#include <cstddef>
#include <string_view>

namespace ravelstone::platform {

// Attributes of one element, its namespace declarations included.
inline constexpr std::size_t kMaxElementAttributes = 256;
// Namespace declarations of one event, default and prefixed, on all its elements.
inline constexpr std::size_t kMaxNamespaceDeclarations = 64;

// Whether the start tags of `xml` stay within both limits, counted as written (comments, CDATA
// sections and processing instructions skipped; a DTD, or markup left open, ends the count, as
// it ends what a reader goes on to read). Linear in the text's size, so that it may stand before
// a reader whose cost is not.
bool attributes_within_bounds(std::string_view xml);

}  // namespace ravelstone::platform
