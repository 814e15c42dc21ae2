#pragma once
// The one call through which the entry reaches the stages of a run (model
// load, fragments, thermal regime, writers; or the heat-loss mode). The
// calculation libraries sit above this one, so the program installs them
// here at start-up; until then no run is reported as calculated.

#include <functional>
#include <string>

namespace pelta::dao {
class Database;
}

namespace pelta::engine {

enum class RunMode {
    Regime,   // reference data, model load, fragments, writers and totals
    HeatLoss, // -poteri: heat-loss norms for one heat source
};

struct StageRun {
    RunMode mode = RunMode::Regime;
    std::string databasePath;
    double outdoorTemperature = 0.0;
    // The scheme database, open for the whole run; in a regime run its result
    // tables are already recreated.
    dao::Database* database = nullptr;
};

using StageDriver = std::function<void(const StageRun&)>;

// Installs the stages; an empty driver removes them. Returns the previous one.
StageDriver installStageDriver(StageDriver driver);
bool hasStageDriver();
// Runs the installed stages; the caller checks `hasStageDriver` first.
void runStageDriver(const StageRun& run);

} // namespace pelta::engine
