#pragma once
// The inputs of the heat-loss mode, read once per run straight from the
// scheme database (one pass per table; the mode needs no network model), and
// the six input checks. The first four checks block the mode (thermal-error
// flag); the pipe-section and consumer checks only warn.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::engine {
class RunContext;
}

namespace pelta::engine::heatloss {

// The heating season: from the start date in one year to the end date in the next.
struct HeatingSeason {
    int startDay = 15;
    int startMonth = 10;
    int endDay = 15;
    int endMonth = 4;
};

// One row of "GT_Месячные температуры воздуха и грунта" (index 0 = January).
struct MonthlyTemperatures {
    std::array<double, 12> air{};
    std::array<double, 12> ground{};
};

// One row of "GO_Месячный график работы источника".
struct SourceSchedule {
    std::array<double, 12> days{};   // length_m: operating days
    std::array<bool, 12> daysSet{};  // length_m not empty
    std::array<double, 12> supply{}; // t1_m
    std::array<double, 12> ret{};    // t2_m
};

// The columns of "Участок теплопровода" the mode reads.
struct PipeSectionRow {
    std::string kod_p, kod1, uzel1, pr1, kod2, uzel2, pr2, name_calctpr, name_typ;
    int truba = 0, kolwork = 0, kod_owner = 0;
    double diametr = 0.0, tol = 0.0, diametr_usl = 0.0, dlina = 0.0, kti = 0.0;
    std::optional<int> year; // of dateend; none when the date is empty

    double outerDiameter() const { return diametr + 2.0 * tol; }
    // "[kod1 uzel1] - [kod2 uzel2]"
    std::string displayName() const;
};

struct HeatLossInputs {
    HeatingSeason season;
    std::vector<MonthlyTemperatures> monthlyTemperatures;
    // Schedule rows of every source by kod_ist, the last row of a code kept.
    std::vector<std::pair<std::string, SourceSchedule>> schedules;
    std::vector<PipeSectionRow> sections;

    const SourceSchedule* scheduleOf(std::string_view kodIst) const;
};

// Reads the inputs and runs the six checks in their order, printing each
// failure; the blocking ones set the run's thermal-error flag. Returns the
// inputs (as far as they could be read).
HeatLossInputs checkHeatLossInputs(RunContext& run, dao::Database& db, std::string_view source);

// Heating days of month m (1..12) in a month of `days` operating days.
double heatingDays(const HeatingSeason& season, int month, double days);

} // namespace pelta::engine::heatloss
