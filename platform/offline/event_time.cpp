/*
 * Turns an event's timestamp text into a tick count and rounds tick counts down to whole seconds.
 * The parser moves one position through the text from left to right: date and clock fields, then
 * an optional fraction, then an optional zone. Each field is checked before any arithmetic, and
 * the parse succeeds only if the position ends exactly at the end of the text.
 */
#include "platform/offline/event_time.h"

#include "platform/offline/civil_date.h"

namespace ravelstone::platform::offline {
namespace {

// Moves `pos` only on success, but `value` may already be overwritten when it fails. Signs and
// spaces are not digits, so they are refused.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
    if (pos + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

// A mismatch leaves `pos` alone, which lets the caller try 'T' and then 't' at the same place.
bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<Ticks> parse_system_time(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!read_digits(text, pos, 4, year) || !expect(text, pos, '-') ||
        !read_digits(text, pos, 2, month) || !expect(text, pos, '-') ||
        !read_digits(text, pos, 2, day) || !(expect(text, pos, 'T') || expect(text, pos, 't')) ||
        !read_digits(text, pos, 2, hour) || !expect(text, pos, ':') ||
        !read_digits(text, pos, 2, minute) || !expect(text, pos, ':') ||
        !read_digits(text, pos, 2, second)) {
        return std::nullopt;
    }
    // The month test must come before the day test: days_in_month indexes its table with `m - 1`.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }
    Ticks fraction = 0;
    if (expect(text, pos, '.')) {
        std::size_t digits = 0;
        // The first digit is worth 1,000,000 ticks and the seventh 1; after that the scale is 0,
        // so further digits are consumed without effect. ".25" gives 2,000,000 + 500,000 ticks.
        Ticks scale = kTicksPerSecond / 10;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
    }
    Ticks offset_seconds = 0;
    if (pos < text.size()) {
        const char zone = text[pos++];
        if (zone == 'Z' || zone == 'z') {
            // UTC
        } else if (zone == '+' || zone == '-') {
            int oh = 0, om = 0;
            if (!read_digits(text, pos, 2, oh) || !expect(text, pos, ':') ||
                !read_digits(text, pos, 2, om) || oh > 23 || om > 59) {
                return std::nullopt;
            }
            offset_seconds = (oh * 3600 + om * 60) * (zone == '+' ? 1 : -1);
        } else {
            return std::nullopt;
        }
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    const std::int64_t days =
        days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The offset is subtracted because local time runs ahead of UTC when it is positive:
    // 12:00+02:00 is 10:00 UTC.
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
    return seconds * kTicksPerSecond + fraction;
}

std::int64_t ticks_to_seconds(Ticks ticks) {
    std::int64_t seconds = ticks / kTicksPerSecond;
    // Division truncates towards zero, so a negative instant with a remainder needs one second
    // less: -1 tick gives 0, then -1.
    if (ticks % kTicksPerSecond < 0) {
        --seconds;
    }
    return seconds;
}

}  // namespace ravelstone::platform::offline
