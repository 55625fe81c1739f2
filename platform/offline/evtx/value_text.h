#pragma once

// Text of Binary XML values as the Windows event renderer writes them into event XML, escaped
// for where they go (element text or a single-quoted attribute value).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/offline/evtx/evtx_file.h"

namespace ravelstone::platform::offline::evtx {

class TextBuffer;

// Where text goes: element text escapes & < >, a single-quoted attribute value & < ', and the
// raw text of CDATA sections and processing instructions nothing.
enum class Context : std::uint8_t { text, attribute, raw };

// Value types of substitution values (an array is the item type | kArrayFlag).
enum ValueType : std::uint8_t {
    kNull = 0x00,
    kString = 0x01,
    kAnsiString = 0x02,
    kInt8 = 0x03,
    kUInt8 = 0x04,
    kInt16 = 0x05,
    kUInt16 = 0x06,
    kInt32 = 0x07,
    kUInt32 = 0x08,
    kInt64 = 0x09,
    kUInt64 = 0x0A,
    kReal32 = 0x0B,
    kReal64 = 0x0C,
    kBool = 0x0D,
    kBinary = 0x0E,
    kGuid = 0x0F,
    kSizeT = 0x10,
    kFileTime = 0x11,
    kSysTime = 0x12,
    kSid = 0x13,
    kHexInt32 = 0x14,
    kHexInt64 = 0x15,
    kBinXml = 0x21,
    kArrayFlag = 0x80,
};

// The most bytes the text of one value of a fixed-layout type takes, reached at the type's
// extreme values (see value_text.cpp, which proves them); 0 for the other types. Each such
// value is written into exactly this much reserved room.
constexpr std::size_t max_fixed_text(std::uint8_t type) {
    switch (type) {
        case kInt8:
            return 4;  // -128
        case kUInt8:
            return 3;  // 255
        case kInt16:
            return 6;  // -32768
        case kUInt16:
            return 5;  // 65535
        case kInt32:
            return 11;  // -2147483648
        case kUInt32:
            return 10;  // 4294967295
        case kInt64:
        case kUInt64:
            return 20;  // -9223372036854775808, 18446744073709551615
        case kBool:
            return 5;  // false
        case kGuid:
            return 38;  // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
        case kSizeT:
        case kHexInt64:
            return 18;  // 0xffffffffffffffff
        case kHexInt32:
            return 10;  // 0xffffffff
        case kFileTime:
            return 29;  // 60056-05-28T05:36:10.9551615Z
        case kSysTime:
            return 42;  // 65535-65535-65535T65535:65535:65535.65535Z
        default:
            return 0;
    }
}

// UTF-16LE `units` code units as UTF-8, cut at the first NUL. Unpaired surrogates, U+FFFE,
// U+FFFF and C0 controls other than TAB, LF and CR (which XML 1.0 forbids) become U+FFFD, so
// the event stays readable by any XML parser.
void append_utf16(TextBuffer& out, const std::uint8_t* bytes, std::size_t units, Context context);

// An 8-bit string of the Windows ANSI code page, read as windows-1252, cut at the first NUL.
void append_ansi(TextBuffer& out, const std::uint8_t* bytes, std::size_t size, Context context);

// How many bytes append_utf16 and append_ansi write, counted without keeping them.
std::size_t utf16_text_size(const std::uint8_t* bytes, std::size_t units, Context context);
std::size_t ansi_text_size(const std::uint8_t* bytes, std::size_t size, Context context);

// One value of a fixed-layout or string type (not an array, not Binary XML). False when the
// type is unknown here or `size` does not fit it.
bool append_scalar(TextBuffer& out, std::uint8_t type, const std::uint8_t* bytes, std::size_t size,
                   Context context);

// Whether a plain XML reader takes `text`, written for `context`, as it stands: in text and
// attribute values, no reference to replace and no line end or (in an attribute) white space to
// normalise; for raw text, what rendering it for either context and reading that back gives
// unchanged (references come back as what they stand for). In each case only well-formed UTF-8
// of the characters every XML reader takes alike.
bool taken_as_is(std::string_view text, Context context);

// The bytes of one array item of `item_type` when items have a fixed size; 0 for the types
// whose items are delimited (strings, SIDs) and for those that cannot form arrays.
std::size_t fixed_item_size(std::uint8_t item_type, std::size_t value_size);

// Where the delimited item starting at `pos` of a string / ANSI string / SID array ends: the
// start of the next item. Nothing when the bytes do not hold a complete item.
std::optional<std::size_t> next_delimited_item(std::uint8_t item_type, const std::uint8_t* bytes,
                                               std::size_t size, std::size_t pos);

// FILETIME (100 ns since 1601) and SYSTEMTIME values as instants; nothing when out of range or
// not a valid date and time.
std::optional<Ticks> filetime_ticks(std::uint64_t filetime);
std::optional<Ticks> systemtime_ticks(const std::uint8_t* bytes);

}  // namespace ravelstone::platform::offline::evtx
