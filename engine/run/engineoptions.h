#pragma once
// The run settings of trelk, one field per command-line option. They are set
// while the command line is scanned and read by every later stage through the
// run's context.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace pelta::engine {

// Hot-water load modes as stored: the command line's 0 and 4 are swapped.
enum DhwLoadMode : int {
    kDhwNotCounted = 0,    // "не учитывать" (given as 4)
    kDhwWeeklyAverage = 1, // "средненедельная"
    kDhwMaximum = 2,       // "максимальная"
    kDhwBalance = 3,       // "балансовая"
    kDhwDesign = 4,        // "расчетная" (given as 0, the default)
};

struct EngineOptions {
    int fixedResistance = 0;                   // -a: consumer resistances from the database
    int closedSystemMark = 0;                  // -soff (and -s): echo only
    int openSystemMark = 0;                    // -son (and -s): echo only
    int regimeFlag = 1;                        // 0 in throttling mode (-dross)
    int drossYes = 0;                          // -dross_yes: size devices, write resistances back
    int thermalDross = 0;                      // -tg
    int printElementCounts = 0;                // -char_sety
    int noInternalHeatGains = 0;               // -no_teplovyd
    int noHeatLossStep = 0;                    // -no_teplopoter
    int useWind = 0;                           // -veter
    int saveToEnclosing = 0;                   // -save_po
    int seasonCode = 0;                        // -leto, -sezon: 0 heating season, else summer
    int noCurrent = 0;                         // -no_current
    int saveMixingCoefficients = 0;            // -save_uf_new
    int useContractualLoads = 0;               // -is_dop
    int fakt = 0;                              // -fakt: accepted, ignored
    std::optional<std::int64_t> measuredTime;  // -time: seconds since 1970, local time
    int tpMetod = 0;                           // -tp_metod
    double outdoorTemperature = -32.0;         // -Tn
    double eps = 0.001;                        // -eps
    long month = -1;                           // -month: accepted, ignored
    int dhwLoadMode = kDhwDesign;              // -GWS, stored code
    int trtp = 0;                              // -trtp
    int dhwShareCode = 0;                      // -GWS2
    int iterationLimit = 20;                   // -iter
    int threads = 0;                           // -threads; 0: the processors the process may use
    std::string fPath;                         // -f: accepted, ignored
    std::string enclosingNetworkPath;          // -mn
    std::optional<std::string> heatLossSource; // -poteri: heat-loss mode for that source
    double windSpeed = 0.0;                    // -veter1
    // -Tist: heat-source code (byte-wise order) to its fixed supply temperature.
    std::map<std::string, double> sourceTemperatureMap;
    std::string processedFileName; // last ordinary argument
    // -password_stdin: the scheme database's password follows as the first
    // line of standard input (a caller's pipe; never the command line).
    int passwordOnStandardInput = 0;
    std::optional<std::string> schemePassword; // that line; never echoed

    // The -Tist temperature of `sourceCode`, or `defaultTemperature`.
    double sourceTemperature(const std::string& sourceCode, double defaultTemperature) const;
};

// Text echoed for a stored hot-water mode ("расчетная\n", ...), empty for an
// unknown code.
const char* dhwLoadModeText(int storedCode);

} // namespace pelta::engine
