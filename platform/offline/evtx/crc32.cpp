/*
 * Continues a CRC-32 over a buffer, folding in sixteen bytes per step through tables built at
 * compile time, then taking the remaining zero to fifteen bytes one at a time. Both loops carry
 * the same running value, so the split does not change the result.
 */
#include "platform/offline/evtx/crc32.h"

#include <array>

#include "platform/offline/evtx/byte_order.h"

namespace ravelstone::platform::offline::evtx {
namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 16>;

// Slicing by sixteen: fast enough to check a chunk's data on demand.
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
        for (std::size_t k = 1; k < 16; ++k) {
            // Table k holds what a byte contributes once k more bytes have followed it. Each entry
            // looks into t[0], so that table is completed first.
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
        }
    }
    return t;
}

constexpr Tables kTables = make_tables();

}  // namespace

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = ~crc;
    while (size >= 16) {
        // The running value is four bytes wide and so mixes into the first word only. The block's
        // first byte has fifteen after it and uses table 15, the last uses table 0.
        const std::uint32_t a = le32(data) ^ c;
        const std::uint32_t b = le32(data + 4);
        const std::uint32_t d = le32(data + 8);
        const std::uint32_t e = le32(data + 12);
        c = kTables[15][a & 0xFF] ^ kTables[14][(a >> 8) & 0xFF] ^ kTables[13][(a >> 16) & 0xFF] ^
            kTables[12][a >> 24] ^ kTables[11][b & 0xFF] ^ kTables[10][(b >> 8) & 0xFF] ^
            kTables[9][(b >> 16) & 0xFF] ^ kTables[8][b >> 24] ^ kTables[7][d & 0xFF] ^
            kTables[6][(d >> 8) & 0xFF] ^ kTables[5][(d >> 16) & 0xFF] ^ kTables[4][d >> 24] ^
            kTables[3][e & 0xFF] ^ kTables[2][(e >> 8) & 0xFF] ^ kTables[1][(e >> 16) & 0xFF] ^
            kTables[0][e >> 24];
        data += 16;
        size -= 16;
    }
    while (size-- > 0) {
        c = kTables[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    }
    return ~c;
}

}  // namespace ravelstone::platform::offline::evtx
