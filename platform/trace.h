#pragma once

// Trace lines: the build-time switch and dprint, in standard C++ so that every layer, the
// platform's included, writes them the same way. A layer whose values are of other types (Qt's
// texts) teaches dprint to write them by specialising trace_detail::Text before it calls it.

#include <concepts>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace ravelstone {

// The build-time trace switch (CMake option RAVELSTONE_DEBUG, off by default).
#ifdef RAVELSTONE_DEBUG
inline constexpr bool DEBUG = true;
#else
inline constexpr bool DEBUG = false;
#endif

namespace trace_detail {

// How a value of type T is written in a trace line, as UTF-8.
template <typename T>
struct Text;

template <>
struct Text<std::string> {
    static std::string of(const std::string& s) { return s; }
};
template <>
struct Text<std::string_view> {
    static std::string of(std::string_view s) { return std::string(s); }
};
template <>
struct Text<const char*> {
    static std::string of(const char* s) { return s ? s : ""; }
};
template <std::size_t N>
struct Text<char[N]> {
    static std::string of(const char (&s)[N]) { return std::string(s); }
};
template <std::derived_from<std::exception> E>
struct Text<E> {
    static std::string of(const E& e) { return e.what(); }
};
template <std::integral T>
struct Text<T> {
    static std::string of(T value) { return std::to_string(value); }
};

}  // namespace trace_detail

// Writes `parts` separated by single blanks and a line break on standard output, whatever the
// switch says: for the few lines that are always written.
void write_line(const std::vector<std::string>& parts);

// One trace line on standard output when DEBUG is on; nothing otherwise.
template <typename... Args>
void dprint(const Args&... args) {
    if constexpr (DEBUG) {
        write_line({trace_detail::Text<Args>::of(args)...});
    }
}

}  // namespace ravelstone
