/*
 * Turns a raw buffer of classic event-log records into ClassicRecord values, testing lengths and
 * offsets against the bytes at hand before reading through them. decode_classic_buffer first
 * splits the buffer into one view per record, then decodes each view; both steps go through
 * check_frame, so a single record can also be decoded alone. The views point into the caller's
 * buffer, which must outlive them, while decoded records own their text. Nothing mutable is shared
 * between calls, and a refused record is reported as a RecordFault with a message.
 */
#include "platform/eventlog_record.h"

#include <limits>

#include "platform/utf16.h"

namespace ravelstone::platform {

namespace {

constexpr std::size_t kLengthFieldSize = 4;
// Fixed part plus the copy of Length that closes every record.
constexpr std::size_t kMinimumRecord = kClassicRecordFixedSize + kLengthFieldSize;
// Cannot be mistaken for a real position, since a match always lies below the bound searched.
constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kSidHeaderSize = 8;
constexpr std::size_t kSidMaxSubAuthorities = 15;  // SID_MAX_SUB_AUTHORITIES

// Field offsets inside the fixed part.
constexpr std::size_t kOffLength = 0;
constexpr std::size_t kOffReserved = 4;
constexpr std::size_t kOffRecordNumber = 8;
constexpr std::size_t kOffTimeGenerated = 12;
// TimeWritten, the four bytes at 16 between TimeGenerated and this field, is not read.
constexpr std::size_t kOffEventId = 20;
constexpr std::size_t kOffEventType = 24;
constexpr std::size_t kOffNumStrings = 26;
constexpr std::size_t kOffStringOffset = 36;
constexpr std::size_t kOffUserSidLength = 40;
constexpr std::size_t kOffUserSidOffset = 44;
constexpr std::size_t kOffDataLength = 48;
constexpr std::size_t kOffDataOffset = 52;

// Callers have checked that the field lies inside `bytes`.
std::uint32_t u32_at(ByteView bytes, std::size_t at) {
    // Each byte is widened before its shift: a plain byte promotes to int, and shifting it by 24
    // could reach the sign bit.
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::uint16_t u16_at(ByteView bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Position of the UTF-16 NUL that ends the string starting at `from`, looking only at whole code
// units before `bound`.
std::size_t find_terminator(ByteView bytes, std::size_t from, std::size_t bound) {
    // Steps by whole code units from `from`, so two zero bytes that straddle a pair do not count:
    // in 41 00 00 42 the zeros belong to different units. An odd byte left before the bound is not
    // read.
    for (std::size_t at = from; at < bound && bound - at >= 2; at += 2) {
        if (bytes[at] == 0 && bytes[at + 1] == 0) {
            return at;
        }
    }
    return kNotFound;
}

// True when [offset, offset + length) lies after the fixed part and before `bound`.
bool inside_variable_part(std::size_t offset, std::size_t length, std::size_t bound) {
    // `offset <= bound` must be tested before the subtraction, which would otherwise wrap. With a
    // 60-byte record the bound is 56: offset 56 passes with length 0 and fails with length 1.
    return offset >= kClassicRecordFixedSize && offset <= bound && length <= bound - offset;
}

// `length` is the checked record length without a fault and 0 with one, so callers test `fault`
// before cutting the bytes.
struct Frame {
    RecordFault fault = RecordFault::None;
    std::size_t length = 0;
    std::string error;
};

// Checks the record framing: Length readable, plausible, inside the bytes and repeated at the end.
Frame check_frame(ByteView bytes) {
    if (bytes.size() < kLengthFieldSize) {
        return {RecordFault::Truncated, 0,
                std::to_string(bytes.size()) + " bytes left, too few for a record length"};
    }
    const std::uint32_t length = u32_at(bytes, kOffLength);
    // The shortest length accepted is 60, the 56 fixed bytes plus the closing copy. Later reads of
    // the fixed fields rely on this minimum and do no check of their own.
    if (length < kMinimumRecord || length % 4 != 0) {
        return {RecordFault::BadLength, 0,
                "record length " + std::to_string(length) + " is invalid"};
    }
    // Has to come before the closing copy is read, because that copy is found through `length`.
    if (length > bytes.size()) {
        return {RecordFault::Truncated, 0,
                "record length " + std::to_string(length) + " exceeds the " +
                    std::to_string(bytes.size()) + " bytes left"};
    }
    const std::uint32_t closing = u32_at(bytes, length - kLengthFieldSize);
    if (closing != length) {
        return {
            RecordFault::LengthMismatch, 0,
            "record length " + std::to_string(length) + " closed by " + std::to_string(closing)};
    }
    return {RecordFault::None, length, {}};
}

RecordDecode refuse(RecordFault fault, std::string error) {
    return {fault, {}, std::move(error)};
}

}  // namespace

RecordSplit split_classic_records(ByteView buffer) {
    RecordSplit split;
    std::size_t at = 0;
    while (at < buffer.size()) {
        Frame frame = check_frame(buffer.subspan(at));
        if (frame.fault != RecordFault::None) {
            split.fault = frame.fault;
            // Counts records from 1 and bytes from 0: after two good records of 64 bytes each, a
            // bad third is reported as record 3 at byte 128. The records already split stay in the
            // result.
            split.error = "record " + std::to_string(split.records.size() + 1) + " at byte " +
                          std::to_string(at) + ": " + frame.error;
            return split;
        }
        split.records.push_back(buffer.subspan(at, frame.length));
        // A faultless frame is at least 60 bytes and fits in what is left, so the loop always
        // advances and never steps past the end.
        at += frame.length;
    }
    return split;
}

RecordDecode decode_classic_record(ByteView bytes) {
    Frame frame = check_frame(bytes);
    if (frame.fault != RecordFault::None) {
        return refuse(frame.fault, std::move(frame.error));
    }
    // From here on everything is cut from `rec`, so bytes beyond Length cannot be reached by any
    // offset.
    const ByteView rec = bytes.first(frame.length);
    // The variable parts all lie before the closing copy of Length.
    const std::size_t bound = frame.length - kLengthFieldSize;

    const std::uint32_t signature = u32_at(rec, kOffReserved);
    if (signature != kClassicRecordSignature) {
        return refuse(RecordFault::BadSignature, "record signature is not LfLe");
    }

    RecordDecode result;
    ClassicRecord& out = result.record;
    // The unsigned 32-bit seconds are widened without a sign, so times from 0x80000000 on stay
    // positive.
    out.time_generated = u32_at(rec, kOffTimeGenerated);
    out.event_id = u32_at(rec, kOffEventId);
    out.event_type = u16_at(rec, kOffEventType);

    const std::size_t source_end = find_terminator(rec, kClassicRecordFixedSize, bound);
    if (source_end == kNotFound) {
        return refuse(RecordFault::BadNames, "source name has no terminator inside the record");
    }
    // The computer name starts right after the source's two-byte NUL. A source "AB" fills bytes 56
    // to 59, its NUL is at 60, and the computer name begins at 62.
    const std::size_t computer_end = find_terminator(rec, source_end + 2, bound);
    if (computer_end == kNotFound) {
        return refuse(RecordFault::BadNames, "computer name has no terminator inside the record");
    }
    out.source =
        utf16le_to_utf8(rec.subspan(kClassicRecordFixedSize, source_end - kClassicRecordFixedSize));
    out.computer = utf16le_to_utf8(rec.subspan(source_end + 2, computer_end - source_end - 2));
    out.record_number = u32_at(rec, kOffRecordNumber);

    const std::uint16_t num_strings = u16_at(rec, kOffNumStrings);
    if (num_strings > 0) {
        const std::size_t string_offset = u32_at(rec, kOffStringOffset);
        // Length 0 tests the start alone. An offset equal to the bound passes here and is refused
        // by the first terminator search below.
        if (!inside_variable_part(string_offset, 0, bound)) {
            return refuse(
                RecordFault::BadStrings,
                "string offset " + std::to_string(string_offset) + " is outside the record");
        }
        // The count is a 16-bit field, so a false one reserves room for at most 65535 strings.
        out.strings.reserve(num_strings);
        std::size_t at = string_offset;
        for (std::size_t i = 0; i < num_strings; ++i) {
            const std::size_t end = find_terminator(rec, at, bound);
            if (end == kNotFound) {
                return refuse(RecordFault::BadStrings, "string " + std::to_string(i + 1) + " of " +
                                                           std::to_string(num_strings) +
                                                           " has no terminator inside the record");
            }
            out.strings.push_back(utf16le_to_utf8(rec.subspan(at, end - at)));
            // Strings lie back to back. An empty one is a lone NUL and still gets its entry, which
            // keeps the later strings at their own positions.
            at = end + 2;
        }
    }

    // The user is the one part a record can do without: a SID outside the record or not
    // well-formed leaves the record without a user, as a SID the lookup cannot resolve does.
    const std::size_t sid_length = u32_at(rec, kOffUserSidLength);
    const std::size_t sid_offset = u32_at(rec, kOffUserSidOffset);
    // A zero length means no user, and the offset is then not looked at.
    if (sid_length != 0 && inside_variable_part(sid_offset, sid_length, bound)) {
        SidText sid = sid_to_string(rec.subspan(sid_offset, sid_length));
        if (sid.ok) {
            out.user_sid = std::move(sid.text);
        }
    }

    const std::size_t data_length = u32_at(rec, kOffDataLength);
    const std::size_t data_offset = u32_at(rec, kOffDataOffset);
    // The data bytes are not copied to the record; only their range is checked, and a bad range
    // refuses a record whose other parts all decoded.
    if (data_length != 0 && !inside_variable_part(data_offset, data_length, bound)) {
        return refuse(RecordFault::BadData, "data of " + std::to_string(data_length) +
                                                " bytes at " + std::to_string(data_offset) +
                                                " is outside the record");
    }
    return result;
}

BufferDecode decode_classic_buffer(ByteView buffer) {
    BufferDecode result;
    RecordSplit split = split_classic_records(buffer);
    result.records.reserve(split.records.size());
    for (std::size_t i = 0; i < split.records.size(); ++i) {
        RecordDecode decoded = decode_classic_record(split.records[i]);
        // A record refused here lies before any framing fault the split met, so its fault is the
        // one reported and the split's is dropped.
        if (decoded.fault != RecordFault::None) {
            result.fault = decoded.fault;
            result.error = "record " + std::to_string(i + 1) + " at byte " +
                           std::to_string(split.records[i].data() - buffer.data()) + ": " +
                           decoded.error;
            return result;
        }
        result.records.push_back(std::move(decoded.record));
    }
    // Every split record decoded; what remains to report is the fault that ended the split, or
    // None.
    result.fault = split.fault;
    result.error = std::move(split.error);
    return result;
}

SidText sid_to_string(ByteView sid) {
    if (sid.size() < kSidHeaderSize) {
        return {false, {}, std::to_string(sid.size()) + " bytes, too few for a SID"};
    }
    const unsigned revision = sid[0];
    const std::size_t count = sid[1];
    if (revision != 1) {
        return {false, {}, "unknown SID revision " + std::to_string(revision)};
    }
    if (count > kSidMaxSubAuthorities) {
        return {false, {}, std::to_string(count) + " sub-authorities, more than a SID holds"};
    }
    // The size must match exactly, 12 bytes for one sub-authority, which also keeps the reads of
    // the last loop inside `sid`.
    if (sid.size() != kSidHeaderSize + 4 * count) {
        return {false,
                {},
                std::to_string(sid.size()) + " bytes do not hold a SID of " +
                    std::to_string(count) + " sub-authorities"};
    }
    // The authority is six bytes with the highest first, unlike the little-endian sub-authorities:
    // 00 00 00 00 00 05 gives 5.
    std::uint64_t authority = 0;
    for (std::size_t i = 2; i < kSidHeaderSize; ++i) {
        authority = (authority << 8) | sid[i];
    }
    std::string text = "S-" + std::to_string(revision) + "-";
    if (authority < (std::uint64_t{1} << 32)) {
        text += std::to_string(authority);
    } else {
        // Windows writes the wide authorities as twelve hex digits.
        static constexpr char kHex[] = "0123456789abcdef";
        text += "0x";
        for (std::size_t i = 2; i < kSidHeaderSize; ++i) {
            text.push_back(kHex[sid[i] >> 4]);
            text.push_back(kHex[sid[i] & 0x0F]);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        // With authority 5 and one sub-authority stored as 12 00 00 00, the text becomes
        // "S-1-5-18".
        text += "-" + std::to_string(u32_at(sid, kSidHeaderSize + 4 * i));
    }
    return {true, std::move(text), {}};
}

}  // namespace ravelstone::platform
