#pragma once

// How many cores the offline reader spreads its work over: the machine's, unless tests or
// benches set another number to see how work and memory scale with it.

namespace ravelstone::platform::offline {

// At least 1.
unsigned core_count();
// Process-wide, read whenever work is spread; 0 gives the machine's count back.
void set_core_count(unsigned cores);

}  // namespace ravelstone::platform::offline
