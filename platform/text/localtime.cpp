/*
 * Converts between seconds since 1970 and local calendar fields, and prints those fields as text.
 * Both directions rest on the C library's struct tm, whose offsets are added in one and taken off
 * in the other. The date check stands apart and needs no time zone.
 */
#include "platform/text/localtime.h"

#include <ctime>

#include "platform/text/numtext.h"

namespace pelta::text {

std::string formatMeasureTime(const LocalParts& p) {
    return formatC("%d-%02d-%02d %d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
}

std::string formatMeasureTime(std::int64_t seconds) {
    const std::optional<LocalParts> parts = localParts(seconds);
    return parts ? formatMeasureTime(*parts) : std::string();
}

std::optional<LocalParts> localParts(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return std::nullopt;
    // struct tm counts years from 1900 and months from 0, so January 2011 arrives as 111 and 0.
    return LocalParts{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// mktime carries fields that are out of range instead of refusing them: 31 February 2011 becomes 3
// March. Callers that must reject such dates need isCalendarDate first.
std::optional<std::int64_t> localMoment(const LocalParts& p) {
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) && !(p.year == 1969 && p.month == 12 && p.day == 31))
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

bool isCalendarDate(long year, long month, long day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month was checked above, so the index stays within the table. February 1900 has 28 days,
    // February 2000 has 29.
    return day <= (month == 2 && leap ? 29 : kDays[month - 1]);
}

} // namespace pelta::text
