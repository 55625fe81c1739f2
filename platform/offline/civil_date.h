/*
 * Converts between calendar dates and day numbers in integer arithmetic that also works at compile
 * time. Both directions count years from 1 March, so that a leap day comes last, and split time
 * into 400-year eras of 146097 days.
 */
#pragma once

// Proleptic Gregorian dates and day counts from 1970-01-01 (Howard Hinnant's algorithms), for
// the log readers' time texts. Standard C++ only.

#include <cstdint>

namespace ravelstone::platform::offline {

struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1;
    unsigned day = 1;
};

constexpr std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years, where plain division rounds toward zero: year -1 gives -400
    // / 400 = -1 and leaves yoe 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the sum before the shift is 4 * 146097 + 135080 = 719468, so that date gets
    // 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr CivilDate civil_from_days(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(civil_from_days(-134774).year == 1601);

}  // namespace ravelstone::platform::offline
