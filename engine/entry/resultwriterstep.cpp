#include "engine/entry/resultwriterstep.h"

#include "engine/run/runcontext.h"

namespace pelta::engine {

ResultWriterStep::ResultWriterStep(RunContext& run, lookups::ModelLookups& model)
    : water_(model), lookups_(model, run), consumerRows_(run, model) {
    readSchemeResultRows(run.schemeDatabase(), rows_);
    RegimeWriterInputs inputs;
    inputs.network = run.registry.network;
    inputs.elementRows = &rows_.elements;
    inputs.registry = &run.registry;
    inputs.lookups = &lookups_;
    inputs.water = &water_;
    inputs.heatSources = rows_.heatSources;
    inputs.consumerRows = &rows_.consumers;
    writer_ = std::make_unique<RegimeResultWriter>(run, run.schemeDatabase(), std::move(inputs));
}

void ResultWriterStep::writeRegimeResults(SolvedFragment& fragment, bool thermalComputed) {
    FragmentSolution solution;
    solution.x = fragment.x.data();
    solution.solver = &fragment.solver;
    if (thermalComputed && !fragment.temperatures.empty()) {
        solution.temperatures = fragment.temperatures.data();
        solution.heatLoss = fragment.heatLoss.data();
    }
    writer_->writeFragment(solution);
    consumerRows_.write(writer_->table(ResultTable::PtOut), fragment,
                        thermalComputed && !fragment.temperatures.empty());
}

} // namespace pelta::engine
