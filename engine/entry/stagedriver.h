#pragma once
// The stages of a run in their order, called directly by the entry: for a
// regime run the model load, the fragments with their variants, the writers
// and the totals; for -poteri the heat-loss mode. Everything they need comes
// with the run's context.

namespace pelta::engine {

class RunContext;

// The regime run, from the recreation of the result tables to the totals.
void runCalculation(RunContext& run);
// -poteri: heat-loss norms for the run's heat source.
void runHeatLossMode(RunContext& run);

} // namespace pelta::engine
