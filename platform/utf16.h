#pragma once

// UTF-16 to UTF-8 conversion shared by the record decoder and the Windows backend, so that both
// treat damaged text the same way on every system.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ravelstone::platform {

// Converts UTF-16 code units to UTF-8. An unpaired surrogate becomes U+FFFD; nothing is dropped
// and nothing fails.
std::string utf16_to_utf8(std::u16string_view units);

// The same for little-endian bytes as Windows stores them; `bytes.size()` must be even (a stray
// last byte is ignored).
std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes);

}  // namespace ravelstone::platform
