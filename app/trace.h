#pragma once

#include <QString>
#include <QStringList>

#include <concepts>
#include <exception>
#include <string>

namespace ravelstone {

// The build-time trace switch (CMake option RAVELSTONE_DEBUG, off by default).
#ifdef RAVELSTONE_DEBUG
inline constexpr bool DEBUG = true;
#else
inline constexpr bool DEBUG = false;
#endif

namespace trace_detail {
inline QString text(const QString& s) {
    return s;
}
inline QString text(const char* s) {
    return QString::fromUtf8(s);
}
inline QString text(const std::string& s) {
    return QString::fromStdString(s);
}
inline QString text(const std::exception& e) {
    return QString::fromUtf8(e.what());
}
template <std::integral T>
QString text(T value) {
    return QString::number(value);
}
}  // namespace trace_detail

// Writes `parts` separated by single blanks and a line break on standard output, whatever the
// switch says: for the few lines that are always written.
void write_line(const QStringList& parts);

// One trace line on standard output when DEBUG is on; nothing otherwise.
template <typename... Args>
void dprint(const Args&... args) {
    if constexpr (DEBUG) {
        write_line({trace_detail::text(args)...});
    }
}

}  // namespace ravelstone
