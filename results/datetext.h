#pragma once
// Dates as the small date controls show and read them: "5.03.2015" (day
// without a leading zero, month with two digits, the year in full), and the
// reading of "d.m.y" with two-digit years (50..99 as 19xx, 0..49 as 20xx).

#include <optional>
#include <string>

namespace pelta::results {

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const CalendarDate&) const = default;
};

std::string formatDate(const CalendarDate& date);

// The date in `text` ("d.m.y"); an empty text is read as `today`. Nothing
// when the text has fewer than two points or names no real day.
std::optional<CalendarDate> parseDate(const std::string& text, const CalendarDate& today);

// Days since 30 December 1899 (the OLE date serial) of a date's whole day.
long oleDaySerial(const CalendarDate& date);

} // namespace pelta::results
