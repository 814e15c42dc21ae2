/*
 * Converts between OLE dates, calendar parts and text. Both directions go through a day count from
 * 1970-01-01, shifted by the OLE epoch, with the time of day handled apart as seconds. Text is
 * parsed into parts, checked, and only then turned into a number; the current time takes the same
 * route from the clock without the check. Before 1899-12-30 the whole days are negative while the
 * time still runs forward, so the sign needs care wherever day and time are joined or split.
 */
#include "platform/dao/oledate.h"

#include <cmath>
#include <ctime>

#include "platform/text/numtext.h"

namespace pelta::dao {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // Division in C++ truncates toward zero; taking off 399 first makes it round down, so year -1
    // falls in era -1 and yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: 1 March gives 0, and 30 December gives (153 * 9 + 2) / 5 + 29 =
    // 304.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Comes to -25569, so 1970-01-01 is OLE date 25569.
const std::int64_t kOleEpoch = daysFromCivil(1899, 12, 30);

// Stops after maxDigits and leaves further digits for the caller's separator test to refuse. The
// largest limit used, 9, also keeps n within an int.
bool readInt(std::string_view s, std::size_t& pos, int maxDigits, int& out) {
    int n = 0, digits = 0;
    while (pos < s.size() && digits < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        n = n * 10 + (s[pos] - '0');
        ++pos;
        ++digits;
    }
    out = n;
    return digits > 0;
}

bool validParts(const DateTimeParts& p) {
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
        p.minute > 59 || p.second < 0 || p.second > 59)
        return false;
    int y, m, d;
    // A day the month lacks comes back as another date: 2023-02-29 returns as 2023-03-01, so the
    // comparison fails.
    civilFromDays(daysFromCivil(p.year, p.month, p.day), y, m, d);
    return d == p.day && m == p.month;
}

} // namespace

// Both bounds are open because a time moves a negative date away from zero: noon on the first day
// is -657434.5. NaN fails both comparisons and is out of range.
bool oleDateInRange(double oleDate) {
    // -657434 is 100-01-01; the day after 9999-12-31 is 2958466.
    return oleDate > -657435.0 && oleDate < 2958466.0;
}

double oleDateFromParts(const DateTimeParts& p) {
    const double day = static_cast<double>(
        daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kOleEpoch);
    const double time = (p.hour * 3600.0 + p.minute * 60.0 + p.second) / 86400.0;
    // 1899-12-28 12:00 is day -2 with time 0.5 and gives -2.5, not -1.5.
    return day >= 0 ? day + time : day - time;
}

// Expects a value that oleDateInRange accepts; it makes no test of its own.
DateTimeParts partsFromOleDate(double oleDate) {
    double dayPart = std::trunc(oleDate);
    double frac = std::fabs(oleDate - dayPart);
    // Most times have no exact binary fraction, so truncating could lose a second where rounding
    // does not.
    auto seconds = static_cast<std::int64_t>(std::llround(frac * 86400.0));
    if (seconds >= 86400) {
        seconds -= 86400;
        dayPart += oleDate >= 0 ? 1 : -1;
    }
    DateTimeParts p;
    civilFromDays(static_cast<std::int64_t>(dayPart) + kOleEpoch, p.year, p.month, p.day);
    p.hour = static_cast<int>(seconds / 3600);
    p.minute = static_cast<int>(seconds / 60 % 60);
    p.second = static_cast<int>(seconds % 60);
    return p;
}

std::string oleDateToIso(double oleDate) {
    const DateTimeParts p = partsFromOleDate(oleDate);
    return text::formatC("%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
}

// The character after the first number selects the form: '-' for ISO, '/' for month first, ':' for
// a time alone. Whatever remains unread at the end makes the whole text invalid.
std::optional<double> oleDateFromText(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    DateTimeParts p;
    std::size_t pos = 0;
    int a = 0, b = 0, c = 0;
    if (!readInt(s, pos, 4, a))
        return std::nullopt;
    if (pos < s.size() && s[pos] == '-' && pos == 4) {
        ++pos;
        if (!readInt(s, pos, 2, b) || pos >= s.size() || s[pos] != '-')
            return std::nullopt;
        ++pos;
        if (!readInt(s, pos, 2, c))
            return std::nullopt;
        p.year = a, p.month = b, p.day = c;
    } else if (pos < s.size() && s[pos] == '/') {
        ++pos;
        if (!readInt(s, pos, 2, b) || pos >= s.size() || s[pos] != '/')
            return std::nullopt;
        ++pos;
        if (!readInt(s, pos, 4, c))
            return std::nullopt;
        // Years below 100 are given a century: 29 becomes 2029 and 30 becomes 1930.
        p.month = a, p.day = b, p.year = c < 100 ? (c < 30 ? 2000 + c : 1900 + c) : c;
    } else if (pos < s.size() && s[pos] == ':') {
        // A time alone is a time on 1899-12-30.
        pos = 0;
        p.year = 1899, p.month = 12, p.day = 30;
        // Enters the time part beyond the separator test, as no date stands before it. The hour is
        // read again from the start, now with at most two digits.
        goto time;
    } else {
        return std::nullopt;
    }
    if (pos < s.size()) {
        if (s[pos] != ' ' && s[pos] != 'T')
            return std::nullopt;
        ++pos;
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
    time:
        if (!readInt(s, pos, 2, p.hour) || pos >= s.size() || s[pos] != ':')
            return std::nullopt;
        ++pos;
        if (!readInt(s, pos, 2, p.minute))
            return std::nullopt;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!readInt(s, pos, 2, p.second))
                return std::nullopt;
            if (pos < s.size() && s[pos] == '.') {
                ++pos;
                int ignored;
                // The fraction is dropped, not rounded: 10:00:00.999 reads as 10:00:00.
                readInt(s, pos, 9, ignored);
            }
        }
        if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z'))
            ++pos;
        if (pos != s.size())
            return std::nullopt;
    }
    // The digit limits alone would let through month 13 or hour 99.
    if (!validParts(p))
        return std::nullopt;
    return oleDateFromParts(p);
}

double oleDateNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return oleDateFromParts({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

double oleDateToday() {
    // floor removes the time only for dates from 1899-12-30 on, which the clock gives; -1.25 would
    // become -2, a day too early.
    return std::floor(oleDateNow());
}

} // namespace pelta::dao
