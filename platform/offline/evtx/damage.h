#pragma once

// How decoding one record gives up: thrown from any depth of the Binary XML decoder and caught
// once per record, which then fails alone.

#include <cstdint>
#include <string>

namespace ravelstone::platform::offline::evtx {

inline constexpr std::uint32_t kNoOffset = 0xFFFFFFFF;

struct Damage {
    std::string what;
    std::uint32_t offset = kNoOffset;  // chunk offset where it was found, when known
};

// `v` as 0x-prefixed lower-case hex, for offsets in messages.
inline std::string hex(std::uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string s = "0x";
    int shift = 60;
    while (shift > 0 && ((v >> shift) & 0xF) == 0) {
        shift -= 4;
    }
    for (; shift >= 0; shift -= 4) {
        s += digits[(v >> shift) & 0xF];
    }
    return s;
}

[[noreturn]] inline void fail(std::uint32_t offset, std::string what) {
    throw Damage{std::move(what), offset};
}

}  // namespace ravelstone::platform::offline::evtx
