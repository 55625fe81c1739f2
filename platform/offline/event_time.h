#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ravelstone::platform::offline {

// Instants as 100-nanosecond ticks since 1970-01-01 00:00:00 UTC: the resolution of an event's
// SystemTime, so comparing two instants never loses a fraction the event carries.
using Ticks = std::int64_t;

inline constexpr Ticks kTicksPerSecond = 10'000'000;

// Reads "YYYY-MM-DDTHH:MM:SS", optionally followed by a fraction of a second (any number of
// digits, beyond the seventh ignored) and a zone ("Z" or "+HH:MM"/"-HH:MM"). A text without a
// zone is UTC. Nothing may follow. Out-of-range fields give nothing.
std::optional<Ticks> parse_system_time(std::string_view text);

// Whole seconds since 1970 of an instant, rounded towards the past.
std::int64_t ticks_to_seconds(Ticks ticks);

}  // namespace ravelstone::platform::offline
