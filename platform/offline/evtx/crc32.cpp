#include "platform/offline/evtx/crc32.h"

#include <array>

#include "platform/offline/evtx/byte_order.h"

namespace ravelstone::platform::offline::evtx {
namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// Slicing by eight: a chunk's data checksum is computed on every load, so it should cost a
// small fraction of rendering the chunk.
constexpr Tables make_tables() {
    Tables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n) {
        for (std::size_t k = 1; k < 8; ++k) {
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
        }
    }
    return t;
}

constexpr Tables kTables = make_tables();

}  // namespace

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = ~crc;
    while (size >= 8) {
        const std::uint32_t low = le32(data) ^ c;
        const std::uint32_t high = le32(data + 4);
        c = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^
            kTables[5][(low >> 16) & 0xFF] ^ kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^
            kTables[2][(high >> 8) & 0xFF] ^ kTables[1][(high >> 16) & 0xFF] ^
            kTables[0][high >> 24];
        data += 8;
        size -= 8;
    }
    while (size-- > 0) {
        c = kTables[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    }
    return ~c;
}

}  // namespace ravelstone::platform::offline::evtx
