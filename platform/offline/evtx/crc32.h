#pragma once

// The zlib / gzip CRC-32 that guards the file header, the chunk headers and the chunk data.

#include <cstddef>
#include <cstdint>

namespace ravelstone::platform::offline::evtx {

// Continues `crc` (0 to start) over `size` bytes, as zlib's crc32(crc, data, size) does.
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace ravelstone::platform::offline::evtx
