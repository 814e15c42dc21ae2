/*
 * Tables of texts and dates pin down parseDate, formatDate and oleDaySerial. Both directions of
 * the text conversion are compared, and formatted dates are parsed back to prove that nothing is
 * lost.
 */
#include "results/datetext.h"

#include <gtest/gtest.h>

namespace pelta::results {
namespace {

// A fixed day passed as the fallback, so the empty text's result does not depend on the clock.
const CalendarDate kToday{2026, 12, 12};

TEST(DateText, ParseTable) {
    struct Case {
        const char* text;
        std::optional<CalendarDate> date;
    };
    // Two-digit years turn at 50: "1.1.49" is 2049, "1.1.50" is 1950.
    const std::vector<Case> cases = {
        {"5.3.15", CalendarDate{2015, 3, 5}},
        {"5.3.75", CalendarDate{1975, 3, 5}},
        {"5.03.2015", CalendarDate{2015, 3, 5}},
        {"1.1.49", CalendarDate{2049, 1, 1}},
        {"1.1.50", CalendarDate{1950, 1, 1}},
        {"31.12.99", CalendarDate{1999, 12, 31}},
        {"29.2.2024", CalendarDate{2024, 2, 29}},
        {"", kToday},
        {"5.3", std::nullopt},
        {"5032015", std::nullopt},
        {"31.2.2015", std::nullopt},
        {"0.3.2015", std::nullopt},
        {"5.13.2015", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDate(c.text, kToday), c.date) << '"' << c.text << '"';
}

TEST(DateText, FormatTable) {
    // The month is padded to two digits, the day is not.
    EXPECT_EQ(formatDate({2015, 3, 5}), "5.03.2015");
    EXPECT_EQ(formatDate({1999, 12, 31}), "31.12.1999");
    EXPECT_EQ(formatDate({2026, 1, 1}), "1.01.2026");
    // What formatDate writes parses back to the same day.
    for (const CalendarDate date :
         {CalendarDate{2015, 3, 5}, CalendarDate{1901, 7, 9}, CalendarDate{2049, 11, 30}})
        EXPECT_EQ(parseDate(formatDate(date), kToday), date);
}

TEST(DateText, OleDaySerials) {
    // Day 0 is 30 December 1899; 1 January 1900 is 2; 5 March 2015 is 42068.
    EXPECT_EQ(oleDaySerial({1899, 12, 30}), 0);
    EXPECT_EQ(oleDaySerial({1900, 1, 1}), 2);
    // 1 January 2015 is 42005; 31 + 28 + 4 days later gives 42068.
    EXPECT_EQ(oleDaySerial({2015, 3, 5}), 42068);
}

} // namespace
} // namespace pelta::results
