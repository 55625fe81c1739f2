#include "platform/offline/evtx/value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "platform/offline/civil_date.h"
#include "platform/offline/evtx/byte_order.h"
#include "platform/offline/evtx/text_buffer.h"

namespace ravelstone::platform::offline::evtx {
namespace {

// What an ASCII character needs in each context.
enum Escape : std::uint8_t { kPlain, kAmp, kLt, kGt, kApos, kTab, kLf, kCr, kReplace, kStop };

using EscapeTable = std::array<std::uint8_t, 128>;

constexpr EscapeTable make_table(Context context) {
    EscapeTable t{};
    for (int c = 0; c < 0x20; ++c) {
        t[c] = kReplace;
    }
    t['\t'] = t['\n'] = t['\r'] = kPlain;
    t[0] = kStop;
    if (context == Context::raw) {
        return t;
    }
    t['&'] = kAmp;
    t['<'] = kLt;
    // Written as references, the characters an XML parser would normalise away (CR in text, and
    // TAB, LF and CR in attribute values) reach whoever reads the XML as the log stored them.
    t['\r'] = kCr;
    if (context == Context::text) {
        t['>'] = kGt;
    } else {
        t['\''] = kApos;
        t['\t'] = kTab;
        t['\n'] = kLf;
    }
    return t;
}

constexpr EscapeTable kTextTable = make_table(Context::text);
constexpr EscapeTable kAttributeTable = make_table(Context::attribute);
constexpr EscapeTable kRawTable = make_table(Context::raw);

const EscapeTable& table_for(Context context) {
    switch (context) {
        case Context::text:
            return kTextTable;
        case Context::attribute:
            return kAttributeTable;
        default:
            return kRawTable;
    }
}

// The longest UTF-8 any one UTF-16 unit or ANSI byte turns into ("&apos;").
constexpr std::size_t kMaxBytesPerUnit = 6;

// Room for one piece of text written where its worst case may not fit below the buffer's limit.
constexpr std::size_t kScratchBytes = 4096;
// Strings are written this many units (or bytes) at a time.
constexpr std::size_t kPieceUnits = kScratchBytes / kMaxBytesPerUnit;

// Writes text of at most `most` bytes (no more than kScratchBytes) with `write`, which takes
// where it goes and returns its end: in place when `most` fits in the room the limit leaves,
// else through scratch room and appended at its real length, so that the limit refuses only
// text really written, however much the worst case exceeds it.
template <typename Write>
void write_bounded(TextBuffer& out, std::size_t most, Write write) {
    if (most <= out.room()) {
        out.commit(write(out.reserve(most)));
        return;
    }
    char scratch[kScratchBytes];
    out.append(scratch, static_cast<std::size_t>(write(scratch) - scratch));
}

inline char* put(char* out, const char* text, std::size_t n) {
    std::memcpy(out, text, n);
    return out + n;
}

inline char* put_replacement(char* out) {
    return put(out, "\xEF\xBF\xBD", 3);
}

// An escaped or replaced ASCII character; false at a NUL (the end of the string).
inline bool put_special(char*& out, std::uint8_t escape) {
    switch (escape) {
        case kAmp:
            out = put(out, "&amp;", 5);
            return true;
        case kLt:
            out = put(out, "&lt;", 4);
            return true;
        case kGt:
            out = put(out, "&gt;", 4);
            return true;
        case kApos:
            out = put(out, "&apos;", 6);
            return true;
        case kTab:
            out = put(out, "&#9;", 4);
            return true;
        case kLf:
            out = put(out, "&#10;", 5);
            return true;
        case kCr:
            out = put(out, "&#13;", 5);
            return true;
        case kReplace:
            out = put_replacement(out);
            return true;
        default:
            return false;
    }
}

inline char* put_code_point(char* out, std::uint32_t c) {
    if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// "00" .. "99", so numbers are written two digits per division.
constexpr std::array<char, 200> make_digit_pairs() {
    std::array<char, 200> pairs{};
    for (int k = 0; k < 100; ++k) {
        pairs[2 * k] = static_cast<char>('0' + k / 10);
        pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}
constexpr std::array<char, 200> kDigitPairs = make_digit_pairs();

// `v` in exactly `width` decimal digits (the low ones when it has more).
char* put_fixed(char* out, std::uint64_t v, int width) {
    char* p = out + width;
    while (p - out >= 2) {
        p -= 2;
        std::memcpy(p, &kDigitPairs[2 * (v % 100)], 2);
        v /= 100;
    }
    if (p != out) {
        *--p = static_cast<char>('0' + v % 10);
    }
    return out + width;
}

constexpr int decimal_digits(std::uint64_t v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

char* put_unsigned(char* out, std::uint64_t v) {
    if (v < 10) {
        *out = static_cast<char>('0' + v);
        return out + 1;
    }
    return put_fixed(out, v, decimal_digits(v));
}

char* put_signed(char* out, std::int64_t v) {
    if (v < 0) {
        *out++ = '-';
        return put_unsigned(out, 0 - static_cast<std::uint64_t>(v));
    }
    return put_unsigned(out, static_cast<std::uint64_t>(v));
}

// "0x" and lower-case hex digits without padding.
char* put_hex(char* out, std::uint64_t v) {
    *out++ = '0';
    *out++ = 'x';
    int shift = 60;
    while (shift > 0 && ((v >> shift) & 0xF) == 0) {
        shift -= 4;
    }
    for (; shift >= 0; shift -= 4) {
        *out++ = kLowerHex[(v >> shift) & 0xF];
    }
    return out;
}

// `v` in exactly `width` lower-case hex digits.
char* put_hex_fixed(char* out, std::uint64_t v, int width) {
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) {
        *out++ = kLowerHex[(v >> shift) & 0xF];
    }
    return out;
}

// `v` in at least `width` decimal digits, zero-padded.
char* put_padded(char* out, std::uint64_t v, int width) {
    const int digits = decimal_digits(v);
    return put_fixed(out, v, digits > width ? digits : width);
}

constexpr std::int64_t kDays1601To1970 = 134774;
constexpr std::uint64_t kFiletimeOf1970 = 116444736000000000ull;

// The room each fixed-layout text takes at its widest, from the widths of its fields.
constexpr std::size_t width(std::uint64_t v) {
    return static_cast<std::size_t>(decimal_digits(v));
}
static_assert(max_fixed_text(kInt8) == 1 + width(128));
static_assert(max_fixed_text(kUInt8) == width(0xFF));
static_assert(max_fixed_text(kInt16) == 1 + width(32768));
static_assert(max_fixed_text(kUInt16) == width(0xFFFF));
static_assert(max_fixed_text(kInt32) == 1 + width(2147483648u));
static_assert(max_fixed_text(kUInt32) == width(0xFFFFFFFFu));
static_assert(max_fixed_text(kInt64) == 1 + width(9223372036854775808u));
static_assert(max_fixed_text(kUInt64) == width(~std::uint64_t{0}));
static_assert(max_fixed_text(kHexInt32) == 2 + 8 && max_fixed_text(kHexInt64) == 2 + 16);
static_assert(max_fixed_text(kSizeT) == max_fixed_text(kHexInt64));
static_assert(max_fixed_text(kGuid) == 2 + 32 + 4);
// FILETIME: the year of the largest value, then -MM-DDThh:mm:ss. (16), 7 digits and Z.
static_assert(max_fixed_text(kFileTime) ==
              width(static_cast<std::uint64_t>(
                  civil_from_days(static_cast<std::int64_t>(~std::uint64_t{0} / 10000000 / 86400) -
                                  kDays1601To1970)
                      .year)) +
                  16 + 7 + 1);
// SYSTEMTIME: seven u16 fields printed as they are, whatever their range, six separators, Z.
static_assert(max_fixed_text(kSysTime) == 7 * width(0xFFFF) + 6 + 1);

char* put_filetime(char* out, std::uint64_t filetime) {
    const std::uint64_t seconds = filetime / 10000000;
    const std::uint64_t fraction = filetime % 10000000;
    const auto days = static_cast<std::int64_t>(seconds / 86400);
    const std::uint64_t in_day = seconds % 86400;
    const CivilDate date = civil_from_days(days - kDays1601To1970);
    out = put_padded(out, static_cast<std::uint64_t>(date.year), 4);
    *out++ = '-';
    out = put_padded(out, date.month, 2);
    *out++ = '-';
    out = put_padded(out, date.day, 2);
    *out++ = 'T';
    out = put_padded(out, in_day / 3600, 2);
    *out++ = ':';
    out = put_padded(out, in_day / 60 % 60, 2);
    *out++ = ':';
    out = put_padded(out, in_day % 60, 2);
    *out++ = '.';
    out = put_padded(out, fraction, 7);
    *out++ = 'Z';
    return out;
}

char* put_systemtime(char* out, const std::uint8_t* p) {
    out = put_padded(out, le16(p), 4);
    *out++ = '-';
    out = put_padded(out, le16(p + 2), 2);
    *out++ = '-';
    out = put_padded(out, le16(p + 6), 2);
    *out++ = 'T';
    out = put_padded(out, le16(p + 8), 2);
    *out++ = ':';
    out = put_padded(out, le16(p + 10), 2);
    *out++ = ':';
    out = put_padded(out, le16(p + 12), 2);
    *out++ = '.';
    out = put_padded(out, le16(p + 14), 3);
    *out++ = 'Z';
    return out;
}

char* put_guid(char* out, const std::uint8_t* p) {
    *out++ = '{';
    out = put_hex_fixed(out, le32(p), 8);
    *out++ = '-';
    out = put_hex_fixed(out, le16(p + 4), 4);
    *out++ = '-';
    out = put_hex_fixed(out, le16(p + 6), 4);
    *out++ = '-';
    for (int k = 8; k < 16; ++k) {
        if (k == 10) {
            *out++ = '-';
        }
        *out++ = kLowerHex[p[k] >> 4];
        *out++ = kLowerHex[p[k] & 0xF];
    }
    *out++ = '}';
    return out;
}

// The text of a SID whose sub-authority count matches its size.
char* put_sid(char* o, const std::uint8_t* p) {
    o = put(o, "S-", 2);
    o = put_unsigned(o, p[0]);
    *o++ = '-';
    std::uint64_t authority = 0;
    for (int k = 2; k < 8; ++k) {
        authority = (authority << 8) | p[k];
    }
    // Authorities of 2^32 and more are written in hex, as ConvertSidToStringSid writes them.
    if (authority >> 32) {
        o = put(o, "0x", 2);
        for (int shift = 44; shift >= 0; shift -= 4) {
            *o++ = kUpperHex[(authority >> shift) & 0xF];
        }
    } else {
        o = put_unsigned(o, authority);
    }
    for (std::size_t k = 0; k < p[1]; ++k) {
        *o++ = '-';
        o = put_unsigned(o, le32(p + 8 + 4 * k));
    }
    return o;
}

// A SID of exactly `size` bytes; nothing when the sub-authority count does not match.
bool append_sid(TextBuffer& out, const std::uint8_t* p, std::size_t size) {
    if (size < 8 || size != 8 + 4 * static_cast<std::size_t>(p[1])) {
        return false;
    }
    // "S-", the revision and "-", the authority and 11 bytes ("-4294967295") per sub-authority.
    static_assert(4 + 4 + 20 + 255 * 11 <= kScratchBytes);
    write_bounded(out, 4 + 4 + 20 + std::size_t{p[1]} * 11, [p](char* o) { return put_sid(o, p); });
    return true;
}

// Shortest text that reads back as the same number, in plain decimal (never an exponent).
template <typename Real>
void append_real(TextBuffer& out, Real value) {
    char text[512];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    const std::size_t n =
        result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - text) : 0;
    out.append(text, n);
}

// The Windows-1252 characters of bytes 0x80–0x9F; the five the code page leaves undefined map
// to the C1 control of the same number, as Windows' own conversion does.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The text of the UTF-16 units from `p` up to `stop`, at most kMaxBytesPerUnit bytes for each
// unit read (a surrogate pair begun before `stop` is read whole, up to `end`); `p` moves past
// them, or to `end` at a NUL.
char* put_utf16(char* o, const std::uint8_t*& p, const std::uint8_t* stop, const std::uint8_t* end,
                const EscapeTable& table) {
    while (p < stop) {
        const std::uint32_t c = le16(p);
        p += 2;
        if (c < 0x80) {
            const std::uint8_t escape = table[c];
            if (escape == kPlain) {
                *o++ = static_cast<char>(c);
            } else if (!put_special(o, escape)) {
                p = end;
                break;
            }
        } else if (c < 0xD800 || (c >= 0xE000 && c < 0xFFFE)) {
            o = put_code_point(o, c);
        } else if (c < 0xDC00 && p < end && le16(p) >= 0xDC00 && le16(p) < 0xE000) {
            o = put_code_point(o, 0x10000 + ((c - 0xD800) << 10) + (le16(p) - 0xDC00));
            p += 2;
        } else {
            o = put_replacement(o);
        }
    }
    return o;
}

// The text of the ANSI bytes from `p` up to `stop`; `p` moves past them, or to `end` at a NUL.
char* put_ansi(char* o, const std::uint8_t*& p, const std::uint8_t* stop, const std::uint8_t* end,
               const EscapeTable& table) {
    while (p < stop) {
        const std::uint32_t c = *p++;
        if (c < 0x80) {
            const std::uint8_t escape = table[c];
            if (escape == kPlain) {
                *o++ = static_cast<char>(c);
            } else if (!put_special(o, escape)) {
                p = end;
                break;
            }
        } else {
            o = put_code_point(o, c < 0xA0 ? kCp1252High[c - 0x80] : c);
        }
    }
    return o;
}

}  // namespace

// Strings are written a piece at a time, each through write_bounded: the room reserved for one
// never exceeds a piece's worst case, and the limit meets only the text written.
void append_utf16(TextBuffer& out, const std::uint8_t* p, std::size_t units, Context context) {
    const EscapeTable& table = table_for(context);
    const std::uint8_t* const end = p + 2 * units;
    while (p < end) {
        const std::size_t piece = std::min(kPieceUnits, static_cast<std::size_t>(end - p) / 2);
        write_bounded(out, piece * kMaxBytesPerUnit,
                      [&](char* o) { return put_utf16(o, p, p + 2 * piece, end, table); });
    }
}

void append_ansi(TextBuffer& out, const std::uint8_t* p, std::size_t size, Context context) {
    const EscapeTable& table = table_for(context);
    const std::uint8_t* const end = p + size;
    while (p < end) {
        const std::size_t piece = std::min(kPieceUnits, static_cast<std::size_t>(end - p));
        write_bounded(out, piece * kMaxBytesPerUnit,
                      [&](char* o) { return put_ansi(o, p, p + piece, end, table); });
    }
}

// Written piece by piece into scratch room, as append_utf16 and append_ansi write them into the
// buffer, so that the count is theirs by construction.
std::size_t utf16_text_size(const std::uint8_t* p, std::size_t units, Context context) {
    const EscapeTable& table = table_for(context);
    const std::uint8_t* const end = p + 2 * units;
    std::size_t size = 0;
    char scratch[kScratchBytes];
    while (p < end) {
        const std::size_t piece = std::min(kPieceUnits, static_cast<std::size_t>(end - p) / 2);
        size +=
            static_cast<std::size_t>(put_utf16(scratch, p, p + 2 * piece, end, table) - scratch);
    }
    return size;
}

std::size_t ansi_text_size(const std::uint8_t* p, std::size_t size, Context context) {
    const EscapeTable& table = table_for(context);
    const std::uint8_t* const end = p + size;
    std::size_t text = 0;
    char scratch[kScratchBytes];
    while (p < end) {
        const std::size_t piece = std::min(kPieceUnits, static_cast<std::size_t>(end - p));
        text += static_cast<std::size_t>(put_ansi(scratch, p, p + piece, end, table) - scratch);
    }
    return text;
}

namespace {

// Per ASCII byte and context: whether a reader takes it as it stands.
using PlainTable = std::array<bool, 128>;

constexpr PlainTable make_plain(Context context) {
    PlainTable t{};
    for (int c = 0x20; c < 0x7F; ++c) {
        t[c] = context == Context::raw || (c != '&' && c != '<' && c != '>' && c != '\'');
    }
    t['\t'] = t['\n'] = context != Context::attribute;
    t['\r'] = context == Context::raw;
    return t;
}

constexpr PlainTable kPlainText = make_plain(Context::text);
constexpr PlainTable kPlainAttribute = make_plain(Context::attribute);
constexpr PlainTable kPlainRaw = make_plain(Context::raw);

}  // namespace

bool taken_as_is(std::string_view text, Context context) {
    const PlainTable& plain = context == Context::text        ? kPlainText
                              : context == Context::attribute ? kPlainAttribute
                                                              : kPlainRaw;
    for (std::size_t p = 0; p < text.size();) {
        const auto c = static_cast<unsigned char>(text[p]);
        if (c < 0x80) {
            if (!plain[c]) {
                return false;
            }
            ++p;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1Fu;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0Fu;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07u;
            least = 0x10000;
        } else {
            return false;
        }
        if (length > text.size() - p) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[p + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // XML characters but the noncharacters, on which XML readers differ.
        if (code < least || (code >= 0xD800 && code <= 0xDFFF) ||
            (code >= 0xFDD0 && code <= 0xFDEF) || code > 0x10FFFF || (code & 0xFFFE) == 0xFFFE) {
            return false;
        }
        p += length;
    }
    return true;
}

bool append_scalar(TextBuffer& out, std::uint8_t type, const std::uint8_t* p, std::size_t size,
                   Context context) {
    // Every fixed-layout value is written into the room its type can take at most (in place or
    // through scratch room, see write_bounded); the commit after it checks that it stayed inside.
    const auto fixed = [&out, type](auto write) {
        write_bounded(out, max_fixed_text(type), write);
    };
    switch (type) {
        case kString:
            append_utf16(out, p, size / 2, context);
            return true;
        case kAnsiString:
            append_ansi(out, p, size, context);
            return true;
        case kInt8:
        case kUInt8:
            if (size != 1) {
                return false;
            }
            fixed([&](char* o) {
                return type == kInt8 ? put_signed(o, static_cast<std::int8_t>(p[0]))
                                     : put_unsigned(o, p[0]);
            });
            return true;
        case kInt16:
        case kUInt16:
            if (size != 2) {
                return false;
            }
            fixed([&](char* o) {
                return type == kInt16 ? put_signed(o, static_cast<std::int16_t>(le16(p)))
                                      : put_unsigned(o, le16(p));
            });
            return true;
        case kInt32:
        case kUInt32:
            if (size != 4) {
                return false;
            }
            fixed([&](char* o) {
                return type == kInt32 ? put_signed(o, static_cast<std::int32_t>(le32(p)))
                                      : put_unsigned(o, le32(p));
            });
            return true;
        case kInt64:
        case kUInt64:
            if (size != 8) {
                return false;
            }
            fixed([&](char* o) {
                return type == kInt64 ? put_signed(o, static_cast<std::int64_t>(le64(p)))
                                      : put_unsigned(o, le64(p));
            });
            return true;
        case kReal32: {
            if (size != 4) {
                return false;
            }
            float value = 0;
            const std::uint32_t bits = le32(p);
            std::memcpy(&value, &bits, 4);
            append_real(out, value);
            return true;
        }
        case kReal64: {
            if (size != 8) {
                return false;
            }
            double value = 0;
            const std::uint64_t bits = le64(p);
            std::memcpy(&value, &bits, 8);
            append_real(out, value);
            return true;
        }
        case kBool: {
            if (size == 0 || size > 8) {
                return false;
            }
            bool set = false;
            for (std::size_t k = 0; k < size; ++k) {
                set = set || p[k] != 0;
            }
            if (set) {
                out.append("true", 4);
            } else {
                out.append("false", 5);
            }
            return true;
        }
        case kBinary: {
            char* o = out.reserve(size * 2);
            for (std::size_t k = 0; k < size; ++k) {
                *o++ = kUpperHex[p[k] >> 4];
                *o++ = kUpperHex[p[k] & 0xF];
            }
            out.commit(o);
            return true;
        }
        case kGuid:
            if (size != 16) {
                return false;
            }
            fixed([&](char* o) { return put_guid(o, p); });
            return true;
        case kSizeT:
            if (size != 4 && size != 8) {
                return false;
            }
            fixed([&](char* o) { return put_hex(o, size == 4 ? le32(p) : le64(p)); });
            return true;
        case kFileTime:
            if (size != 8) {
                return false;
            }
            fixed([&](char* o) { return put_filetime(o, le64(p)); });
            return true;
        case kSysTime:
            if (size != 16) {
                return false;
            }
            fixed([&](char* o) { return put_systemtime(o, p); });
            return true;
        case kSid:
            return append_sid(out, p, size);
        case kHexInt32:
            if (size != 4) {
                return false;
            }
            fixed([&](char* o) { return put_hex(o, le32(p)); });
            return true;
        case kHexInt64:
            if (size != 8) {
                return false;
            }
            fixed([&](char* o) { return put_hex(o, le64(p)); });
            return true;
        default:
            return false;
    }
}

std::size_t fixed_item_size(std::uint8_t item_type, std::size_t value_size) {
    switch (item_type) {
        case kInt8:
        case kUInt8:
            return 1;
        case kInt16:
        case kUInt16:
            return 2;
        case kInt32:
        case kUInt32:
        case kReal32:
        case kBool:
        case kHexInt32:
            return 4;
        case kInt64:
        case kUInt64:
        case kReal64:
        case kFileTime:
        case kHexInt64:
            return 8;
        case kGuid:
        case kSysTime:
            return 16;
        case kSizeT:
            // Pointer-sized: 8 bytes from 64-bit writers, 4 when the size rules 8 out.
            return value_size % 8 == 0 ? 8 : 4;
        default:
            return 0;
    }
}

std::optional<std::size_t> next_delimited_item(std::uint8_t item_type, const std::uint8_t* p,
                                               std::size_t size, std::size_t pos) {
    switch (item_type) {
        case kString: {
            std::size_t k = pos;
            while (k + 2 <= size && (p[k] | p[k + 1]) != 0) {
                k += 2;
            }
            return k + 2 <= size ? k + 2 : size;
        }
        case kAnsiString: {
            std::size_t k = pos;
            while (k < size && p[k] != 0) {
                ++k;
            }
            return k < size ? k + 1 : size;
        }
        case kSid: {
            if (size - pos < 8) {
                return std::nullopt;
            }
            const std::size_t item = 8 + 4 * static_cast<std::size_t>(p[pos + 1]);
            if (item > size - pos) {
                return std::nullopt;
            }
            return pos + item;
        }
        default:
            return std::nullopt;
    }
}

std::optional<Ticks> filetime_ticks(std::uint64_t filetime) {
    if (filetime > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return static_cast<Ticks>(filetime) - static_cast<Ticks>(kFiletimeOf1970);
}

std::optional<Ticks> systemtime_ticks(const std::uint8_t* p) {
    const unsigned year = le16(p);
    const unsigned month = le16(p + 2);
    const unsigned day = le16(p + 6);
    const unsigned hour = le16(p + 8);
    const unsigned minute = le16(p + 10);
    const unsigned second = le16(p + 12);
    const unsigned milli = le16(p + 14);
    static constexpr unsigned kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1] || hour > 23 ||
        minute > 59 || second > 59 || milli > 999) {
        return std::nullopt;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) {
        return std::nullopt;
    }
    const std::int64_t days = days_from_civil(year, month, day);
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    return seconds * 10000000 + static_cast<std::int64_t>(milli) * 10000;
}

}  // namespace ravelstone::platform::offline::evtx
