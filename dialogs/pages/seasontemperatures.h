#pragma once
// The mean air and ground temperatures of a heating season and of the summer
// between two seasons, from the long-term monthly means of a heat-supply
// system and the season's begin and end dates, without windows. The season
// starts in one year and ends in the next; months count 31, 28, 31, 30, 31,
// 30, 31, 31, 30, 31, 30, 31 days (no leap day). Of the end month the first
// days up to the end day heat and the rest are summer; of the begin month the
// first days up to the begin day are summer and the rest heat; when both dates
// lie in one month both rules apply to it.
//
// A date is read as day, month and year ("%d.%d.%d"); a date that does not
// give three numbers, or whose month lies outside 1-12 or whose day lies
// outside its month, counts as not given.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelta::dialogs {

struct SeasonDate {
    int day = 0;
    int month = 0;
    int year = 0;
};

// The date of a date cell's text; nothing when it is not a date of the months above.
std::optional<SeasonDate> parseSeasonDate(std::string_view text);
// Days of month 1-12 as the season counts them.
int seasonMonthDays(int month);

enum class SeasonCheck {
    Ok,
    NoBegin,       // "Не задана дата начала отопительного сезона"
    NoEnd,         // "Не задана дата конца отопительного сезона"
    BeginAfterEnd, // "Дата начала отопительного сезона позже даты его окончания"
};
// The message of a refused season; "" for Ok.
const char* seasonCheckMessage(SeasonCheck check);

// Twelve monthly values, January first.
using MonthlyValues = std::array<double, 12>;

struct SeasonMeans {
    SeasonCheck check = SeasonCheck::Ok;
    int heatingDays = 0;
    int summerDays = 0;
    // The means; nothing for a part of the season without days.
    std::optional<double> airHeating;    // tn_god
    std::optional<double> airSummer;     // tn_god_leto
    std::optional<double> groundHeating; // tg_god
    std::optional<double> groundSummer;  // tg_god_leto
};

// The season of `begin` to `end` over the monthly air and ground means.
SeasonMeans computeSeasonMeans(std::string_view begin, std::string_view end, const MonthlyValues& air,
                               const MonthlyValues& ground);

} // namespace pelta::dialogs
