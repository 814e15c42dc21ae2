#include "engine/entry/stagedriver.h"

#include "engine/heatloss/heatlossmode.h"
#include "engine/lookups/modellookups.h"
#include "engine/run/runcontext.h"
#include "platform/fs/folders.h"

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
    // The mode reads the pipe sections itself; it needs the reference data and
    // the scheme's lookup rows, not the network model.
    run.options.regimeFlag = 0;
    const std::filesystem::path programFolder = fs::programFolder();
    lookups::ModelLookups lookups(run);
    lookups.loadReferenceData(programFolder);
    if (run.isFatalError()) {
        // Nothing is computed: the exit code says so as for a refused input.
        run.console() << "Расчет тепловых потерь не производится: нет справочных данных\n";
        run.setThermalError();
        return;
    }
    lookups.loadReferenceObjects(run.schemeDatabase());
    heatloss::runHeatLossScripts(run, lookups, programFolder);
}

} // namespace pelta::engine
