/*
 * Splits a year into a heating season and a summer and averages monthly air and ground
 * temperatures over both. computeSeasonMeans parses the two dates, stops with a check value at the
 * first problem, then walks the twelve months and adds a month's days to one season or, in a
 * border month, shares them out. The year in a date is read but plays no part in the counts.
 */
#include "dialogs/pages/seasontemperatures.h"

#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

// February has 28 days here whatever the year, so parseSeasonDate refuses 29.02.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// One "%d" of a scanf: blanks, a sign and digits; nothing when no digit.
std::optional<int> scanNumber(std::string_view& text) {
    std::size_t used = 0;
    const long value = text::parseLong(text, &used);
    if (used == 0)
        return std::nullopt;
    // The view moves forward only when digits were read, so the next scan goes on where this one
    // stopped.
    text.remove_prefix(used);
    return static_cast<int>(value);
}

bool scanPoint(std::string_view& text) {
    if (text.empty() || text.front() != '.')
        return false;
    text.remove_prefix(1);
    return true;
}

// Totals weighted by days: 10 days at 2 and 20 days at 5 make 120, and 120 / 30 gives the mean 4.
struct Sums {
    double air = 0;
    double ground = 0;
    int days = 0;
    void add(int count, double a, double g) {
        air += count * a;
        ground += count * g;
        days += count;
    }
};

} // namespace

int seasonMonthDays(int month) {
    return month >= 1 && month <= 12 ? kMonthDays[month - 1] : 0;
}

std::optional<SeasonDate> parseSeasonDate(std::string_view text) {
    SeasonDate date;
    const auto day = scanNumber(text);
    if (!day || !scanPoint(text))
        return std::nullopt;
    const auto month = scanNumber(text);
    if (!month || !scanPoint(text))
        return std::nullopt;
    const auto year = scanNumber(text);
    if (!year)
        return std::nullopt;
    date.day = *day;
    date.month = *month;
    date.year = *year;
    // The month is tested before the day, so seasonMonthDays gets a month from 1 to 12. Text after
    // the year is not looked at.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > seasonMonthDays(date.month))
        return std::nullopt;
    return date;
}

const char* seasonCheckMessage(SeasonCheck check) {
    switch (check) {
    case SeasonCheck::NoBegin:
        return "Не задана дата начала отопительного сезона";
    case SeasonCheck::NoEnd:
        return "Не задана дата конца отопительного сезона";
    case SeasonCheck::BeginAfterEnd:
        return "Дата начала отопительного сезона позже даты его окончания";
    case SeasonCheck::Ok:
        break;
    }
    return "";
}

// An unreadable date is reported like a missing one, begin before end.
SeasonMeans computeSeasonMeans(std::string_view begin, std::string_view end, const MonthlyValues& air,
                               const MonthlyValues& ground) {
    SeasonMeans means;
    const std::optional<SeasonDate> first = parseSeasonDate(begin);
    if (!first) {
        means.check = SeasonCheck::NoBegin;
        return means;
    }
    const std::optional<SeasonDate> last = parseSeasonDate(end);
    if (!last) {
        means.check = SeasonCheck::NoEnd;
        return means;
    }
    // The season runs over New Year: begin month 10 with end month 5 goes on, 4 with 5 stops here.
    if (first->month < last->month) {
        means.check = SeasonCheck::BeginAfterEnd;
        return means;
    }
    const int beginMonth = first->month;
    const int endMonth = last->month;
    Sums heating;
    Sums summer;
    for (int m = 1; m <= 12; ++m) {
        const int days = seasonMonthDays(m);
        const double a = air[static_cast<std::size_t>(m - 1)];
        const double g = ground[static_cast<std::size_t>(m - 1)];
        if (m < endMonth || m > beginMonth)
            heating.add(days, a, g);
        if (m > endMonth && m < beginMonth)
            summer.add(days, a, g);
        // For a season from 05.10 to 10.05, May gives 10 days to heating and 21 to summer, October
        // 5 to summer and 26 to heating; with the whole months that makes 217 and 148.
        if (m == endMonth) {
            heating.add(last->day, a, g);
            summer.add(days - last->day, a, g);
        }
        if (m == beginMonth) {
            summer.add(first->day, a, g);
            heating.add(days - first->day, a, g);
        }
    }
    means.heatingDays = heating.days;
    means.summerDays = summer.days;
    // A season without days skips the division and leaves its means as SeasonMeans set them.
    if (heating.days > 0) {
        means.airHeating = heating.air / heating.days;
        means.groundHeating = heating.ground / heating.days;
    }
    if (summer.days > 0) {
        means.airSummer = summer.air / summer.days;
        means.groundSummer = summer.ground / summer.days;
    }
    return means;
}

} // namespace pelta::dialogs
