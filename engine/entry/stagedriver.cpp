#include "engine/entry/stagedriver.h"

#include "engine/run/runcontext.h"

namespace pelta::engine {

// The model load and the fragment variants join here as they are built; until
// then no run is reported as calculated, and the results of the last run stay.

void runCalculation(RunContext& run) {
    // Its first stage will recreate the result tables (recreateResultTables,
    // DR_OUT only in throttling mode); a table that cannot be recreated is a
    // fatal error that ends the run before the model load.
    run.console() << "Расчет режима не производится: расчетная часть программы не подключена\n";
    run.setFatalError();
}

void runHeatLossMode(RunContext& run) {
    run.console() << "Расчет тепловых потерь не производится: расчетная часть программы не подключена\n";
    run.setThermalError();
}

} // namespace pelta::engine
