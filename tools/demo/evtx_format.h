#pragma once

// Byte-level pieces of the Windows event log file format (.evtx) that the demo generator
// writes: sizes, value types, the checksum and name hash, a little-endian byte buffer and
// UTF-8 to UTF-16LE conversion. Standard C++ only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace ravelstone::demo::evtx {

inline constexpr std::uint32_t kFileHeaderBytes = 4096;
inline constexpr std::uint32_t kChunkBytes = 65536;
inline constexpr std::uint32_t kChunkHeaderBytes = 512;
inline constexpr std::uint32_t kRecordHeaderBytes = 24;
// FILETIME of 1970-01-01T00:00:00Z: 100-ns intervals since 1601-01-01.
inline constexpr std::int64_t kFileTimeOf1970 = 116444736000000000LL;

// Substitution value types.
enum Type : std::uint8_t {
    kNull = 0x00,
    kString = 0x01,
    kUInt8 = 0x04,
    kUInt16 = 0x06,
    kInt32 = 0x07,
    kUInt32 = 0x08,
    kUInt64 = 0x0a,
    kBool = 0x0d,
    kGuid = 0x0f,
    kSizeT = 0x10,
    kFileTime = 0x11,
    kSid = 0x13,
    kHexInt32 = 0x14,
    kHexInt64 = 0x15,
    kBinXml = 0x21,
    kStringArray = 0x81,
};

// Binary XML tokens.
enum Token : std::uint8_t {
    kEndOfFragment = 0x00,
    kOpenElement = 0x01,
    kOpenElementWithAttributes = 0x41,
    kCloseStartTag = 0x02,
    kCloseEmptyElement = 0x03,
    kEndElement = 0x04,
    kText = 0x05,
    kAttribute = 0x06,
    kAttributeMore = 0x46,
    kTemplateInstance = 0x0c,
    kSubstitution = 0x0d,
    kOptionalSubstitution = 0x0e,
    kFragmentHeader = 0x0f,
};

// zlib's CRC-32 (reflected 0xEDB88320, preset and final inversion), eight bytes a step: a
// generated gigabyte is checksummed once, so the plain byte-wise loop would show.
class Crc32 final {
public:
    static std::uint32_t of(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
        static const Tables tables;
        const auto& t = tables.t;
        crc = ~crc;
        while (size >= 8) {
            const std::uint32_t lo =
                crc ^ (std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                       std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24);
            crc = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^
                  t[4][lo >> 24] ^ t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
            data += 8;
            size -= 8;
        }
        while (size-- > 0) {
            crc = t[0][(crc ^ *data++) & 0xff] ^ (crc >> 8);
        }
        return ~crc;
    }

private:
    struct Tables {
        std::array<std::array<std::uint32_t, 256>, 8> t{};
        Tables() {
            for (std::uint32_t i = 0; i < 256; ++i) {
                std::uint32_t c = i;
                for (int k = 0; k < 8; ++k) {
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                }
                t[0][i] = c;
            }
            for (std::size_t s = 1; s < 8; ++s) {
                for (std::size_t i = 0; i < 256; ++i) {
                    t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xff];
                }
            }
        }
    };
};

// A growable byte buffer written at its end and patched by offset, little-endian.
class Bytes final {
public:
    explicit Bytes(std::size_t capacity)
        : data_(new std::uint8_t[capacity > 0 ? capacity : 1]()),
          cap_(capacity > 0 ? capacity : 1) {}

    std::uint32_t size() const { return static_cast<std::uint32_t>(size_); }
    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    void resize(std::size_t size) {
        reserve(size);
        if (size > size_) {
            std::memset(data_.get() + size_, 0, size - size_);
        }
        size_ = size;
    }

    void u8(std::uint8_t v) { *grow(1) = v; }
    void u16(std::uint16_t v) { store(grow(2), v, 2); }
    void u32(std::uint32_t v) { store(grow(4), v, 4); }
    void u64(std::uint64_t v) { store(grow(8), v, 8); }
    void raw(const void* bytes, std::size_t n) {
        if (n > 0) {
            std::memcpy(grow(n), bytes, n);
        }
    }
    void zeros(std::size_t n) { std::memset(grow(n), 0, n); }
    void patch16(std::size_t at, std::uint16_t v) { store(data_.get() + at, v, 2); }
    void patch32(std::size_t at, std::uint32_t v) { store(data_.get() + at, v, 4); }
    void patch64(std::size_t at, std::uint64_t v) { store(data_.get() + at, v, 8); }

    // Appends `utf8` as UTF-16LE and returns the number of code units written.
    std::size_t utf16(std::string_view utf8) {
        std::uint8_t* out = grow(utf8.size() * 2);  // never more units than bytes
        std::size_t units = 0;
        const auto put = [&](std::uint32_t u) {
            out[2 * units] = static_cast<std::uint8_t>(u);
            out[2 * units + 1] = static_cast<std::uint8_t>(u >> 8);
            ++units;
        };
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const auto* end = p + utf8.size();
        while (p < end) {
            if (*p < 0x80) {  // most text is ASCII: one unit per byte
                out[2 * units] = *p++;
                out[2 * units + 1] = 0;
                ++units;
                continue;
            }
            std::uint32_t c = *p++;
            int more = 0;
            if (c >= 0xF0) {
                c &= 0x07;
                more = 3;
            } else if (c >= 0xE0) {
                c &= 0x0F;
                more = 2;
            } else if (c >= 0xC0) {
                c &= 0x1F;
                more = 1;
            }
            for (; more > 0 && p < end; --more) {
                c = (c << 6) | (*p++ & 0x3F);
            }
            if (c >= 0x10000) {
                c -= 0x10000;
                put(0xD800 + (c >> 10));
                put(0xDC00 + (c & 0x3FF));
            } else {
                put(c);
            }
        }
        size_ -= (utf8.size() - units) * 2;
        return units;
    }

private:
    static void store(std::uint8_t* at, std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            at[i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
    void reserve(std::size_t size) {
        if (size > cap_) {
            std::size_t cap = cap_ * 2;
            while (cap < size) {
                cap *= 2;
            }
            std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[cap]);
            std::memcpy(bigger.get(), data_.get(), size_);
            data_ = std::move(bigger);
            cap_ = cap;
        }
    }
    std::uint8_t* grow(std::size_t n) {
        reserve(size_ + n);
        std::uint8_t* at = data_.get() + size_;
        size_ += n;
        return at;
    }

    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t cap_;
    std::size_t size_ = 0;
};

// The hash stored with every name and used for the chunk's name and template tables:
// h = h * 65599 + unit over UTF-16 code units.
inline std::uint32_t utf16Hash(const std::uint8_t* utf16, std::size_t units) {
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < units; ++i) {
        h = h * 65599u + (std::uint32_t(utf16[2 * i]) | std::uint32_t(utf16[2 * i + 1]) << 8);
    }
    return h;
}

}  // namespace ravelstone::demo::evtx
