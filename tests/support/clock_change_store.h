#pragma once

#include <QString>

namespace ravelstone::test {

// A System log, as one XML export, with events around the two clock changes of 2024 in Central
// Europe (read it with the local zone Europe/Berlin). Each event's message tells which pass of
// the local time it is: "a" the first and "b" the second pass of the hour shown twice, "-" a
// time shown once.
// - 31 March, 02:00-03:00 skipped: 01:59:59 -, 03:00:00 -, 03:20:00 -.
// - 27 October, 02:00-03:00 shown twice: 02:10:00 a; 02:40:00 a to 02:56:00 a every 4 minutes
//   (5 events); 02:00:00 b to 02:33:10 b every 10 seconds (200 events); 03:00:00 -, 03:10:00 -,
//   03:20:00 -.
// Returns false when the file cannot be written.
bool write_clock_change_store(const QString& folder);

// The number of events of the second pass, every 10 seconds from 02:00:00.
inline constexpr int kSecondPassEvents = 200;

}  // namespace ravelstone::test
