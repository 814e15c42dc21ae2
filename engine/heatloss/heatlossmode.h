#pragma once
// The heat-loss norms mode of trelk (-poteri): for one heat source it checks
// the inputs, averages the season's temperatures, and writes the normative
// losses per pipe group (TEPLO_OUT, TEPLO_T_OUT), per pipe section with its
// monthly values (UT_TEPLO_OUT), the local-loss coefficients (UT_KTP_OUT), the
// temperature tables of the sql scripts and the fifteen POT_ tables.
//
// All writes of a run are one transaction on the scheme database: a database
// failure rolls them back, prints why and sets the thermal-error flag (exit
// code 3). A refused input prints its text and sets the same flag before
// anything is computed. A query script that fails prints its line and sets
// the fatal-error flag (exit code 1); the others still run. No written value
// is inf or NaN: a section whose loss cannot be formed gets a protocol line
// instead of a row.

#include "engine/lookups/lookuprecords.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelta::engine {
class RunContext;
namespace lookups {
class ModelLookups;
}
} // namespace pelta::engine

namespace pelta::engine::heatloss {

struct HeatLossInputs;
struct PipeSectionRow;

// The folder of the scripts under the program folder, and their names.
inline constexpr const char* kScriptFolder = "excel";
inline constexpr std::array<std::pair<const char*, const char*>, 3> kTemperatureScripts = {{
    {"sql/Температуры.sql", "TEMP_IST_OUT"},
    {"sql/Температуры Полные 3.sql", "TEMP_PROD_OUT"},
    {"sql/Температуры Полные 4.sql", "TEMP_PROD4_OUT"},
}};
inline constexpr std::array<const char*, 15> kPotScripts = {
    "POT_Материальная характеристика.txt",
    "POT_Нормы потерь надземными трубопроводами.txt",
    "POT_Нормы потерь подземными трубопроводами.txt",
    "POT_Среднегодовые потери через изоляцию.txt",
    "POT_Температуры.txt",
    "POT_Месячные потери через изоляцию.txt",
    "POT_Месячные потери через изоляцию Факт.txt",
    "POT_Нагрузки.txt",
    "POT_МесПСВ.txt",
    "POT_МесПСВФакт.txt",
    "POT_МесПСВБ.txt",
    "POT_МесТеплоПСВФакт.txt",
    "POT_ПСВ с нормативной утечкой.txt",
    "POT_Нормируемые месячные тепловые потери с утечкой сетевой воды.txt",
    "POT_ЧАСОВЫЕ СРЕДНЕМЕСЯЧНЫЕ ТЕПЛОВЫЕ ПОТЕРИ.txt",
};
// The POT_ folder of a season code: 0 winter, else summer.
std::string potFolder(int seasonCode);

// Weighted means of the season (°C).
struct SeasonAverages {
    double tn = 0.0;  // outdoor air
    double tgr = 0.0; // ground
    double t1 = 0.0;  // supply water
    double t2 = 0.0;  // return water
};

// The averages over the months, each weighted by its heating days (season
// code 0) or its other operating days; nullopt, with a protocol line and the
// thermal-error flag, when no month has a weight or a temperature is missing.
std::optional<SeasonAverages> seasonAverageTemperatures(RunContext& run, const lookups::ModelLookups& lookups,
                                                        const HeatLossInputs& inputs,
                                                        std::string_view source);

// The normative loss of a section's pipe code: "П" and "О" one pipe, blank both.
double sectionNormLoss(const lookups::ModelLookups& lookups, int category, const PipeSectionRow& section,
                       double tn, double tgr, double t1, double t2, char32_t pipe);

// Year category of the norms: 1 before 1990, 2 to 1997, 3 to 2003, 4 later.
int yearCategory(int year);

// The whole mode on the run's scheme database, with the reference data and
// scheme lookups loaded in `lookups`, the scripts under `programFolder`/excel.
void runHeatLossScripts(RunContext& run, const lookups::ModelLookups& lookups,
                        const std::filesystem::path& programFolder);

} // namespace pelta::engine::heatloss
