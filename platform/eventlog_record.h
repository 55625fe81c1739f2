#pragma once

// Decoding of the classic event-log record buffer that ReadEventLogW fills (EVENTLOGRECORD with
// its variable parts). Pure and std-only so that it is tested on every system: the bytes come
// from the operating system but are treated as untrusted, and a record whose lengths or offsets
// do not hold together is refused as a whole; nothing is ever read outside the given bytes. A
// user SID that cannot be decoded is only left out: the record stays, without a user.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/event_platform.h"

namespace ravelstone::platform {

using ByteView = std::span<const std::uint8_t>;

// Size of the fixed part of a record, before the source name.
inline constexpr std::size_t kClassicRecordFixedSize = 56;
// The 'LfLe' signature held in every record's Reserved field.
inline constexpr std::uint32_t kClassicRecordSignature = 0x654c664c;

enum class RecordFault {
    None,
    Truncated,       // fewer bytes than a length field announces
    BadLength,       // Length below the minimum record or not a multiple of 4
    LengthMismatch,  // the copy of Length that closes the record differs
    BadSignature,    // Reserved is not 'LfLe'
    BadNames,        // source or computer name without terminator inside the record
    BadStrings,      // StringOffset outside the record, or a string without terminator
    BadData,         // binary data outside the record
};

// The records of one buffer, in buffer order, each exactly `Length` bytes long.
struct RecordSplit {
    RecordFault fault = RecordFault::None;
    std::vector<ByteView> records;  // the records before the fault, when there is one
    std::string error;
};

struct RecordDecode {
    RecordFault fault = RecordFault::None;
    ClassicRecord record;  // meaningful only without fault
    std::string error;
};

struct BufferDecode {
    RecordFault fault = RecordFault::None;
    std::vector<ClassicRecord> records;  // all records, or those before the one refused
    std::string error;
};

struct SidText {
    bool ok = false;
    std::string text;  // "S-1-5-21-…"
    std::string error;
};

// Splits the first `buffer.size()` bytes (the bytes_read of the read) into records. An empty
// buffer holds no records.
RecordSplit split_classic_records(ByteView buffer);

// Decodes one record; `record` must start with the record and hold at least its Length bytes
// (bytes beyond Length are ignored).
RecordDecode decode_classic_record(ByteView record);

// Splits and decodes a whole buffer up to its first refused record, if any. What follows that
// record is not looked at: after a record that lies about itself nothing can be trusted.
BufferDecode decode_classic_buffer(ByteView buffer);

// Converts a binary SID of exactly `sid.size()` bytes to its string form, as Windows writes it.
SidText sid_to_string(ByteView sid);

}  // namespace ravelstone::platform
