#pragma once

#include <QString>

#include <limits>
#include <optional>

namespace ravelstone {

// The rules of the Max Records value, without widgets: the +/- steps, the typed value and the
// start-up default the settings keep.

inline constexpr int kRecordsStep = 10;
inline constexpr int kFewestRecords = 10;    // never below
inline constexpr int kDefaultRecords = 100;  // at first start and after Reset
inline constexpr int kMostRecords = std::numeric_limits<int>::max();

// "+": ten more; at the top of the range the value stays (no wrap-around).
int records_after_increase(int value);

// "-": ten fewer when above 10, never below 10; at 10 and below the value stays.
int records_after_decrease(int value);

// A typed value: decimal digits, optionally grouped by commas ("1,000"), blanks around; from
// kFewestRecords to kMostRecords. `error` says why a text was refused.
struct RecordsParse {
    std::optional<int> value;
    QString error;  // non-empty exactly when refused
};
RecordsParse parse_max_records(const QString& text);

}  // namespace ravelstone
