#pragma once

// Builds classic event-log records (EVENTLOGRECORD with its variable parts) byte for byte as
// ReadEventLogW lays them out, for tests of the record decoder and of anything fed with raw
// read buffers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ravelstone::testing {

using Bytes = std::vector<std::uint8_t>;

struct ClassicRecordSpec {
    std::uint32_t record_number = 1;
    std::uint32_t time_generated = 1709644029;
    std::uint32_t time_written = 1709644029;
    std::uint32_t event_id = 1000;
    std::uint16_t event_type = 4;
    std::uint16_t category = 0;
    std::u16string source = u"Application Error";
    std::u16string computer = u"HOST";
    std::vector<std::u16string> strings;
    Bytes sid;  // binary SID; empty for none
    Bytes data;
};

// Offsets of the fixed part's fields, for tests that corrupt them.
namespace field {
inline constexpr std::size_t kLength = 0;
inline constexpr std::size_t kReserved = 4;
inline constexpr std::size_t kEventId = 20;
inline constexpr std::size_t kNumStrings = 26;
inline constexpr std::size_t kStringOffset = 36;
inline constexpr std::size_t kUserSidLength = 40;
inline constexpr std::size_t kUserSidOffset = 44;
inline constexpr std::size_t kDataLength = 48;
inline constexpr std::size_t kDataOffset = 52;
inline constexpr std::size_t kSourceName = 56;
}  // namespace field

// Layout as Windows writes it: fixed part, source, computer, padding to 4, SID, strings, data,
// padding to 4, closing copy of Length.
Bytes build_classic_record(const ClassicRecordSpec& shape);

// A binary SID: revision 1, the 48-bit identifier authority, the sub-authorities.
Bytes build_sid(std::uint64_t authority, const std::vector<std::uint32_t>& sub_authorities);

std::uint32_t read_u32(const Bytes& bytes, std::size_t at);
void write_u32(Bytes& bytes, std::size_t at, std::uint32_t value);
void write_u16(Bytes& bytes, std::size_t at, std::uint16_t value);

}  // namespace ravelstone::testing
