/*
 * Validates a date-time by fixed positions. The date occupies columns 0 to 9, then comes T or t at
 * 10 and the time at 11 to 18. Optional fractional digits follow, then the offset, which must end
 * the text exactly. Every read goes through digits or at, and both check bounds, so text that is
 * too short fails instead of being read past its end.
 */
#include "update/rfc3339.h"

namespace zr::update {
namespace {

// Reads `count` digits at `pos` into value; false when they are not all digits.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
    if (pos + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool at(std::string_view text, std::size_t pos, char c) {
    return pos < text.size() && text[pos] == c;
}

int days_in_month(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // This is the Gregorian rule: 2024 and 2000 are leap years, and 1900 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month is already known to be 1 to 12 here, because valid_date tests that range earlier
    // in its && chain.
    return month == 2 && leap ? 29 : days[month - 1];
}

bool valid_date(std::string_view text) {
    int year = 0;
    int month = 0;
    int day = 0;
    return digits(text, 0, 4, year) && at(text, 4, '-') && digits(text, 5, 2, month) &&
           at(text, 7, '-') && digits(text, 8, 2, day) && month >= 1 && month <= 12 && day >= 1 &&
           day <= days_in_month(year, month);
}

bool valid_time(std::string_view text, std::size_t pos) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    // A second of 60 is accepted, as for a leap second. The date is not checked against real leap
    // seconds.
    return digits(text, pos, 2, hour) && at(text, pos + 2, ':') &&
           digits(text, pos + 3, 2, minute) && at(text, pos + 5, ':') &&
           digits(text, pos + 6, 2, second) && hour <= 23 && minute <= 59 && second <= 60;
}

bool valid_offset(std::string_view text, std::size_t pos) {
    if (at(text, pos, 'Z') || at(text, pos, 'z')) {
        // Z must be the last character, so 2024-05-01T12:30:00Zx fails.
        return pos + 1 == text.size();
    }
    int hour = 0;
    int minute = 0;
    return (at(text, pos, '+') || at(text, pos, '-')) && digits(text, pos + 1, 2, hour) &&
           at(text, pos + 3, ':') && digits(text, pos + 4, 2, minute) && hour <= 23 &&
           minute <= 59 && pos + 6 == text.size();
}

}  // namespace

bool is_rfc3339(std::string_view text) {
    constexpr std::size_t time_start = 11;
    constexpr std::size_t time_end = 19;
    if (!valid_date(text) || !(at(text, 10, 'T') || at(text, 10, 't')) ||
        !valid_time(text, time_start)) {
        return false;
    }
    std::size_t pos = time_end;
    if (at(text, pos, '.')) {
        // At least one digit must follow the dot, so 12:30:00.Z fails.
        std::size_t first = ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            ++pos;
        }
        if (pos == first) {
            return false;
        }
    }
    return valid_offset(text, pos);
}

}  // namespace zr::update
