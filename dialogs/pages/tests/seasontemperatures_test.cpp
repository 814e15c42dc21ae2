// The season means: the days of each part and the four means, checked by a
// walk over the days of the year (rules apart from the month sums) and by the
// figures worked out by hand; the refusals of the dates.

#include <gtest/gtest.h>

#include "dialogs/pages/seasontemperatures.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {
namespace {

// Moscow's monthly means of the shipped monthly row.
const MonthlyValues kAir = {-6.5, -6.7, -1.0, 6.7, 13.2, 17.0, 19.2, 17.0, 11.3, 5.6, -1.2, -5.2};
const MonthlyValues kGround = {3.9, 3.2, 2.8, 3.3, 6.0, 9.6, 12.2, 13.4, 12.5, 10.3, 7.6, 5.5};

std::string oneDecimal(const std::optional<double>& value) {
    return value ? text::formatC("%.1f", *value) : std::string("-");
}

struct Walk {
    int heatingDays = 0, summerDays = 0;
    double heatingAir = 0, summerAir = 0, heatingGround = 0, summerGround = 0;
};

// Day by day over a year without leap day: a day heats from the day after the
// begin day to the end day of the next year (begin and end in different months).
Walk walkDays(int beginDay, int beginMonth, int endDay, int endMonth) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    Walk walk;
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= days[month - 1]; ++day) {
            const bool afterBegin = month > beginMonth || (month == beginMonth && day > beginDay);
            const bool beforeEnd = month < endMonth || (month == endMonth && day <= endDay);
            const double air = kAir[static_cast<std::size_t>(month - 1)];
            const double ground = kGround[static_cast<std::size_t>(month - 1)];
            if (afterBegin || beforeEnd) {
                ++walk.heatingDays;
                walk.heatingAir += air;
                walk.heatingGround += ground;
            } else {
                ++walk.summerDays;
                walk.summerAir += air;
                walk.summerGround += ground;
            }
        }
    return walk;
}

TEST(SeasonMeans, DaysAndMeansAgreeWithADayByDayWalk) {
    struct Case {
        const char* begin;
        const char* end;
        int beginDay, beginMonth, endDay, endMonth;
    };
    const Case cases[] = {
        {"15.10.2006", "15.04.2007", 15, 10, 15, 4},
        {"1.10.2006", "30.04.2007", 1, 10, 30, 4},
        {"31.12.2006", "1.01.2007", 31, 12, 1, 1},
        {" 28.09.2025", "05.05.2026 12:00", 28, 9, 5, 5}, // blanks before, anything after the year
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begin);
        const SeasonMeans means = computeSeasonMeans(c.begin, c.end, kAir, kGround);
        ASSERT_EQ(means.check, SeasonCheck::Ok);
        const Walk walk = walkDays(c.beginDay, c.beginMonth, c.endDay, c.endMonth);
        EXPECT_EQ(means.heatingDays, walk.heatingDays);
        EXPECT_EQ(means.summerDays, walk.summerDays);
        EXPECT_EQ(means.heatingDays + means.summerDays, 365);
        EXPECT_NEAR(*means.airHeating, walk.heatingAir / walk.heatingDays, 1e-9);
        EXPECT_NEAR(*means.airSummer, walk.summerAir / walk.summerDays, 1e-9);
        EXPECT_NEAR(*means.groundHeating, walk.heatingGround / walk.heatingDays, 1e-9);
        EXPECT_NEAR(*means.groundSummer, walk.summerGround / walk.summerDays, 1e-9);
    }
}

TEST(SeasonMeans, HandWorkedSeasons) {
    struct Case {
        const char* begin;
        const char* end;
        int heatingDays, summerDays;
        const char *tnGod, *tnGodLeto, *tgGod, *tgGodLeto;
    };
    const Case cases[] = {
        // October: 15 summer and 16 heating days; April: 15 and 15.
        {"15.10.2006", "15.04.2007", 182, 183, "-2.3", "14.0", "5.0", "10.1"},
        // One month at both ends: March counts 10 + 11 heating and 21 + 20
        // summer days, so the summer is March alone.
        {"20.03.2006", "10.03.2007", 355, 41, "6.0", "-1.0", "7.7", "2.8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begin);
        const SeasonMeans means = computeSeasonMeans(c.begin, c.end, kAir, kGround);
        ASSERT_EQ(means.check, SeasonCheck::Ok);
        EXPECT_EQ(means.heatingDays, c.heatingDays);
        EXPECT_EQ(means.summerDays, c.summerDays);
        EXPECT_EQ(oneDecimal(means.airHeating), c.tnGod);
        EXPECT_EQ(oneDecimal(means.airSummer), c.tnGodLeto);
        EXPECT_EQ(oneDecimal(means.groundHeating), c.tgGod);
        EXPECT_EQ(oneDecimal(means.groundSummer), c.tgGodLeto);
    }
}

TEST(SeasonMeans, DatesThatAreNotGivenOrOutOfOrder) {
    struct Case {
        const char* begin;
        const char* end;
        SeasonCheck check;
    };
    const Case cases[] = {
        {"", "15.04.2007", SeasonCheck::NoBegin},
        {"15.10", "15.04.2007", SeasonCheck::NoBegin},
        {"15.13.2006", "15.04.2007", SeasonCheck::NoBegin},
        {"0.10.2006", "15.04.2007", SeasonCheck::NoBegin},
        {"32.10.2006", "15.04.2007", SeasonCheck::NoBegin},
        {"15.10.2006", "", SeasonCheck::NoEnd},
        {"15.10.2006", "31.04.2007", SeasonCheck::NoEnd}, // April has 30 days: no negative summer
        {"15.10.2006", "29.02.2008", SeasonCheck::NoEnd}, // the season's February has 28
        {"", "31.04.2007", SeasonCheck::NoBegin},         // the begin date is asked first
        {"15.04.2007", "15.10.2007", SeasonCheck::BeginAfterEnd},
        {"10.03.2006", "20.03.2007", SeasonCheck::Ok}, // equal months pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.begin) + " " + c.end);
        const SeasonMeans means = computeSeasonMeans(c.begin, c.end, kAir, kGround);
        EXPECT_EQ(means.check, c.check);
        if (c.check != SeasonCheck::Ok)
            EXPECT_FALSE(means.airHeating || means.airSummer || means.groundHeating || means.groundSummer);
    }
    EXPECT_STREQ(seasonCheckMessage(SeasonCheck::NoBegin), "Не задана дата начала отопительного сезона");
    EXPECT_STREQ(seasonCheckMessage(SeasonCheck::NoEnd), "Не задана дата конца отопительного сезона");
    EXPECT_STREQ(seasonCheckMessage(SeasonCheck::BeginAfterEnd),
                 "Дата начала отопительного сезона позже даты его окончания");
}

} // namespace
} // namespace pelta::dialogs
