#pragma once

namespace ravelstone::test_support {

// Sets the process's local time zone (an IANA name such as "UTC" or "Europe/Berlin"). Call it
// first thing in main, before the application object reads the zone.
void use_time_zone(const char* zone);

}  // namespace ravelstone::test_support
