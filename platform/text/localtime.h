#pragma once
// Moments as the programs name them to one another: seconds since 1970, shown
// in local time as "2011-01-05 3:00:00" (hour without a leading zero). The
// time zone is the process's (TZ), so tests choose it by setting TZ.

#include <cstdint>
#include <optional>
#include <string>

namespace pelta::text {

struct LocalParts {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "%d-%02d-%02d %d:%02d:%02d" of the parts.
std::string formatMeasureTime(const LocalParts& parts);
// The same of a moment in local time; empty when local time cannot represent it.
std::string formatMeasureTime(std::int64_t seconds);

// The local date and time of a moment; none when it cannot be represented.
std::optional<LocalParts> localParts(std::int64_t seconds);
// The moment of a local date and time (daylight saving decided by the
// system); none when it cannot be represented.
std::optional<std::int64_t> localMoment(const LocalParts& parts);

// True when day, month and year name a real day of the years 100 to 9999.
bool isCalendarDate(long year, long month, long day);

} // namespace pelta::text
