#pragma once
// The stages of a run in their order, called directly by the entry: for a
// regime run the result tables recreated, the reference data and the model
// load, the fragments with their variants, the writers and the totals; for
// -poteri the heat-loss mode. Everything they need comes with the run's
// context.

#include "engine/entry/fragmentsteps.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace pelta::engine {

class RunContext;
struct ModelLoadResult;
namespace lookups {
class ModelLookups;
}

// The parts of a regime run that are chosen by the caller: where the
// reference databases lie, the thermal step and the result writer (made
// after the model load; none given: the thermal part is skipped and nothing
// is written).
struct CalculationSteps {
    std::filesystem::path programFolder;
    std::function<std::unique_ptr<ThermalStep>(RunContext&, lookups::ModelLookups&, const ModelLoadResult&)>
        makeThermalStep;
    std::function<std::unique_ptr<ResultWriter>(RunContext&, lookups::ModelLookups&, const ModelLoadResult&)>
        makeResultWriter;
};

// The regime run, from the recreation of the result tables to the totals,
// on the run's open scheme database.
void runCalculation(RunContext& run, const CalculationSteps& steps);
// The same with the program folder of the running program, the thermal step
// over the run's model lookups and the regime result writer.
void runCalculation(RunContext& run);
// -poteri: heat-loss norms for the run's heat source.
void runHeatLossMode(RunContext& run);

} // namespace pelta::engine
