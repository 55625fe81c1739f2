/*
 * A record is built in two passes: the variable parts are appended behind 56 zero bytes while
 * their offsets are noted, then the fixed fields are written over those zeros. Integers are
 * little-endian, apart from the authority inside a SID. The append helpers grow the buffer, while
 * the write helpers only replace bytes that exist and throw std::out_of_range beyond the end.
 */
#include "support/classic_record_builder.h"

namespace ravelstone::testing {

namespace {

constexpr std::uint32_t kSignature = 0x654c664c;
constexpr std::size_t kFixedSize = 56;

void append_u16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void append_u32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

// The closing zero unit is written even for empty text, which therefore takes two bytes.
void append_text(Bytes& bytes, const std::u16string& text) {
    for (char16_t unit : text) {
        append_u16(bytes, unit);
    }
    append_u16(bytes, 0);
}

void pad_to_4(Bytes& bytes) {
    while (bytes.size() % 4 != 0) {
        bytes.push_back(0);
    }
}

}  // namespace

Bytes build_classic_record(const ClassicRecordSpec& shape) {
    Bytes bytes(kFixedSize, 0);
    append_text(bytes, shape.source);
    append_text(bytes, shape.computer);
    pad_to_4(bytes);
    // With the default source and computer, 56 + 36 + 10 gives 102 bytes, padded to 104, so the
    // SID offset is 104. An empty SID still gets this offset, with length 0, and the strings then
    // start there too.
    const auto sid_offset = static_cast<std::uint32_t>(bytes.size());
    bytes.insert(bytes.end(), shape.sid.begin(), shape.sid.end());
    const auto string_offset = static_cast<std::uint32_t>(bytes.size());
    for (const std::u16string& text : shape.strings) {
        append_text(bytes, text);
    }
    const auto data_offset = static_cast<std::uint32_t>(bytes.size());
    bytes.insert(bytes.end(), shape.data.begin(), shape.data.end());
    pad_to_4(bytes);
    // Length counts its own closing copy, hence the 4 added before that copy is appended: 104
    // bytes so far give 108.
    const auto length = static_cast<std::uint32_t>(bytes.size() + 4);
    append_u32(bytes, length);

    write_u32(bytes, 0, length);
    write_u32(bytes, 4, kSignature);
    write_u32(bytes, 8, shape.record_number);
    write_u32(bytes, 12, shape.time_generated);
    write_u32(bytes, 16, shape.time_written);
    write_u32(bytes, 20, shape.event_id);
    write_u16(bytes, 24, shape.event_type);
    write_u16(bytes, 26, static_cast<std::uint16_t>(shape.strings.size()));
    write_u16(bytes, 28, shape.category);
    write_u16(bytes, 30, 0);
    write_u32(bytes, 32, 0);
    write_u32(bytes, 36, string_offset);
    write_u32(bytes, 40, static_cast<std::uint32_t>(shape.sid.size()));
    write_u32(bytes, 44, sid_offset);
    write_u32(bytes, 48, static_cast<std::uint32_t>(shape.data.size()));
    write_u32(bytes, 52, data_offset);
    return bytes;
}

Bytes build_sid(std::uint64_t authority, const std::vector<std::uint32_t>& sub_authorities) {
    Bytes bytes;
    bytes.push_back(1);
    bytes.push_back(static_cast<std::uint8_t>(sub_authorities.size()));
    // The authority goes highest byte first, unlike the sub-authorities. Authority 5 with the
    // single sub-authority 18 gives 01 01, 00 00 00 00 00 05, 12 00 00 00.
    for (int shift = 40; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>((authority >> shift) & 0xFF));
    }
    for (std::uint32_t sub : sub_authorities) {
        append_u32(bytes, sub);
    }
    return bytes;
}

std::uint32_t read_u32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes.at(at)) |
           (static_cast<std::uint32_t>(bytes.at(at + 1)) << 8) |
           (static_cast<std::uint32_t>(bytes.at(at + 2)) << 16) |
           (static_cast<std::uint32_t>(bytes.at(at + 3)) << 24);
}

void write_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes.at(at + i) = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

void write_u16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value & 0xFF);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace ravelstone::testing
