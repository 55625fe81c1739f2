#pragma once

// Typed substitution values of the demo's events. Every value is held as the text that
// exported XML shows; these functions turn that text into the bytes of its binary type, and
// accept only the canonical text of the type, so that rendering the bytes gives the text back.

#include <cstdint>
#include <optional>
#include <string_view>

#include "event_writer.h"
#include "evtx_format.h"

namespace ravelstone::demo::evtx {

// The type a template declares for a payload value of this kind.
inline std::uint8_t declaredType(Kind kind) {
    switch (kind) {
        case Kind::String:
            return kString;
        case Kind::Int32:
            return kInt32;
        case Kind::UInt8:
            return kUInt8;
        case Kind::UInt16:
            return kUInt16;
        case Kind::UInt32:
            return kUInt32;
        case Kind::UInt64:
            return kUInt64;
        case Kind::HexInt32:
            return kHexInt32;
        case Kind::HexInt64:
            return kHexInt64;
        case Kind::Pointer:
            return kSizeT;
        case Kind::Bool:
            return kBool;
        case Kind::Guid:
            return kGuid;
        case Kind::Sid:
            return kSid;
    }
    return kString;
}

// Decimal without sign or leading zeros, at most `max`.
inline std::optional<std::uint64_t> parseDecimal(std::string_view s, std::uint64_t max) {
    if (s.empty() || s.size() > 20 || (s.size() > 1 && s[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const std::uint64_t digit = std::uint64_t(c - '0');
        if (v > (max - digit) / 10) {
            return std::nullopt;
        }
        v = v * 10 + digit;
    }
    return v;
}

// "0x" and lower-case hex digits without leading zeros, as Windows renders HexInt32/64.
inline std::optional<std::uint64_t> parseHex(std::string_view s, int maxDigits) {
    if (s.size() < 3 || s.size() > std::size_t(2 + maxDigits) || s[0] != '0' || s[1] != 'x' ||
        (s.size() > 3 && s[2] == '0')) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    for (const char c : s.substr(2)) {
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        }
        if (d < 0) {
            return std::nullopt;
        }
        v = v << 4 | std::uint64_t(d);
    }
    return v;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in either case; `lowerOnly` demands the lower
// case that the current renderer writes back.
inline bool parseGuid(std::string_view s, std::uint8_t out[16], bool lowerOnly) {
    if (s.size() != 38 || s.front() != '{' || s.back() != '}') {
        return false;
    }
    std::uint8_t raw[16];
    int n = 0;
    for (std::size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (s[i] != '-') {
                return false;
            }
            continue;
        }
        const char c = s[i];
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F' && !lowerOnly) {
            d = c - 'A' + 10;
        }
        if (d < 0) {
            return false;
        }
        if (n % 2 == 0) {
            raw[n / 2] = static_cast<std::uint8_t>(d << 4);
        } else {
            raw[n / 2] |= static_cast<std::uint8_t>(d);
        }
        ++n;
    }
    // Data1, Data2 and Data3 are stored little-endian, Data4 as written.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) {
        out[i] = raw[order[i]];
    }
    return true;
}

// "S-1-<authority>-<sub>..." with decimal parts: the binary SID (revision, count, 48-bit
// big-endian authority, little-endian 32-bit sub-authorities) into `out`.
inline bool appendSid(Bytes& out, std::string_view s) {
    if (s.substr(0, 4) != "S-1-") {
        return false;
    }
    s.remove_prefix(4);
    std::uint64_t parts[16];
    int n = 0;
    while (true) {
        const std::size_t dash = s.find('-');
        if (n == 16) {
            return false;
        }
        // Authorities past 32 bits render in hex; the demo's SIDs never have one.
        const std::optional<std::uint64_t> v = parseDecimal(s.substr(0, dash), 0xFFFFFFFFu);
        if (!v) {
            return false;
        }
        parts[n++] = *v;
        if (dash == std::string_view::npos) {
            break;
        }
        s.remove_prefix(dash + 1);
    }
    out.u8(1);
    out.u8(static_cast<std::uint8_t>(n - 1));
    for (int shift = 40; shift >= 0; shift -= 8) {
        out.u8(static_cast<std::uint8_t>(parts[0] >> shift));
    }
    for (int i = 1; i < n; ++i) {
        out.u32(static_cast<std::uint32_t>(parts[i]));
    }
    return true;
}

// Writes `text` as a value of `kind` and returns the value's type, or nothing (and writes
// nothing) when the text is not that kind's canonical form.
inline std::optional<std::uint8_t> appendTyped(Bytes& out, Kind kind, std::string_view text) {
    switch (kind) {
        case Kind::String:
            return std::nullopt;
        case Kind::Int32: {
            const bool negative = !text.empty() && text[0] == '-';
            const std::optional<std::uint64_t> v = parseDecimal(
                negative ? text.substr(1) : text, negative ? 0x80000000u : 0x7FFFFFFFu);
            if (!v || (negative && *v == 0)) {
                return std::nullopt;
            }
            out.u32(static_cast<std::uint32_t>(negative ? 0 - *v : *v));
            return kInt32;
        }
        case Kind::UInt8:
            if (const auto v = parseDecimal(text, 0xFF)) {
                out.u8(static_cast<std::uint8_t>(*v));
                return kUInt8;
            }
            return std::nullopt;
        case Kind::UInt16:
            if (const auto v = parseDecimal(text, 0xFFFF)) {
                out.u16(static_cast<std::uint16_t>(*v));
                return kUInt16;
            }
            return std::nullopt;
        case Kind::UInt32:
            if (const auto v = parseDecimal(text, 0xFFFFFFFFu)) {
                out.u32(static_cast<std::uint32_t>(*v));
                return kUInt32;
            }
            return std::nullopt;
        case Kind::UInt64:
            if (const auto v = parseDecimal(text, ~std::uint64_t(0))) {
                out.u64(*v);
                return kUInt64;
            }
            return std::nullopt;
        case Kind::HexInt32:
            if (const auto v = parseHex(text, 8)) {
                out.u32(static_cast<std::uint32_t>(*v));
                return kHexInt32;
            }
            return std::nullopt;
        case Kind::HexInt64:
        case Kind::Pointer:  // Windows stores these as HexInt64 behind a SizeT declaration
            if (const auto v = parseHex(text, 16)) {
                out.u64(*v);
                return kHexInt64;
            }
            return std::nullopt;
        case Kind::Bool:
            if (text == "true" || text == "false") {
                out.u32(text == "true" ? 1 : 0);
                return kBool;
            }
            return std::nullopt;
        case Kind::Guid: {
            std::uint8_t g[16];
            if (!parseGuid(text, g, true)) {
                return std::nullopt;
            }
            out.raw(g, 16);
            return kGuid;
        }
        case Kind::Sid:
            if (appendSid(out, text)) {
                return kSid;
            }
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace ravelstone::demo::evtx
