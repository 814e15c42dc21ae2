/*
 * Converts calendar dates to and from the short text of the date controls, and to a day number.
 * formatDate and parseDate agree on the order day, month, year, and parseDate relies on that when
 * it reads today's date through formatDate.
 */
#include "results/datetext.h"

#include "platform/text/numtext.h"

#include <chrono>

namespace pelta::results {

std::string formatDate(const CalendarDate& date) {
    return text::formatC("%d.%02d.%02d", date.day, date.month, date.year);
}

std::optional<CalendarDate> parseDate(const std::string& text, const CalendarDate& today) {
    // Today takes the same path as typed text, so both get the same checks.
    const std::string source = text.empty() ? formatDate(today) : text;
    const std::size_t first = source.find('.');
    if (first == std::string::npos)
        return std::nullopt;
    const std::size_t second = source.find('.', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    CalendarDate date;
    date.day = text::atoiC(std::string_view(source).substr(0, first));
    date.month = text::atoiC(std::string_view(source).substr(first + 1, second - first - 1));
    date.year = text::atoiC(std::string_view(source).substr(second + 1));
    // "5.3.49" becomes 2049 and "5.3.50" becomes 1950; years from 100 up stay as typed.
    if (date.year < 100)
        date.year += date.year > 49 ? 1900 : 2000;
    // A day the calendar does not have (31.02, 0.5) is no date: the control keeps its own.
    const std::chrono::year_month_day check{std::chrono::year(date.year),
                                            std::chrono::month(static_cast<unsigned>(date.month)),
                                            std::chrono::day(static_cast<unsigned>(date.day))};
    if (date.month < 1 || date.day < 1 || !check.ok())
        return std::nullopt;
    return date;
}

// Counts whole days from the epoch: 31.12.1899 gives 1, 5.03.2015 gives 42068, and earlier dates
// are negative. The date must be a real one, as parseDate returns it.
long oleDaySerial(const CalendarDate& date) {
    using namespace std::chrono;
    const sys_days day{year(date.year) / month(static_cast<unsigned>(date.month)) /
                       std::chrono::day(static_cast<unsigned>(date.day))};
    const sys_days epoch{year(1899) / December / 30};
    return static_cast<long>((day - epoch).count());
}

} // namespace pelta::results
